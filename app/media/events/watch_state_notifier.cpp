/*
 * Turns watched marks, playback positions and continue-watching removals into events and
 * broadcasts them. Each publisher first resolves the server id, then fills the shared fields
 * through one helper, adds its own and sends the event through the logging notify. Marks and
 * positions also return the patch id they carried, which lets the caller refer to that change
 * later.
 */
#include "app/media/events/watch_state_notifier.h"

#include "app/media/events/global_key_utils.h"
#include "app/media/events/media_event_keys.h"
#include "app/media/items/field_table.h"
#include "app/media/media_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {
const QString kSource = QStringLiteral("WatchStateNotifier");
}

// The parameters come as revision then row, but the text puts the row first: profile "p1",
// revision 3, row 7 gives "o:p1:7:3". Without a profile the part stays empty, as in "o::7:3".
WatchPatchId WatchPatchId::offlineAction(const std::optional<QString> &profileId, qint64 revision, qint64 rowId)
{
    return WatchPatchId(QStringLiteral("o:%1:%2:%3").arg(profileId.value_or(QString())).arg(rowId).arg(revision));
}

QString WatchStateEvent::toString() const
{
    return QStringLiteral("WatchStateEvent(") + enumText(changeType) + QStringLiteral(", ") + globalKey
            + QStringLiteral(", parents: ") + textValue(parents) + QLatin1Char(')');
}

void WatchStateNotifier::notify(WatchStateEvent event)
{
    appLogger(lcMedia()).debug(QStringLiteral("WatchStateNotifier: ") + event.toString());
    // Logging comes first because the event is moved away here.
    BaseNotifier::notify(std::move(event));
}

// Sets only what every change type shares; the optional fields stay unset until the caller fills
// them.
WatchStateEvent WatchStateNotifier::eventFor(const MediaItem &item, const QString &serverId,
                                             WatchStateChangeType type) const
{
    WatchStateEvent e;
    e.itemId = item.id();
    e.globalKey = buildGlobalKey(serverId, item.id());
    e.serverId = serverId;
    e.changeType = type;
    e.parents = item.parentChain();
    return e;
}

std::optional<WatchPatchId> WatchStateNotifier::notifyWatched(const MediaItem &item, bool watched,
                                                              const std::optional<QString> &cacheServerId,
                                                              const WatchedOptions &options)
{
    const auto serverId = serverIdForEvent(item, QStringLiteral("watched"), kSource);
    if (!serverId)
        return std::nullopt;
    // The counter advances only when the caller brought no id, and only after the server id check,
    // so skipped items use up no number.
    const WatchPatchId patchId = options.patchId ? *options.patchId : WatchPatchId::session(++m_counter);
    WatchStateEvent e = eventFor(item, serverId->value(),
                                 watched ? WatchStateChangeType::watched : WatchStateChangeType::unwatched);
    e.cacheServerId = cacheServerId;
    e.isNowWatched = watched;
    e.serverAcknowledged = options.serverAcknowledged;
    e.patchId = patchId;
    notify(std::move(e));
    return patchId;
}

std::optional<WatchPatchId> WatchStateNotifier::notifyProgress(const MediaItem &item, const ProgressUpdate &update)
{
    const auto serverId = serverIdForEvent(item, QStringLiteral("progress"), kSource);
    if (!serverId)
        return std::nullopt;
    const WatchPatchId patchId = WatchPatchId::session(++m_counter);
    WatchStateEvent e = eventFor(item, serverId->value(), WatchStateChangeType::progressUpdate);
    e.cacheServerId = update.cacheServerId;
    e.viewOffset = update.positionMs;
    // With the default threshold of 0.9, 54 minutes of 60 counts as watched. An unknown duration
    // of 0 fails the first test, which also prevents a division by zero.
    e.isNowWatched =
            update.durationMs > 0 && double(update.positionMs) / double(update.durationMs) >= update.watchedThreshold;
    e.serverAcknowledged = update.serverAcknowledged;
    e.patchId = patchId;
    notify(std::move(e));
    return patchId;
}

void WatchStateNotifier::notifyRemovedFromContinueWatching(const MediaItem &item)
{
    const auto serverId = serverIdForEvent(item, QStringLiteral("continue-watching removal"), kSource);
    if (!serverId)
        return;
    // This event carries no patch id and no watched flag, so it says nothing about the item's
    // watched state.
    notify(eventFor(item, serverId->value(), WatchStateChangeType::removedFromContinueWatching));
}

} // namespace zorvan
