/*
 * Derives the server ids and key sets that events are published and matched with. Bare ids and
 * global keys cover the same items and ancestors; the global form adds the server, so equal ids on
 * two servers stay apart.
 */
#include "app/media/events/media_event_keys.h"

#include "app/media/events/global_key_utils.h"
#include "app/media/media_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

std::optional<ServerId> serverIdForEvent(const MediaItem &item, const QString &eventName, const QString &source)
{
    auto serverId = ServerId::tryParse(item.serverId());
    if (!serverId)
        appLogger(lcMedia()).warning(
                QStringLiteral("%1: missing serverId for %2, skipping %3 event").arg(source, item.id(), eventName));
    return serverId;
}

QSet<QString> hierarchicalEventIds(const QList<MediaItem> &items)
{
    QSet<QString> ids;
    for (const MediaItem &item : items) {
        ids.insert(item.id());
        for (const QString &parent : item.parentChain())
            ids.insert(parent);
    }
    return ids;
}

std::optional<QSet<QString>> hierarchicalEventGlobalKeys(const QList<MediaItem> &items,
                                                         const std::optional<QString> &fallbackServerId)
{
    QSet<QString> keys;
    for (const MediaItem &item : items) {
        // The item's own id wins whenever it is set, even if blank.
        const std::optional<QString> &server = item.serverId() ? item.serverId() : fallbackServerId;
        // A partial set would silently miss this item's events; nullopt lets the subscription
        // filter fall back to bare ids.
        if (!server)
            return std::nullopt;
        const ServerId serverId(*server);
        keys.insert(buildGlobalKey(serverId.value(), item.id()));
        for (const QString &parent : item.parentChain())
            keys.insert(buildGlobalKey(serverId.value(), parent));
    }
    return keys;
}

} // namespace zorvan
