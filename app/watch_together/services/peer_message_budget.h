#pragma once

#include "app/utils/clock.h"
#include "app/watch_together/models/relay_protocol.h"
#include "app/watch_together/models/sync_message.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace zorvan {

// How many sync messages of each kind a room takes from one participant: a
// steady rate and a burst, each well above what a participant's program
// sends (a host's state on every change and a heartbeat every 2 s; a guest's
// clock pings three in its first second, then one every 5 s; one join and
// one leave per connection), so that a flood from a peer is dropped where it
// enters instead of being answered one for one. Control requests have the
// controller's budget instead: it takes them at its own pace, the latest in
// place of those before it, so that the last of a quick run of seeks is
// never the one lost.
//
// The room as a whole is kept to a budget too: at most
// RelayProtocol::maxRoomPeers participants are followed at once (a sender
// past them is not heard until one leaves), and newcomers come at most
// `newcomers` at a time: a peer joining again and again under new ids is
// heard as one newcomer a second, not answered each time. UI thread only.
class PeerMessageBudget
{
public:
    struct Rate
    {
        double perSecond;
        double burst;
    };
    // Participants new to the room, room-wide.
    static constexpr Rate newcomers{.perSecond = 1, .burst = 16};

    explicit PeerMessageBudget(Clock &clock) : m_clock(clock) {}

    // The budget of one kind of message; none for control requests.
    static std::optional<Rate> rateOf(SyncMessageType type);
    enum class Verdict { taken, overBudget, roomFull };
    // Takes one message of `type` from `peerId`: overBudget when the peer's
    // budget for that kind is spent, roomFull when the peer is new and the
    // room follows as many as it may or takes no more newcomers for now (the
    // message is to be dropped either way).
    Verdict take(const QString &peerId, SyncMessageType type);
    // The peer left the room: its budget goes with it.
    void forget(const QString &peerId) { m_peers.remove(peerId); }
    // The connection ended: every participant's budget goes (the newcomers'
    // stays spent as it is).
    void clear() { m_peers.clear(); }
    int trackedPeers() const { return int(m_peers.size()); }

private:
    static constexpr std::size_t kKinds = EnumNames<SyncMessageType>::names.size();
    struct Bucket
    {
        double tokens = -1; // below zero: not used yet (full)
        qint64 refilledAtMs = 0;

        // Refills at `rate` up to now and takes one token if there is one.
        bool take(const Rate &rate, qint64 nowMs);
    };
    struct Peer
    {
        std::array<Bucket, kKinds> buckets{};
    };

    Clock &m_clock;
    QHash<QString, Peer> m_peers;
    Bucket m_newcomers;
};

} // namespace zorvan
