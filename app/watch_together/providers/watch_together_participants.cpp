/*
 * Keeps the list of people in a room and turns what happens to them into notices for the onEvent
 * callback. Joins, leaves, throttling and playback actions pass through takeEventSlot, which
 * limits how often one peer can raise one type of notice. The waiting state combines the playback
 * phase with the peer ids from setWaitingOn. Names are looked up in the list when a notice is
 * made, so the order of removing a peer and announcing it matters.
 */
#include "app/watch_together/providers/watch_together_participants.h"

#include "app/watch_together/models/relay_protocol.h"

namespace zorvan {

// The clock is held by reference and must outlive this object. The callback is called without a
// test for empty, so it has to be a real function.
WatchTogetherParticipants::WatchTogetherParticipants(Clock &clock,
                                                     std::function<void(const ParticipantEvent &)> onEvent)
    : m_clock(clock), m_onEvent(std::move(onEvent))
{}

void WatchTogetherParticipants::clear()
{
    m_list.clear();
    // Forgetting the times lets the first notice of each kind after a clear go out at once.
    m_actionEventTimes.clear();
    m_leftSinceJoined.clear();
    m_waitingOn.clear();
    m_phase.reset();
    m_isWaiting = false;
}

void WatchTogetherParticipants::addSelf(const QString &peerId, const QString &displayName, bool isHost)
{
    // Puts this peer at the front without looking for an entry with the same id, so call it once
    // per cleared list.
    m_list.prepend(Participant{.peerId = peerId, .displayName = displayName, .isHost = isHost});
}

WatchTogetherParticipants::JoinOutcome WatchTogetherParticipants::join(const QString &peerId,
                                                                       const QString &displayName, bool isHost)
{
    const Participant entry{.peerId = peerId, .displayName = displayName, .isHost = isHost, .isBuffering = false};
    for (Participant &known : m_list) {
        if (known.peerId == peerId) {
            // A repeated join replaces the whole entry, resetting isBuffering, and raises no
            // notice.
            known = entry;
            return JoinOutcome::updated;
        }
    }
    // The list also holds this peer, hence ">" and not ">=": with 64 others and oneself it has 65
    // entries and the next newcomer is refused. Known peers were handled above, so a full room
    // still accepts their updates.
    if (m_list.size() > RelayProtocol::maxRoomPeers)
        return JoinOutcome::refused;
    m_list.append(entry);
    // Only a peer coming back after a "left" is held to the interval: one
    // that went without a notice (a host within its grace period) is news.
    const bool cameBack = m_leftSinceJoined.remove(peerId);
    // takeEventSlot stands first so that the time is recorded for a newcomer as well. A peer that
    // joins, leaves with a notice and returns within the interval is added silently.
    if (takeEventSlot(peerId, ParticipantEventType::joined, throttledEventIntervalMs) || !cameBack)
        m_onEvent({.displayName = displayName, .type = ParticipantEventType::joined});
    return JoinOutcome::added;
}

std::optional<QString> WatchTogetherParticipants::remove(const QString &peerId)
{
    // The name has to be read before the entry goes. noticeLeft takes it as an argument, since by
    // then the peer may no longer be in the list.
    const std::optional<QString> name = displayNameFor(peerId);
    m_list.removeIf([&peerId](const Participant &entry) { return entry.peerId == peerId; });
    return name;
}

void WatchTogetherParticipants::noticeLeft(const QString &peerId, const QString &name)
{
    // Bounds the set by emptying it. A peer forgotten this way counts as news when it next joins.
    if (m_leftSinceJoined.size() >= maxEventSlots)
        m_leftSinceJoined.clear();
    m_leftSinceJoined.insert(peerId);
    if (takeEventSlot(peerId, ParticipantEventType::left, throttledEventIntervalMs))
        m_onEvent({.displayName = name, .type = ParticipantEventType::left});
}

std::optional<QString> WatchTogetherParticipants::displayNameFor(const std::optional<QString> &peerId) const
{
    if (!peerId)
        return std::nullopt;
    for (const Participant &entry : m_list) {
        if (entry.peerId == *peerId)
            return entry.displayName;
    }
    return std::nullopt;
}

void WatchTogetherParticipants::peerAction(const QString &peerId, PlaybackActionHint hint,
                                           const std::optional<QString> &ownPeerId)
{
    switch (hint) {
    case PlaybackActionHint::pause:
        emitActionEvent(peerId, ParticipantEventType::paused, ownPeerId);
        break;
    case PlaybackActionHint::play:
        emitActionEvent(peerId, ParticipantEventType::resumed, ownPeerId);
        break;
    case PlaybackActionHint::seek:
        emitActionEvent(peerId, ParticipantEventType::seeked, ownPeerId);
        break;
    case PlaybackActionHint::rate:
    case PlaybackActionHint::mediaSwitch:
        break;
    }
}

void WatchTogetherParticipants::peerNeedsUpdate(const QString &peerId)
{
    // Not rate limited, and an unlisted peer is shown by its id.
    m_onEvent({.displayName = displayNameFor(peerId).value_or(peerId), .type = ParticipantEventType::needsUpdate});
}

void WatchTogetherParticipants::peerThrottled(const QString &peerId)
{
    if (takeEventSlot(peerId, ParticipantEventType::throttled, throttledEventIntervalMs))
        m_onEvent({.displayName = displayNameFor(peerId).value_or(peerId), .type = ParticipantEventType::throttled});
}

void WatchTogetherParticipants::resumedWithout(const QStringList &peerIds)
{
    for (const QString &peerId : peerIds) {
        if (const std::optional<QString> name = displayNameFor(peerId))
            m_onEvent({.displayName = *name, .type = ParticipantEventType::resumedWithout});
    }
}

void WatchTogetherParticipants::setWaitingOn(const QStringList &peerIds, const std::optional<QString> &ownPeerId)
{
    m_waitingOn = peerIds;
    // The list is walked by index: a notice goes out through a callback and
    // must not meet a list being changed under it.
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        const bool buffering = peerIds.contains(m_list[i].peerId);
        if (buffering == m_list[i].isBuffering)
            continue;
        // The entry is updated before the notice goes out, so a callback that reads the list sees
        // the new flag. Only the start of buffering is announced; its end just changes the flag.
        m_list[i] = m_list[i].copyWith({.isBuffering = buffering});
        if (buffering)
            emitActionEvent(m_list[i].peerId, ParticipantEventType::buffering, ownPeerId);
    }
}

void WatchTogetherParticipants::updateWaiting(bool isHost, bool hasCurrentPlayback)
{
    // While loading, only a guest with a current playback counts as waiting. The result is stored,
    // so call this again after the phase or either argument changes.
    m_isWaiting = m_phase == PlaybackPhase::waitingForPeers
            || (!isHost && m_phase == PlaybackPhase::loading && hasCurrentPlayback);
}

QStringList WatchTogetherParticipants::waitingOnNames(bool isHost, const std::optional<QString> &ownPeerId) const
{
    QStringList names;
    if (m_waitingOn.isEmpty()) {
        // With no ids to wait for, a guest in the loading phase is waiting for the host, so the
        // first host entry is named.
        if (isHost || m_phase != PlaybackPhase::loading)
            return names;
        for (const Participant &entry : m_list) {
            if (entry.isHost) {
                names.append(entry.displayName);
                break;
            }
        }
        return names;
    }
    for (const QString &peerId : m_waitingOn) {
        if (peerId == ownPeerId)
            continue;
        // A peer that is waited for but not listed still counts, as "?": own id plus one unknown
        // id gives a single "?".
        names.append(displayNameFor(peerId).value_or(QStringLiteral("?")));
    }
    return names;
}

void WatchTogetherParticipants::emitActionEvent(const QString &peerId, ParticipantEventType type,
                                                const std::optional<QString> &ownPeerId)
{
    // One's own actions are sorted out before a slot is used. The slot is taken before the name
    // lookup, so an unlisted peer uses it up without a notice.
    if (peerId == ownPeerId || !takeEventSlot(peerId, type, actionEventIntervalMs))
        return;
    if (const std::optional<QString> name = displayNameFor(peerId))
        m_onEvent({.displayName = *name, .type = type});
}

bool WatchTogetherParticipants::takeEventSlot(const QString &peerId, ParticipantEventType type, qint64 intervalMs)
{
    // The type is part of the key, so a pause does not hold back a seek by the same peer.
    const QString key = peerId + u':' + enumName(type);
    const qint64 now = m_clock.nowMs();
    // An unknown key counts as time 0, long past on a wall clock, and passes. A refusal leaves the
    // stored time alone: granted at 1000 with an interval of 500, a try at 1400 fails and one at
    // 1500 succeeds.
    if (now - m_actionEventTimes.value(key, 0) < intervalMs)
        return false;
    if (m_actionEventTimes.size() >= maxEventSlots)
        m_actionEventTimes.removeIf([now](const auto &slot) { return now - slot.value() >= throttledEventIntervalMs; });
    m_actionEventTimes.insert(key, now);
    return true;
}

} // namespace zorvan
