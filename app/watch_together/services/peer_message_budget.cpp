/*
 * Admits or refuses incoming sync messages with token buckets, one per sender and message kind,
 * plus one shared by newcomers. A sender without an entry must pass the room's checks first, which
 * creates its entry; then the bucket for the message's kind is charged.
 */
#include "app/watch_together/services/peer_message_budget.h"

#include <algorithm>

namespace zorvan {

std::optional<PeerMessageBudget::Rate> PeerMessageBudget::rateOf(SyncMessageType type)
{
    switch (type) {
    case SyncMessageType::control:
        // The controller keeps a participant's control requests to its own
        // pace, the latest waiting in place of those before it.
        return std::nullopt;
    case SyncMessageType::state:
    case SyncMessageType::status:
        return Rate{.perSecond = 10, .burst = 20};
    case SyncMessageType::ping:
    case SyncMessageType::pong:
        return Rate{.perSecond = 2, .burst = 4};
    case SyncMessageType::requestState:
    case SyncMessageType::join:
    case SyncMessageType::leave:
    case SyncMessageType::hostExitedPlayer:
        break;
    }
    return Rate{.perSecond = 1, .burst = 3};
}

bool PeerMessageBudget::Bucket::take(const Rate &rate, qint64 nowMs)
{
    // A fresh bucket starts full. Later it regains tokens by elapsed time, capped at the burst: at
    // 10 a second, an empty one holds 2.5 after 250 ms.
    if (tokens < 0)
        tokens = rate.burst;
    else
        tokens = std::min(rate.burst, tokens + double(nowMs - refilledAtMs) / 1000.0 * rate.perSecond);
    // Moves on after a refusal too, as the fraction earned is already in `tokens`.
    refilledAtMs = nowMs;
    if (tokens < 1.0)
        return false;
    tokens -= 1.0;
    return true;
}

PeerMessageBudget::Verdict PeerMessageBudget::take(const QString &peerId, SyncMessageType type)
{
    const qint64 now = m_clock.steadyMs();
    auto found = m_peers.find(peerId);
    if (found == m_peers.end()) {
        // The size is tested first, so a full room spends no newcomer token.
        if (m_peers.size() >= RelayProtocol::maxRoomPeers || !m_newcomers.take(newcomers, now))
            return Verdict::roomFull;
        found = m_peers.insert(peerId, Peer{});
    }
    const std::optional<Rate> rate = rateOf(type);
    if (!rate)
        return Verdict::taken;
    return found.value().buckets[std::size_t(type)].take(*rate, now) ? Verdict::taken : Verdict::overBudget;
}

} // namespace zorvan
