/*
 * Finds the versions to choose from by trying the cheapest source first: the item itself, then the
 * caller's list, then one request to the server. The client is held by reference, so it must
 * outlive the task.
 */
#include "app/services/playback/media_version_resolution.h"

#include "app/services/playback/playback_log.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QCoro::Task<QList<MediaVersion>> resolveMediaVersions(MediaItem item, MediaServerClient &client,
                                                      QList<MediaVersion> fallbackVersions)
{
    if (item.mediaVersions() && !item.mediaVersions()->isEmpty())
        co_return QList<MediaVersion>(*item.mediaVersions());
    if (!fallbackVersions.isEmpty())
        co_return std::move(fallbackVersions);
    try {
        // A fetched item's list is returned even when empty, which callers see just like a failed
        // fetch.
        const std::optional<MediaItem> fresh = co_await client.fetchItem(item.id());
        if (fresh && fresh->mediaVersions())
            co_return QList<MediaVersion>(*fresh->mediaVersions());
    } catch (...) {
        appLogger(lcPlayback())
                .warning(QStringLiteral("Failed to resolve media versions for ") + enumName(item.backend())
                                 + QStringLiteral(" item ") + item.id(),
                         errorText(std::current_exception()));
    }
    co_return QList<MediaVersion>();
}

} // namespace zorvan
