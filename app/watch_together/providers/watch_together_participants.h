#pragma once

#include "app/utils/clock.h"
#include "app/watch_together/models/participant.h"
#include "app/watch_together/models/playback_state.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan {

// The people of the current room and what the notices say about them: this
// peer first, then the others in the order their join messages arrived;
// whether the group's playback waits and for whom. A participant's host flag
// is whether its peer id is the room's host as the relay reports it, never
// what its join message claims. Part of the session provider. UI thread only.
class WatchTogetherParticipants
{
public:
    enum class JoinOutcome { added, updated, refused };

    // `onEvent` receives every notice the roster raises.
    explicit WatchTogetherParticipants(Clock &clock, std::function<void(const ParticipantEvent &)> onEvent);

    const QList<Participant> &list() const { return m_list; }
    // Empties the list and forgets the waiting state and the throttle's times.
    void clear();
    // This peer's own entry, first in the list.
    void addSelf(const QString &peerId, const QString &displayName, bool isHost);
    // A join message from `peerId`: a newcomer is appended with a `joined`
    // notice (one per peer per `throttledEventIntervalMs` when it comes back
    // after a `left` notice), a known peer's
    // entry is replaced in place (buffering reset, no notice); a newcomer
    // past RelayProtocol::maxRoomPeers others is refused.
    JoinOutcome join(const QString &peerId, const QString &displayName, bool isHost);
    // Removes every entry of the peer; gives the name it had, if any.
    std::optional<QString> remove(const QString &peerId);
    // The peer `name` left: a `left` notice, one per peer per
    // `throttledEventIntervalMs`, so a peer leaving and joining again and
    // again does not stack notices over the film.
    void noticeLeft(const QString &peerId, const QString &name);
    // The name of the first entry with that peer id.
    std::optional<QString> displayNameFor(const std::optional<QString> &peerId) const;

    // A peer's play, pause or seek (other hints raise nothing); one notice per
    // peer and kind per second; `ownPeerId`'s own actions raise none.
    void peerAction(const QString &peerId, PlaybackActionHint hint, const std::optional<QString> &ownPeerId);
    // A peer speaking another protocol version: the notice names the peer id
    // when the peer is not in the list.
    void peerNeedsUpdate(const QString &peerId);
    // The host is skipping some of a peer's control requests: one notice per
    // peer per `throttledEventIntervalMs`, naming the peer id when the peer
    // is not in the list.
    void peerThrottled(const QString &peerId);
    // The host started without these peers: one notice for each known one.
    void resumedWithout(const QStringList &peerIds);
    // The peers the host's playback waits for: their buffering flags follow,
    // a peer turning buffering raises a (throttled) notice.
    void setWaitingOn(const QStringList &peerIds, const std::optional<QString> &ownPeerId);
    void setPhase(std::optional<PlaybackPhase> phase) { m_phase = phase; }
    // Recomputes the waiting flag for this peer's role and the room's item.
    void updateWaiting(bool isHost, bool hasCurrentPlayback);

    bool isWaiting() const { return m_isWaiting; }
    const QStringList &waitingOnPeerIds() const { return m_waitingOn; }
    std::optional<PlaybackPhase> phase() const { return m_phase; }
    QStringList waitingOnNames(bool isHost, const std::optional<QString> &ownPeerId) const;

    static constexpr qint64 actionEventIntervalMs = 1000;
    static constexpr qint64 throttledEventIntervalMs = 5000;
    // Past this many remembered notice times, those older than any interval go.
    static constexpr int maxEventSlots = 512;

private:
    void emitActionEvent(const QString &peerId, ParticipantEventType type, const std::optional<QString> &ownPeerId);
    // Whether a notice of this kind about this peer may go out now (and if
    // so, records it as sent).
    bool takeEventSlot(const QString &peerId, ParticipantEventType type, qint64 intervalMs);

    Clock &m_clock;
    std::function<void(const ParticipantEvent &)> m_onEvent;
    QList<Participant> m_list;
    QHash<QString, qint64> m_actionEventTimes;
    // Peers whose "left" was noticed and who have not joined since.
    QSet<QString> m_leftSinceJoined;
    QStringList m_waitingOn;
    std::optional<PlaybackPhase> m_phase;
    bool m_isWaiting = false;
};

} // namespace zorvan
