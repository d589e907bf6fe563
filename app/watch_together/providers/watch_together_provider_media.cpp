// The session provider's share of the host's item: the host reports it, a
// guest keeps the host's states' item as the room's snapshot and hands it to
// whatever can switch its playback, and every guest's player closes when the
// host's does.

#include "app/watch_together/providers/watch_together_provider.h"

#include "app/media/items/server_id.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/services/current_playback_dispatcher.h"
#include "app/watch_together/services/watch_together_controller.h"
#include "app/watch_together/services/watch_together_peer_service.h"
#include "app/watch_together/watch_together_log.h"

namespace zorvan {

namespace {

AppLogger mediaLog()
{
    return appLogger(lcWatchTogether());
}

} // namespace

// All three fields must be set. handleMediaStateReceived stores a missing title as an empty string
// instead of leaving it unset, so an untitled item from the host still counts as current playback.
bool WatchTogetherProvider::hasCurrentPlayback() const
{
    return m_session && m_session->mediaRatingKey && m_session->mediaServerId && m_session->mediaTitle;
}

// Acts only for a host with a peer service. isHost() is true only when m_session holds a value, so
// the later dereference of m_session needs no check of its own.
void WatchTogetherProvider::setCurrentMedia(const QString &title, const QString &ratingKey, const QString &serverId)
{
    if (!isHost() || !m_peerService) {
        mediaLog().warning(QStringLiteral("WatchTogether: Cannot set media - not host or not in session"));
        return;
    }
    mediaLog().debug(
            QStringLiteral("WatchTogether: Host setting current media: %1 (ratingKey: %2)").arg(title, ratingKey));
    // The room's session is updated before the controller is told, so both describe the same item
    // when the listeners are notified.
    setSession(m_session->copyWith({.mediaRatingKey = ratingKey, .mediaServerId = serverId, .mediaTitle = title}));
    if (m_controller)
        m_controller->setCurrentMedia(title, ratingKey, serverId);
    notifyListeners();
}

void WatchTogetherProvider::notifyHostExitedPlayer()
{
    if (!isHost() || !m_peerService)
        return;
    mediaLog().debug(QStringLiteral("WatchTogether: Host exiting player, notifying guests"));
    m_peerService->broadcast(SyncMessage::hostExitedPlayer(ownPeerId().value_or(QString()), m_clock));
}

void WatchTogetherProvider::requestCurrentPlaybackSnapshot()
{
    if (isHost())
        return;
    mediaLog().debug(QStringLiteral("WatchTogether: Requesting current playback state from host"));
    if (m_controller)
        m_controller->requestState();
}

// The token belongs to one peer service. Once that service is detached, a request still pending
// for it ends here and does not reach the next room's host.
void WatchTogetherProvider::requestCurrentPlaybackSnapshotIfHostConnected(const LifeGuard::Token &current)
{
    if (!current.alive() || !m_peerService || !m_session || isHost() || !m_session->hostPeerId
        || !m_peerService->connectedPeers().contains(*m_session->hostPeerId))
        return;
    // The controller gets the current session first, so that it asks on the basis of the same host
    // peer id that was just checked.
    if (m_controller)
        m_controller->updateSession(*m_session);
    requestCurrentPlaybackSnapshot();
}

void WatchTogetherProvider::markCurrentPlaybackHandled(const QString &ratingKey, const QString &serverId)
{
    m_dispatcher->markHandled(CurrentPlaybackDispatcher::playbackKey(ratingKey, serverId));
}

// Keeping the snapshot and switching the player are decided separately. If the host sends the same
// key with title "B" after "A", `changed` is true and the listeners are notified, but the key is
// built without the title, so the dispatcher sees the same item.
void WatchTogetherProvider::handleMediaStateReceived(const QString &ratingKey, const QString &serverIdText,
                                                     const std::optional<QString> &title)
{
    if (isHost())
        return;
    // A server id that does not parse drops the whole state before anything is stored, so the
    // earlier snapshot stays as it was.
    const std::optional<ServerId> serverId = ServerId::tryParse(serverIdText);
    if (!serverId) {
        mediaLog().warning(QStringLiteral("WatchTogether: Ignoring playback state with blank serverId"));
        return;
    }
    const QString shownTitle = title.value_or(QString());
    const QString key = CurrentPlaybackDispatcher::playbackKey(ratingKey, serverId->value());
    const bool changed = !m_session || m_session->mediaRatingKey != ratingKey
            || m_session->mediaServerId != serverId->value() || m_session->mediaTitle != shownTitle;
    if (m_session) {
        setSession(m_session->copyWith(
                {.mediaRatingKey = ratingKey, .mediaServerId = serverId->value(), .mediaTitle = shownTitle}));
    }
    if (changed)
        notifyListeners();
    // Asked even when nothing changed, because an item that arrived while no callback was set may
    // still need its hand-over when the host repeats its state.
    if (m_dispatcher->shouldDispatch(key))
        dispatchCurrentPlayback(shownTitle, ratingKey, serverId->value());
}

void WatchTogetherProvider::dispatchCurrentPlayback(const QString &title, const QString &ratingKey,
                                                    const QString &serverId)
{
    // An attached player switches in place; without one the main screen opens it. The callback is
    // copied because handleHostExitedPlayer may empty the member while the detached task still
    // runs.
    const MediaSwitchCallback target = onPlayerMediaSwitch ? onPlayerMediaSwitch : onMediaSwitch;
    // Returning before dispatch() leaves the item out of the dispatcher, so a later state can
    // still hand it over once a callback is set.
    if (!target) {
        mediaLog().debug(QStringLiteral(
                "WatchTogether: No media switch callback set, keeping snapshot from playback state only"));
        return;
    }
    mediaLog().debug(QStringLiteral("WatchTogether: Dispatching current playback from playback state: ") + title);
    const QString key = CurrentPlaybackDispatcher::playbackKey(ratingKey, serverId);
    // The lambda owns copies of its strings because it outlives this call. The callback takes
    // rating key, server id and title, an order different from this method's parameters.
    CurrentPlaybackDispatcher::Action action = [target, ratingKey, serverId, title] {
        return target(ratingKey, serverId, title);
    };
    runDetached(m_dispatcher->dispatch(key, std::move(action)),
                QStringLiteral("WatchTogether: media switch dispatch failed for ") + key);
}

void WatchTogetherProvider::clearCurrentPlaybackSnapshot()
{
    // `absent` unsets a field, whereas a field left out of copyWith keeps its value.
    if (m_session)
        setSession(m_session->copyWith({.mediaRatingKey = absent, .mediaServerId = absent, .mediaTitle = absent}));
    // Forgets the handled item, so that the host can start the same one again and have it
    // dispatched as new.
    m_dispatcher->reset();
}

void WatchTogetherProvider::handleHostExitedPlayer()
{
    if (isHost())
        return;
    mediaLog().debug(QStringLiteral("WatchTogether: Host exited player, callback set: ")
                     + (onHostExitedPlayer ? QStringLiteral("true") : QStringLiteral("false")));
    // The snapshot and the in-place callback go before the page is closed. Otherwise code run by
    // onHostExitedPlayer would still see the old item, and the next state could be sent to the
    // closing player instead of to onMediaSwitch.
    clearCurrentPlaybackSnapshot();
    onPlayerMediaSwitch = {};
    notifyListeners();
    if (onHostExitedPlayer)
        onHostExitedPlayer();
    else
        mediaLog().warning(QStringLiteral("WatchTogether: onHostExitedPlayer callback not set!"));
}

} // namespace zorvan
