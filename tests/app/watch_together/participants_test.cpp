/*
 * Tests the roster of people in a room, the value types it is built from and the list model that
 * shows it. The roster reports notices through a callback, which the fixture collects, and
 * measures the intervals between them on a manual clock. Many tests set up the room, clear the
 * collected notices and then compare the whole list, so a superfluous notice fails just as a
 * missing one does. Whether the room is waiting depends on the phase, the role and the current
 * playback, while the names come from the waiting list or the host. The model test checks which
 * signals each kind of update causes.
 */
#include "app/utils/clock.h"
#include "app/watch_together/models/participant.h"
#include "app/watch_together/models/relay_protocol.h"
#include "app/watch_together/models/watch_session.h"
#include "app/watch_together/providers/watch_together_participants.h"
#include "app/watch_together/providers/watch_together_participants_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using Type = ParticipantEventType;

class ParticipantsTest : public ::testing::Test
{
protected:
    ManualClock clock;
    std::vector<ParticipantEvent> events;
    // The callback writes into `events` and the roster uses `clock`, so both are declared, and
    // thus constructed, before it.
    WatchTogetherParticipants roster{clock, [this](const ParticipantEvent &event) { events.push_back(event); }};
    const std::optional<QString> self = QStringLiteral("me");

    // Builds an expected notice for comparison with the collected ones.
    ParticipantEvent event(const char *name, Type type)
    {
        return {.displayName = QString::fromUtf8(name), .type = type};
    }
};

} // namespace

TEST(ParticipantValuesTest, TextFormsAndCopies)
{
    const Participant participant{.peerId = "p1", .displayName = "Ann", .isHost = true};
    EXPECT_EQ(participant.toString(),
              QStringLiteral("Participant(peerId: p1, displayName: Ann, isHost: true, isBuffering: false)"));
    // copyWith() returns a changed copy: the original is const, and the fields not named, such as
    // the display name, carry over.
    EXPECT_EQ(participant.copyWith({.isBuffering = true}).isBuffering, true);
    EXPECT_EQ(participant.copyWith({.isBuffering = true}).displayName, QStringLiteral("Ann"));
    EXPECT_EQ(enumText(Type::resumedWithout), QStringLiteral("ParticipantEventType.resumedWithout"));

    // A guest's session starts out connecting, with host-only control and no host peer id; unset
    // fields print as null.
    const WatchSession guest = WatchSession::joinAsGuest(QStringLiteral("AB12C"));
    EXPECT_EQ(
            guest.toString(),
            QStringLiteral("WatchSession(sessionId: AB12C, role: SessionRole.guest, controlMode: ControlMode.hostOnly, "
                           "state: SessionState.connecting, errorMessage: null, mediaRatingKey: null, mediaServerId: "
                           "null, mediaTitle: null, hostPeerId: null)"));
    // An omitted field keeps its value; one given as absent is cleared.
    const WatchSession playing =
            guest.copyWith({.mediaRatingKey = QStringLiteral("42"), .hostPeerId = QStringLiteral("h")});
    EXPECT_EQ(playing.copyWith({.state = SessionState::connected}).mediaRatingKey, QStringLiteral("42"));
    EXPECT_FALSE(playing.copyWith({.mediaRatingKey = absent}).mediaRatingKey);
    EXPECT_EQ(playing.copyWith({.mediaRatingKey = absent}).hostPeerId, QStringLiteral("h"));
    // The two sessions differ in the media key and the host id, so the hashes could not differ if
    // both fields were left out of the hash.
    EXPECT_NE(qHash(playing), qHash(guest));
    const WatchSession host = WatchSession::createAsHost(QStringLiteral("X"), ControlMode::anyone, QStringLiteral("h"));
    EXPECT_TRUE(host.isHost());
    EXPECT_EQ(host.state, SessionState::connecting);
    EXPECT_FALSE(guest.isHost());
}

TEST_F(ParticipantsTest, JoinsAddNewcomersOnceAndUpdateKnownPeersInPlace)
{
    // Added first, so the own entry is at index 0 and the peers follow in the order they joined.
    roster.addSelf(*self, QStringLiteral("Me"), false);
    EXPECT_EQ(roster.join(QStringLiteral("p1"), QStringLiteral("Ann"), true),
              WatchTogetherParticipants::JoinOutcome::added);
    EXPECT_EQ(roster.join(QStringLiteral("p2"), QStringLiteral("Bob"), false),
              WatchTogetherParticipants::JoinOutcome::added);
    // Turns Ann's buffering flag on, so that the second join below has something to reset. The
    // notices up to here are then dropped.
    roster.setWaitingOn({QStringLiteral("p1")}, self);
    ASSERT_TRUE(roster.list()[1].isBuffering);
    events.clear();

    // A second join of a known peer: renamed in place, buffering reset, no notice.
    EXPECT_EQ(roster.join(QStringLiteral("p1"), QStringLiteral("Anna"), true),
              WatchTogetherParticipants::JoinOutcome::updated);
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(roster.list().size(), 3);
    EXPECT_EQ(roster.list()[0].peerId, *self);
    // Compares the whole entry: the name is new, the buffering flag is back to its default and the
    // position is unchanged, with Bob still behind it.
    EXPECT_EQ(roster.list()[1], (Participant{.peerId = "p1", .displayName = "Anna", .isHost = true}));
    EXPECT_EQ(roster.list()[2].displayName, QStringLiteral("Bob"));

    // Removal returns the name last known, here the one from the second join. An unknown id gives
    // no value and leaves the list as it was.
    EXPECT_EQ(roster.remove(QStringLiteral("p1")), QStringLiteral("Anna"));
    EXPECT_EQ(roster.remove(QStringLiteral("nobody")), std::nullopt);
    EXPECT_EQ(roster.list().size(), 2);
}

// A peer that leaves and joins again and again (a hostile relay's flood, or a
// connection that keeps dropping) shows one "joined" and one "left" notice
// per interval, however often it comes back; a room holds at most so many
// others, newcomers past them refused.
TEST_F(ParticipantsTest, ComingAndGoingNoticesKeepTheirIntervalPerPeerAndTheRoomIsBounded)
{
    // A thousand rounds, one per millisecond. The first, at 0 ms, produces a "joined" and a "left"
    // notice, and the other 999 must stay silent because they fall within the interval.
    for (int i = 0; i < 1000; ++i) {
        roster.join(QStringLiteral("p1"), QStringLiteral("Ann"), false);
        // The name comes from remove() because the roster no longer has the entry when the notice
        // is due.
        if (const std::optional<QString> name = roster.remove(QStringLiteral("p1")))
            roster.noticeLeft(QStringLiteral("p1"), *name);
        clock.advance(1);
    }
    EXPECT_EQ(events, (std::vector<ParticipantEvent>{event("Ann", Type::joined), event("Ann", Type::left)}));
    // A full interval later both kinds are allowed again, which brings the total from two to four.
    clock.advance(WatchTogetherParticipants::throttledEventIntervalMs);
    roster.join(QStringLiteral("p1"), QStringLiteral("Ann"), false);
    roster.noticeLeft(QStringLiteral("p1"), QStringLiteral("Ann"));
    EXPECT_EQ(events.size(), 4u);

    events.clear();
    // The bound is counted from an empty room.
    roster.clear();
    for (int i = 0; i < 10'000; ++i)
        roster.join(QStringLiteral("peer-%1").arg(i), QStringLiteral("Someone"), false);
    // The bound is maxRoomPeers plus one entries, whatever number of ids tries to join.
    EXPECT_EQ(roster.list().size(), qsizetype(RelayProtocol::maxRoomPeers) + 1);
    EXPECT_EQ(roster.join(QStringLiteral("one-more"), QStringLiteral("Late"), false),
              WatchTogetherParticipants::JoinOutcome::refused);
    // As many notices as entries: a refused newcomer is not announced.
    EXPECT_EQ(events.size(), std::size_t(RelayProtocol::maxRoomPeers) + 1);
}

TEST_F(ParticipantsTest, ActionNoticesKeepOneSecondPerPeerAndKind)
{
    roster.addSelf(*self, QStringLiteral("Me"), true);
    roster.join(QStringLiteral("p1"), QStringLiteral("Ann"), false);
    events.clear();

    roster.peerAction(QStringLiteral("p1"), PlaybackActionHint::pause, self);
    // The first pause was shown at 0 ms. At 999 ms another pause is dropped, while a seek passes
    // because each kind has its own interval.
    clock.advance(999);
    roster.peerAction(QStringLiteral("p1"), PlaybackActionHint::pause, self); // within the second
    roster.peerAction(QStringLiteral("p1"), PlaybackActionHint::seek, self); // another kind
    clock.advance(1);
    // The dropped pause at 999 ms did not restart the interval; if it had, this one would be held
    // back until 1999 ms.
    roster.peerAction(QStringLiteral("p1"), PlaybackActionHint::pause, self); // 1000 ms after the first
    roster.peerAction(QStringLiteral("p1"), PlaybackActionHint::play, self);
    // A rate change and a media switch produce no notice at all, which is why the expected list
    // ends with the resume.
    roster.peerAction(QStringLiteral("p1"), PlaybackActionHint::rate, self);
    roster.peerAction(QStringLiteral("p1"), PlaybackActionHint::mediaSwitch, self);
    roster.peerAction(*self, PlaybackActionHint::pause, self); // own action
    roster.peerAction(QStringLiteral("ghost"), PlaybackActionHint::pause, self); // no name: dropped
    EXPECT_EQ(events,
              (std::vector<ParticipantEvent>{event("Ann", Type::paused), event("Ann", Type::seeked),
                                             event("Ann", Type::paused), event("Ann", Type::resumed)}));
}

// The controller reports a throttled peer up to once a second while it floods;
// the notices say it at most once per peer per interval.
TEST_F(ParticipantsTest, ThrottledNoticesKeepTheirIntervalPerPeer)
{
    roster.addSelf(*self, QStringLiteral("Me"), true);
    roster.join(QStringLiteral("p1"), QStringLiteral("Ann"), false);
    events.clear();

    // Taken from the class, so the loop below still fits if the interval is changed.
    const qint64 interval = WatchTogetherParticipants::throttledEventIntervalMs;
    roster.peerThrottled(QStringLiteral("p1"));
    roster.peerAction(QStringLiteral("p1"), PlaybackActionHint::seek, self); // another kind, its own interval
    // Steps through the interval in seconds and stops short of its end. With an interval of 5000
    // ms, for example, the reports at 1000 to 4000 are dropped and the one after the loop, at
    // 5000, is shown.
    for (qint64 waited = 1'000; waited < interval; waited += 1'000) {
        clock.advance(1'000);
        roster.peerThrottled(QStringLiteral("p1"));
    }
    roster.peerThrottled(QStringLiteral("stranger")); // not in the list: named by its peer id
    clock.advance(1'000);
    roster.peerThrottled(QStringLiteral("p1")); // the interval after the first
    EXPECT_EQ(events,
              (std::vector<ParticipantEvent>{event("Ann", Type::throttled), event("Ann", Type::seeked),
                                             event("stranger", Type::throttled), event("Ann", Type::throttled)}));

    roster.clear(); // a new room forgets the times
    events.clear();
    // This peer was last reported one second ago, before the room was cleared.
    roster.peerThrottled(QStringLiteral("stranger"));
    EXPECT_EQ(events, (std::vector<ParticipantEvent>{event("stranger", Type::throttled)}));
}

TEST_F(ParticipantsTest, NoticesAboutUnknownPeers)
{
    roster.join(QStringLiteral("p1"), QStringLiteral("Ann"), false);
    events.clear();
    // A peer without an entry is skipped here, since the notice needs a name. peerNeedsUpdate()
    // instead falls back to the peer id, so the stranger does appear in its notice.
    roster.resumedWithout({QStringLiteral("p1"), QStringLiteral("stranger")});
    roster.peerNeedsUpdate(QStringLiteral("stranger"));
    roster.peerNeedsUpdate(QStringLiteral("p1"));
    EXPECT_EQ(events,
              (std::vector<ParticipantEvent>{event("Ann", Type::resumedWithout), event("stranger", Type::needsUpdate),
                                             event("Ann", Type::needsUpdate)}));
}

TEST_F(ParticipantsTest, BufferingFlagsFollowTheWaitingListWithANoticeWhenTheyTurnOn)
{
    roster.addSelf(*self, QStringLiteral("Me"), true);
    roster.join(QStringLiteral("p1"), QStringLiteral("Ann"), false);
    roster.join(QStringLiteral("p2"), QStringLiteral("Bob"), false);
    events.clear();
    // The first call turns both flags on and gives two notices. The second drops Ann from the
    // list: her flag goes off silently, and Bob, still waited for, is not announced again.
    roster.setWaitingOn({QStringLiteral("p1"), QStringLiteral("p2")}, self);
    roster.setWaitingOn({QStringLiteral("p2")}, self);
    // Index 0 is the own entry, so Ann is at 1 and Bob at 2.
    EXPECT_FALSE(roster.list()[1].isBuffering);
    EXPECT_TRUE(roster.list()[2].isBuffering);
    EXPECT_EQ(events, (std::vector<ParticipantEvent>{event("Ann", Type::buffering), event("Bob", Type::buffering)}));
}

TEST_F(ParticipantsTest, WaitingStateAndNames)
{
    // The first four values after the case's name are what goes in: role, phase, waiting list and
    // whether there is a current playback. The last two are the expected waiting state and names.
    struct Case
    {
        const char *name;
        bool isHost;
        std::optional<PlaybackPhase> phase;
        QStringList waitingOn;
        bool hasCurrentPlayback;
        bool waiting;
        QStringList names;
    };
    const QStringList none;
    // Waiting and names are separate results. A guest loading without a current item is not
    // waiting, yet the host's name is still returned, so a caller has to check isWaiting() before
    // it shows the names.
    const std::vector<Case> cases = {
            {"host waits for a guest", true, PlaybackPhase::waitingForPeers, {"p1"}, true, true, {"Ann"}},
            {"guest waits too", false, PlaybackPhase::waitingForPeers, {"p1"}, true, true, {"Ann"}},
            {"own id left out, unknown id shown as ?",
             true,
             PlaybackPhase::waitingForPeers,
             {"me", "x"},
             true,
             true,
             {"?"}},
            {"guest loading the host's item waits for the host",
             false,
             PlaybackPhase::loading,
             none,
             true,
             true,
             {"Hank"}},
            {"guest loading without an item", false, PlaybackPhase::loading, none, false, false, {"Hank"}},
            {"host loading", true, PlaybackPhase::loading, none, true, false, none},
            {"playing", false, PlaybackPhase::playing, none, true, false, none},
            {"no phase yet", false, std::nullopt, none, true, false, none},
    };
    for (const Case &c : cases) {
        // Adds the case's name to any failure message from this round.
        SCOPED_TRACE(c.name);
        // One roster serves all cases, so each begins by removing what the one before left.
        roster.clear();
        roster.addSelf(*self, QStringLiteral("Me"), c.isHost);
        // When the own side is a guest, a separate host has to be in the list for its name to be
        // found. As host, the own entry already fills that role.
        if (!c.isHost)
            roster.join(QStringLiteral("h"), QStringLiteral("Hank"), true);
        roster.join(QStringLiteral("p1"), QStringLiteral("Ann"), false);
        roster.setPhase(c.phase);
        roster.setWaitingOn(c.waitingOn, self);
        // isWaiting() takes no arguments; its answer is worked out here, from the role and
        // playback given and the phase set above. It therefore has to come after setPhase().
        roster.updateWaiting(c.isHost, c.hasCurrentPlayback);
        EXPECT_EQ(roster.isWaiting(), c.waiting);
        EXPECT_EQ(roster.waitingOnNames(c.isHost, self), c.names);
    }
    roster.clear();
    EXPECT_TRUE(roster.list().isEmpty());
    EXPECT_FALSE(roster.isWaiting());
    EXPECT_FALSE(roster.phase());
    EXPECT_TRUE(roster.waitingOnPeerIds().isEmpty());
}

TEST(ParticipantsModelTest, RowsChangeInPlaceForTheSamePeersAndResetOtherwise)
{
    WatchTogetherParticipantsModel model;
    // The three spies tell the kinds of update apart: a reset for other peers, a data change for
    // the same peers with new values, and a count change.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(&model, &WatchTogetherParticipantsModel::countChanged);
    const Participant ann{.peerId = "p1", .displayName = "Ann", .isHost = true};
    const Participant bob{.peerId = "p2", .displayName = "Bob"};
    // The first call brings new peers and so causes the reset and the count change. The second
    // alters only Bob's flag and causes one data change. The third is equal to the second and
    // causes nothing.
    model.setParticipants({ann, bob});
    model.setParticipants({ann, bob.copyWith({.isBuffering = true})});
    model.setParticipants({ann, bob.copyWith({.isBuffering = true})});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    // Roles are looked up by name, the way QML delegates refer to them, so the test does not
    // depend on their numbers.
    const QHash<int, QByteArray> roles = model.roleNames();
    EXPECT_EQ(model.data(model.index(1), roles.key("isBuffering")).toBool(), true);
    EXPECT_EQ(model.data(model.index(0), roles.key("isHost")).toBool(), true);
    EXPECT_EQ(model.data(model.index(0), roles.key("displayName")).toString(), QStringLiteral("Ann"));
}
