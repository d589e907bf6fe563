/*
 * Gives the file details of an item from the raw record it already carries, fetching the item
 * again only when that record has no "MediaSources" list.
 */
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_playback.h"

#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_requests.h"

#include "app/services/jellyfin/jellyfin_media_info_mapper.h"

namespace zorvan {

QCoro::Task<std::optional<MediaFileInfo>> JellyfinPlayback::getFileInfo(MediaItem item)
{
    std::optional<SharedJson> record = item.raw();
    if (!record || !json_view::isList(json_view::member(record->get(), "MediaSources"))) {
        const std::optional<MediaItem> loaded = co_await m_requests.fetchItem(item.id());
        record = loaded ? loaded->raw() : std::nullopt;
    }
    // A fetched record is not checked for "MediaSources" again; only a missing or non-object one
    // gives nothing.
    if (!record || !json_view::isObject(record->get()))
        co_return std::nullopt;
    co_return parseJellyfinFileInfoFromJson(record->get());
}

} // namespace zorvan
