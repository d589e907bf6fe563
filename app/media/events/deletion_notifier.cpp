/*
 * Builds a deletion event from a media item and broadcasts it, logging each event on the way. An
 * item without a usable server id ends the path before any event exists, since the global key
 * listeners match on needs one.
 */
#include "app/media/events/deletion_notifier.h"

#include "app/media/events/global_key_utils.h"
#include "app/media/events/media_event_keys.h"
#include "app/media/items/field_table.h"
#include "app/media/media_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QString DeletionEvent::toString() const
{
    return QStringLiteral("DeletionEvent(deleted: ") + globalKey + QStringLiteral(", type: ") + type
            + QStringLiteral(", parents: ") + textValue(parents) + QLatin1Char(')');
}

void DeletionNotifier::notify(DeletionEvent event)
{
    appLogger(lcMedia()).debug(QStringLiteral("DeletionNotifier: ") + event.toString());
    // The qualified call reaches the base broadcast; unqualified, it would call this method again
    // without end.
    BaseNotifier::notify(std::move(event));
}

void DeletionNotifier::notifyDeletedItem(const MediaItem &item, bool isDownloadOnly)
{
    const auto serverId = serverIdForEvent(item, QStringLiteral("deletion"), QStringLiteral("DeletionNotifier"));
    if (!serverId)
        return;
    DeletionEvent e;
    e.itemId = item.id();
    e.globalKey = buildGlobalKey(serverId->value(), item.id());
    e.serverId = serverId->value();
    e.parents = item.parentChain();
    e.type = enumName(item.kind());
    // An item with no leaf count counts as one leaf.
    e.leafCount = item.leafCount().value_or(1);
    e.isDownloadOnly = isDownloadOnly;
    notify(std::move(e));
}

} // namespace zorvan
