#include "app/services/jellyfin/jellyfin_client.h"

#include "app/services/jellyfin/jellyfin_media_info_mapper.h"

namespace zorvan {

QCoro::Task<std::optional<MediaFileInfo>> JellyfinClient::getFileInfo(MediaItem item)
{
    std::optional<SharedJson> record = item.raw();
    if (!record || !json_view::isList(json_view::member(record->get(), "MediaSources"))) {
        const std::optional<MediaItem> loaded = co_await fetchItem(item.id());
        record = loaded ? loaded->raw() : std::nullopt;
    }
    if (!record || !json_view::isObject(record->get()))
        co_return std::nullopt;
    co_return parseJellyfinFileInfoFromJson(record->get());
}

} // namespace zorvan
