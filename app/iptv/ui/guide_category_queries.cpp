/*
 * Maps a guide category to the live query that lists its channels, and stores the chosen category
 * as a preference of the playlist.
 */
#include "app/iptv/ui/guide_category_queries.h"

#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_preference_keys.h"

namespace zorvan {

std::unique_ptr<IptvLiveQuery<QList<Channel>>> guideCategoryChannels(IptvService &service, const QString &playlistId,
                                                                     const GuideCategory &category)
{
    switch (category.kind()) {
    case GuideCategory::Kind::favorites:
        return service.favorites();
    case GuideCategory::Kind::recents:
        return service.recents();
    // Provider categories leave the switch for the query below, the one that uses the playlist id.
    case GuideCategory::Kind::provider:
        break;
    }
    return service.channels(playlistId, category.categoryId());
}

// The id and category are taken by value so that the coroutine keeps its own copies while
// suspended; the service is a reference and must outlive the task.
QCoro::Task<void> rememberCategory(IptvService &service, QString playlistId, GuideCategory category)
{
    co_await service.setPreference(IptvPreferenceKeys::lastCategory(playlistId), category.key());
}

} // namespace zorvan
