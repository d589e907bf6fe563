/*
 * Runs watch-together providers against an in-memory relay and compares what the host, the guest
 * and the relay each end up seeing. Providers in one test share the relay and the clock, so an
 * operation on one reaches the others as relay frames once time is advanced. Asynchronous calls
 * are wrapped by started(), and their outcome may be read only after settle() or advance() has let
 * the frames travel. A room needs its host first, because joining takes the code that creating
 * returns. Listeners, callbacks, log lines and recorded frames then show in which order, and how
 * often, things happened.
 */
#include "app/utils/clock.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/providers/watch_together_participants_model.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/watch_together/services/current_playback_dispatcher.h"
#include "app/watch_together/services/watch_together_peer_service.h"
#include "app/watch_together/watch_together_relay_endpoint.h"
#include "tests/app/watch_together/support/in_memory_relay.h"
#include "tests/app/watch_together/support/peer_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::InMemoryRelay;
using zorvan::test::started;

namespace {

// Media switch callbacks must return a task, so this wraps a fixed answer in one. It awaits
// nothing, which means the answer doesn't depend on time being advanced.
QCoro::Task<bool> answered(bool value)
{
    co_return value;
}

// The participant notices a provider raised.
struct Notices
{
    // Declared before the subscription on purpose: members are built in order and destroyed in
    // reverse, so the vector exists for as long as the listener that writes to it.
    std::vector<ParticipantEvent> events;
    NotifierSubscription subscription;
    // The listener captures this, so a Notices object has to stay where it was built. Create it
    // before the step under test, since it collects only what is raised after it subscribes.
    explicit Notices(WatchTogetherProvider &provider)
        : subscription(provider.participantEvents.listen([this](const ParticipantEvent &e) { events.push_back(e); }))
    {}
    // Matches name and type together and says nothing about how often or when the notice came.
    // Tests that care about the number use std::count on events instead.
    bool has(const QString &name, ParticipantEventType type) const
    {
        return std::find(events.begin(), events.end(), ParticipantEvent{name, type}) != events.end();
    }
};

// Flattens the list in its own order, so one comparison checks names, order and host badge
// together: a guest called Gus in Hana's room gives {"Gus", "Hana (host)"}.
QStringList names(const QList<Participant> &participants)
{
    QStringList out;
    for (const Participant &p : participants)
        out.append(p.displayName + (p.isHost ? QStringLiteral(" (host)") : QString()));
    return out;
}

// Owns the providers of a test and builds them so that they meet on the same relay. The helpers
// check their own outcomes, which leaves the tests to state only what follows from them.
class WatchTogetherProviderTest : public test::PeerRelayTest
{
protected:
    void TearDown() override
    {
        // Providers are disposed while the services and the relay still exist, and destroyed only
        // after the services have ended. A test may have disposed one already, as a second
        // dispose() is harmless. The final drain runs events still queued by the shutdown.
        for (auto &provider : providers)
            provider->dispose();
        endServices();
        providers.clear();
        test::drainEvents(10);
    }

    // With configured false the configuredRelay callback stays empty, so a provider knows a relay
    // only if the call itself passes an endpoint. Both lambdas capture the fixture, which must
    // therefore outlive the providers.
    WatchTogetherProviderDependencies dependencies(bool configured = true)
    {
        WatchTogetherProviderDependencies deps;
        // Every provider gets peer services of its own, but over the same relay channels and
        // clock; that is what lets two providers in one process find each other.
        deps.peerServiceFactory = [this](const WatchTogetherRelayEndpoint &endpoint) {
            return std::make_unique<WatchTogetherPeerService>(endpoint, relay.channels(), clock);
        };
        if (configured)
            deps.configuredRelay = [this] { return std::optional<WatchTogetherRelayEndpoint>(endpoint); };
        return deps;
    }

    // The vector holds pointers, so the returned reference stays valid when a later provider makes
    // the vector grow. openRoom() relies on this by keeping the host while it adds the guest.
    WatchTogetherProvider &makeProvider(bool configured = true)
    {
        providers.push_back(std::make_unique<WatchTogetherProvider>(dependencies(configured), clock));
        return *providers.back();
    }

    // Long enough here for a request and its answers to cross the relay, yet far below the
    // reconnect grace period and the host's 2 s rejoin delay, so settling sets off neither.
    void settle() { advance(50); }

    QString create(WatchTogetherProvider &provider, const QString &name = QStringLiteral("Hana"),
                   ControlMode mode = ControlMode::hostOnly)
    {
        // The task has only been started at this point; its result is read after settle(). The
        // check is an EXPECT because gtest's ASSERT macros need a function returning void, and
        // this one returns the room code.
        const auto outcome = started(provider.createSession(mode, name, endpoint));
        settle();
        EXPECT_TRUE(outcome->done && !outcome->error) << outcome->errorText().toStdString();
        return outcome->value;
    }
    void join(WatchTogetherProvider &provider, const QString &code, const QString &name = QStringLiteral("Gus"))
    {
        const auto outcome = started(provider.joinSession(code, name, endpoint));
        settle();
        EXPECT_TRUE(outcome->done && !outcome->error) << outcome->errorText().toStdString();
    }

    // A host and a guest in one room.
    struct Room
    {
        // Both pointers are borrowed from the fixture's providers and stay valid until TearDown()
        // clears that list.
        WatchTogetherProvider *host;
        WatchTogetherProvider *guest;
        QString code;
    };
    // Uses the default names and mode: Hana hosts under hostOnly and Gus is the guest. The host
    // comes first because its code is what the guest joins with.
    Room openRoom()
    {
        WatchTogetherProvider &host = makeProvider();
        const QString code = create(host);
        WatchTogetherProvider &guest = makeProvider();
        join(guest, code);
        return Room{&host, &guest, code};
    }

    // Dereferences both the session and its host id, so the host must be in a session when this is
    // called.
    QString hostPeerIdOf(const Room &room) const { return *room.host->session()->hostPeerId; }

    const WatchTogetherRelayEndpoint endpoint = test::loopbackRelayEndpoint();
    std::vector<std::unique_ptr<WatchTogetherProvider>> providers;
};

} // namespace

TEST_F(WatchTogetherProviderTest, AGuestJoinsByCodeAndBothSeeTwoParticipants)
{
    WatchTogetherProvider &host = makeProvider();
    // Subscribed before the room exists, so that no join notice can be missed.
    Notices hostNotices(host);
    const QString code = create(host);
    ASSERT_TRUE(host.session());
    EXPECT_EQ(host.session()->state, SessionState::connected);
    EXPECT_TRUE(host.isHost());
    // The id is compared with the relay's own record of the room's host, not merely with what the
    // provider believes.
    EXPECT_EQ(host.session()->hostPeerId, relay.hostOf(code));
    EXPECT_EQ(names(host.participants()), QStringList{"Hana (host)"});

    WatchTogetherProvider &guest = makeProvider();
    Notices guestNotices(guest);
    join(guest, code);
    ASSERT_TRUE(guest.session());
    EXPECT_EQ(guest.session()->sessionId, code);
    EXPECT_EQ(guest.session()->role, SessionRole::guest);
    EXPECT_EQ(guest.session()->state, SessionState::connected);
    EXPECT_EQ(guest.session()->hostPeerId, host.session()->hostPeerId);
    EXPECT_FALSE(guest.canControl());
    EXPECT_TRUE(host.canControl());

    // Each side lists itself first, so the same two people appear in opposite order.
    EXPECT_EQ(names(host.participants()), (QStringList{"Hana (host)", "Gus"}));
    EXPECT_EQ(names(guest.participants()), (QStringList{"Gus", "Hana (host)"}));
    EXPECT_EQ(host.participantCount(), 2);
    EXPECT_EQ(guest.participantCount(), 2);
    EXPECT_EQ(host.participantsModel().rowCount(), 2);
    EXPECT_TRUE(hostNotices.has(QStringLiteral("Gus"), ParticipantEventType::joined));
    EXPECT_TRUE(guestNotices.has(QStringLiteral("Hana"), ParticipantEventType::joined));

    // The newcomer is answered once, by the host with its control mode; the
    // guest's answer back carries none and is not answered again.
    const QList<InMemoryRelay::Frame> answers = relay.framesFromClients(QStringLiteral("sendTo"));
    std::vector<SyncMessage> joins;
    for (const InMemoryRelay::Frame &frame : answers) {
        // Two layers of JSON: the relay's frame holds the sync message as a string in "payload",
        // which has to be parsed again. Other message types also travel by sendTo, hence the
        // filter on join.
        const Json parsed = Json::parse(frame.text.toStdString());
        const SyncMessage message =
                SyncMessage::fromJson(QByteArray::fromStdString(parsed["payload"].get<std::string>()));
        if (message.type == SyncMessageType::join)
            joins.push_back(message);
    }
    // Exactly two, in order: the host answers the newcomer, then the guest answers the host. A
    // third would mean that answers are being answered.
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_EQ(joins[0].name, QStringLiteral("Hana"));
    EXPECT_EQ(joins[0].controlMode, ControlMode::hostOnly);
    EXPECT_EQ(joins[1].name, QStringLiteral("Gus"));
    EXPECT_FALSE(joins[1].controlMode);
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Joined session successfully")));
}

TEST_F(WatchTogetherProviderTest, TheHostBadgeGoesByTheRelaysHostNotByTheJoinMessage)
{
    const Room room = openRoom();
    // A third peer claims to be the host in its join.
    WatchTogetherPeerService &mallory = makeService();
    // A bare peer service joins without a provider on top, so the test can word the join message
    // itself.
    const auto joined = started(mallory.joinSession(room.code));
    settle();
    ASSERT_TRUE(joined->done && !joined->error) << joined->errorText().toStdString();
    // The true here is the claim to be host, and the mode differs from the room's hostOnly. Both
    // must be without effect: the sender is listed by name but gets no badge, and the guest's mode
    // stays as it was.
    mallory.broadcast(
            SyncMessage::join(ControlMode::anyone, QStringLiteral("Mallory"), true, *mallory.peerId(), clock));
    settle();
    EXPECT_EQ(names(room.host->participants()), (QStringList{"Hana (host)", "Gus", "Mallory"}));
    EXPECT_EQ(names(room.guest->participants()), (QStringList{"Gus", "Hana (host)", "Mallory"}));
    // Nor does its control mode reach the guest: only the host's states carry it.
    EXPECT_EQ(room.guest->session()->controlMode, ControlMode::hostOnly);
}

// A participant flooding an "Anyone can control" room with seeks: the host
// skips most of them and says so once, again only after a few quiet seconds
// of notices, never once per skipped request.
TEST_F(WatchTogetherProviderTest, AFloodOfControlRequestsRaisesOneThrottledNoticeEveryFewSeconds)
{
    WatchTogetherProvider &host = makeProvider();
    Notices hostNotices(host);
    const QString code = create(host, QStringLiteral("Hana"), ControlMode::anyone);
    WatchTogetherPeerService &mallory = makeService();
    const auto joined = started(mallory.joinSession(code));
    settle();
    ASSERT_TRUE(joined->done && !joined->error) << joined->errorText().toStdString();
    mallory.broadcast(
            SyncMessage::join(ControlMode::anyone, QStringLiteral("Mallory"), false, *mallory.peerId(), clock));
    settle();
    // Counts instead of searching, because the point is how many notices were raised, not whether
    // there was one.
    const auto throttledNotices = [&] {
        return std::count(hostNotices.events.begin(), hostNotices.events.end(),
                          ParticipantEvent{QStringLiteral("Mallory"), ParticipantEventType::throttled});
    };
    const auto flood = [&](int ticks) {
        for (int tick = 0; tick < ticks; ++tick) {
            for (int i = 0; i < 10; ++i) {
                ControlRequest request;
                request.kind = ControlRequestKind::seek;
                // Gives every request in one flood its own position, 10 ms after the previous:
                // tick 2, i 3 gives 1,000 + 23 * 10 = 1,230. No two requests in a flood are
                // duplicates of each other.
                request.positionMs = 1'000 + (tick * 10 + i) * 10;
                mallory.broadcast(SyncMessage::controlMessage(request, *mallory.peerId(), clock));
            }
            advance(10);
        }
    };
    // Baseline: joining alone must not count as flooding.
    ASSERT_EQ(throttledNotices(), 0);

    // 300 ticks of 10 requests make 3,000 requests, for which the host shows a single notice.
    flood(300); // 1,000 requests a second for 3 s
    EXPECT_EQ(throttledNotices(), 1);
    EXPECT_EQ(hostNotices.events.back(),
              (ParticipantEvent{QStringLiteral("Mallory"), ParticipantEventType::throttled}));

    // Another 3,000 requests bring the flood to about 6 s. The total rises from 1 to 2, so notices
    // follow elapsed time and not the number of skipped requests.
    flood(300); // past the notice interval: one more
    EXPECT_EQ(throttledNotices(), 2);
}

TEST_F(WatchTogetherProviderTest, WithoutARelayEveryOperationFailsBeforeAnySocket)
{
    WatchTogetherProvider &provider = makeProvider(false);
    struct Case
    {
        const char *name;
        // Held as a function so that each operation starts inside the loop, after the previous one
        // has been checked, and not while the table is being built.
        std::function<std::shared_ptr<test::TaskOutcome>()> run;
    };
    const std::vector<Case> cases = {
            {"create", [&] { return started(provider.createSession(ControlMode::anyone)); }},
            {"join", [&] { return started(provider.joinSession(QStringLiteral("AB12C"))); }},
            {"enter", [&] { return started(provider.enterRoom(QStringLiteral("AB12C"), ControlMode::anyone)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = c.run();
        // No endpoint is passed and none is configured, so all three must end with the same text
        // and leave no session behind.
        settle();
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->errorText(), watchTogetherNotConfiguredText());
        EXPECT_FALSE(provider.session());
    }
    // Checked once after the loop, so it covers all three operations: the refusal comes before any
    // connection is tried.
    EXPECT_EQ(relay.socketsOpened(), 0);
}

TEST_F(WatchTogetherProviderTest, ACreateWithoutANameMakesOneUpAndMayReuseACode)
{
    // The generated name is one word from each list, so the test can't expect a fixed name and
    // checks membership instead.
    static const QStringList adjectives = {"Happy", "Sleepy", "Sunny", "Cozy",  "Chill",
                                           "Swift", "Brave",  "Calm",  "Jolly", "Lucky"};
    static const QStringList animals = {"Panda", "Koala", "Fox",   "Owl",  "Cat",
                                        "Dog",   "Bear",  "Bunny", "Duck", "Penguin"};
    WatchTogetherProvider &host = makeProvider();
    EXPECT_EQ(host.displayName(), QStringLiteral("User"));
    // The missing name is what triggers the generated one, and the last argument asks for a
    // specific code, which must come back unchanged.
    const auto outcome =
            started(host.createSession(ControlMode::anyone, std::nullopt, endpoint, QStringLiteral("ROOM7")));
    settle();
    ASSERT_TRUE(outcome->done && !outcome->error) << outcome->errorText().toStdString();
    EXPECT_EQ(outcome->value, QStringLiteral("ROOM7"));
    EXPECT_TRUE(relay.hasRoom(QStringLiteral("ROOM7")));
    // A name such as "Happy Panda" splits into exactly two parts. The size is asserted first
    // because both parts are indexed below.
    const QStringList parts = host.displayName().split(u' ');
    ASSERT_EQ(parts.size(), 2) << host.displayName().toStdString();
    EXPECT_TRUE(adjectives.contains(parts[0]));
    EXPECT_TRUE(animals.contains(parts[1]));
    ASSERT_EQ(host.participants().size(), 1);
    EXPECT_EQ(host.participants()[0].displayName, host.displayName());
    EXPECT_TRUE(host.participants()[0].isHost);
    EXPECT_EQ(host.session()->controlMode, ControlMode::anyone);
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Creating session with control mode: ControlMode.anyone")));
}

TEST_F(WatchTogetherProviderTest, ChangesInOneTurnReachTheListenersOnce)
{
    const Room room = openRoom();
    QSignalSpy changes(room.host, &WatchTogetherProvider::changed);
    // All 20 changes happen without returning to the event loop. The spy must still read 0
    // afterwards and 1 once events are processed, by which time the session holds the last title,
    // "Film 19".
    for (int i = 0; i < 20; ++i)
        room.host->setCurrentMedia(QStringLiteral("Film %1").arg(i), QString::number(i), QStringLiteral("s1"));
    EXPECT_EQ(changes.count(), 0) << "notified inside the turn of the changes";
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(room.host->session()->mediaTitle, QStringLiteral("Film 19"));

    // Outside a session nothing is left to notify, and a leave without one does nothing.
    WatchTogetherProvider &idle = makeProvider();
    QSignalSpy idleChanges(&idle, &WatchTogetherProvider::changed);
    // Emptied so that the later check for "Leaving session" can only match a line logged by this
    // leave.
    MemoryLogOutput::clearLogs();
    const auto left = started(idle.leaveSession());
    settle();
    EXPECT_TRUE(left->done && !left->error);
    EXPECT_EQ(idleChanges.count(), 0);
    EXPECT_FALSE(test::loggedContaining(QStringLiteral("Leaving session")));
}

TEST_F(WatchTogetherProviderTest, TheHostsRepeatedStatesSwitchTheGuestOnce)
{
    const Room room = openRoom();
    // Holds one entry per callback call, so its size is the number of switches the guest was asked
    // to make.
    std::vector<QStringList> switches;
    room.guest->onMediaSwitch = [&switches](QString ratingKey, QString serverId, QString title) {
        switches.push_back({ratingKey, serverId, title});
        return answered(true);
    };
    room.host->setCurrentMedia(QStringLiteral("Film"), QStringLiteral("42"), QStringLiteral("s1"));
    EXPECT_TRUE(room.host->hasCurrentPlayback());
    // Heartbeats repeat the state every few seconds.
    advance(12'000, 100);
    // 12 s span several heartbeats, all naming the same item, and the callback may still have run
    // only once.
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0], (QStringList{"42", "s1", "Film"}));
    EXPECT_TRUE(room.guest->hasCurrentPlayback());
    EXPECT_EQ(room.guest->session()->mediaRatingKey, QStringLiteral("42"));
    EXPECT_EQ(room.guest->session()->mediaServerId, QStringLiteral("s1"));
    EXPECT_EQ(room.guest->session()->mediaTitle, QStringLiteral("Film"));
    // The key joins server id and rating key with a colon. A repeat of s1:42 is thus an item
    // already dealt with, while 43 from the same server counts as new.
    EXPECT_EQ(room.guest->dispatcher().handledKey(), QStringLiteral("s1:42"));

    // A new item switches again; the guest's own player takes it while set.
    std::vector<QString> inPlayer;
    room.guest->onPlayerMediaSwitch = [&inPlayer](QString ratingKey, QString, QString) {
        inPlayer.push_back(ratingKey);
        return answered(true);
    };
    room.host->setCurrentMedia(QStringLiteral("Next"), QStringLiteral("43"), QStringLiteral("s1"));
    advance(6'000, 100);
    // While the player callback is set it gets the switch in place of onMediaSwitch, whose count
    // therefore stays at 1.
    EXPECT_EQ(inPlayer, std::vector<QString>{"43"});
    EXPECT_EQ(switches.size(), 1u);
}

TEST_F(WatchTogetherProviderTest, AnItemMarkedHandledIsNotSwitchedTo)
{
    const Room room = openRoom();
    int switches = 0;
    room.guest->onMediaSwitch = [&switches](QString, QString, QString) {
        ++switches;
        return answered(true);
    };
    // Has to come before the host sets the item: the guest must already know it as handled when
    // the first state arrives.
    room.guest->markCurrentPlaybackHandled(QStringLiteral("42"), QStringLiteral("s1"));
    room.host->setCurrentMedia(QStringLiteral("Film"), QStringLiteral("42"), QStringLiteral("s1"));
    advance(6'000, 100);
    EXPECT_EQ(switches, 0);
    // Only the switch is suppressed; the guest still records what the host is playing.
    EXPECT_TRUE(room.guest->hasCurrentPlayback());
}

TEST_F(WatchTogetherProviderTest, TheHostsLostSocketStartsAGracePeriodThatEndsTheSessionWithoutIt)
{
    const Room room = openRoom();
    Notices guestNotices(*room.guest);
    int exits = 0;
    room.guest->onHostExitedPlayer = [&exits] { ++exits; };
    const QString hostId = hostPeerIdOf(room);

    // Connections are refused before the drop. Otherwise the host's peer service would rejoin
    // after about 2 s, and the grace period would be cancelled instead of running out.
    relay.setRefusingConnections(true);
    relay.dropPeer(hostId);
    settle();
    EXPECT_TRUE(room.guest->isHostReconnecting());
    EXPECT_EQ(names(room.guest->participants()), QStringList{"Gus"});
    // The host is off the list at once, but no left notice is raised while it may still come back.
    EXPECT_FALSE(guestNotices.has(QStringLiteral("Hana"), ParticipantEventType::left));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Host disconnected, waiting 15s for reconnection")));

    // settle() has already used 50 ms. With the 15 s named in the log line, this step stops at
    // 14,850 ms, just inside the period, and the next 300 ms end at 15,150 ms, just past it.
    advance(WatchTogetherProvider::hostReconnectGraceMs - 200, 100);
    EXPECT_TRUE(room.guest->isHostReconnecting());
    advance(300, 100);
    EXPECT_FALSE(room.guest->isHostReconnecting());
    ASSERT_TRUE(room.guest->session());
    EXPECT_EQ(room.guest->session()->state, SessionState::error);
    EXPECT_EQ(room.guest->session()->errorMessage, QStringLiteral("Host left the session"));
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Host reconnect grace period expired")));
    // Longer than a whole grace period, so a timer that started again would show up as a second
    // exit.
    advance(20'000, 500);
    EXPECT_EQ(exits, 1);
}

TEST_F(WatchTogetherProviderTest, TheHostsReturnWithinTheGracePeriodCancelsItAndAsksForItsState)
{
    const Room room = openRoom();
    Notices guestNotices(*room.guest);
    int exits = 0;
    room.guest->onHostExitedPlayer = [&exits] { ++exits; };
    // Taken before the drop, so that the comparison below counts only direct frames sent since
    // then.
    const int requestsBefore = int(relay.framesFromClients(QStringLiteral("sendTo")).size());

    relay.dropPeer(hostPeerIdOf(room));
    settle();
    ASSERT_TRUE(room.guest->isHostReconnecting());
    // The host's peer service rejoins after 2 s and announces itself again.
    advance(3'000, 100);
    EXPECT_FALSE(room.guest->isHostReconnecting());
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Host reconnected, grace period cancelled")));
    EXPECT_TRUE(test::logged(QStringLiteral("WatchTogether: Requesting current playback state from host")));
    EXPECT_GT(int(relay.framesFromClients(QStringLiteral("sendTo")).size()), requestsBefore);
    EXPECT_EQ(names(room.guest->participants()), (QStringList{"Gus", "Hana (host)"}));
    EXPECT_TRUE(guestNotices.has(QStringLiteral("Hana"), ParticipantEventType::joined));
    // Runs well beyond the moment when the cancelled period would have ended. Neither the exit
    // callback nor its error message may appear late.
    advance(20'000, 500);
    EXPECT_EQ(exits, 0);
    EXPECT_NE(room.guest->session()->errorMessage, QStringLiteral("Host left the session"));
}

TEST_F(WatchTogetherProviderTest, TheHostLeavingTakesTheGuestOutOfTheRoom)
{
    const Room room = openRoom();
    Notices hostNotices(*room.host);
    std::vector<QString> order;
    // Records whether the session still existed when the callback ran. The expected order is the
    // callback first and the cleared session second, so a player can still read the session while
    // it closes.
    room.guest->onHostExitedPlayer = [&order, guest = room.guest] {
        order.push_back(guest->session() ? QStringLiteral("exit in session") : QStringLiteral("exit after leave"));
    };
    QObject::connect(room.guest, &WatchTogetherProvider::changed, [&order, guest = room.guest] {
        // The changed signal may fire more than once after the session is gone; looking at the
        // last entry keeps a run of them down to one "left".
        if (!guest->session() && (order.empty() || order.back() != QStringLiteral("left")))
            order.push_back(QStringLiteral("left"));
    });
    const auto left = started(room.host->leaveSession());
    advance(1'000, 50);
    ASSERT_TRUE(left->done);
    EXPECT_FALSE(left->error) << left->errorText().toStdString();
    EXPECT_FALSE(room.host->session());
    EXPECT_TRUE(room.host->participants().isEmpty());
    EXPECT_FALSE(room.guest->session());
    EXPECT_TRUE(room.guest->participants().isEmpty());
    EXPECT_EQ(order, (std::vector<QString>{"exit in session", "left"}));
    EXPECT_FALSE(relay.hasRoom(room.code));
}

TEST_F(WatchTogetherProviderTest, AGuestLeavingRaisesALeftNoticeOnTheHost)
{
    const Room room = openRoom();
    Notices hostNotices(*room.host);
    const auto left = started(room.guest->leaveSession());
    advance(1'000, 50);
    ASSERT_TRUE(left->done && !left->error) << left->errorText().toStdString();
    EXPECT_FALSE(room.guest->session());
    EXPECT_EQ(names(room.host->participants()), QStringList{"Hana (host)"});
    // An exact count, since a repeated left notice would slip past has().
    EXPECT_EQ(std::count(hostNotices.events.begin(), hostNotices.events.end(),
                         ParticipantEvent{QStringLiteral("Gus"), ParticipantEventType::left}),
              1);
    // A guest's departure must leave the room standing, whereas the host's departure closes it for
    // everyone.
    EXPECT_TRUE(room.host->session());
    EXPECT_TRUE(relay.hasRoom(room.code));
}

TEST_F(WatchTogetherProviderTest, PeerErrorsMoveAConnectedSessionToError)
{
    const Room room = openRoom();
    // The provider lists itself first, so entry 0 is the guest's own id, the address the relay
    // errors below are sent to.
    const QString guestId = room.guest->participants()[0].peerId;

    // A "not_in_room" while the declared host is away keeps the join pending.
    relay.setRefusingConnections(true);
    relay.dropPeer(hostPeerIdOf(room));
    settle();
    relay.sendToPeer(guestId, R"({"type":"error","code":"not_in_room","message":"Not in room"})");
    settle();
    EXPECT_EQ(room.guest->session()->state, SessionState::connected);
    EXPECT_TRUE(test::logged(QStringLiteral(
            "WatchTogether: Declared host is not connected yet; keeping the retained-room join pending")));

    // Any other relay error moves it to error with the error's message.
    relay.sendToPeer(guestId, R"({"type":"error","code":"boom","message":"Relay broke"})");
    settle();
    EXPECT_EQ(room.guest->session()->state, SessionState::error);
    ASSERT_TRUE(room.guest->session()->errorMessage);
    const QString message = *room.guest->session()->errorMessage;
    EXPECT_TRUE(message.contains(QStringLiteral("Relay broke"))) << message.toStdString();
    // The property and the session must give the same text, so that whoever reads the property
    // sees the reason held in the session.
    EXPECT_EQ(room.guest->property("errorMessage").toString(), message);
    EXPECT_TRUE(test::logged(LogLevel::error, QStringLiteral("WatchTogether: Peer error: ") + message));
}

TEST_F(WatchTogetherProviderTest, EnteringARecentRoomJoinsItOrTakesItOver)
{
    // Nobody there: the room is opened again as host under the same code.
    WatchTogetherProvider &first = makeProvider();
    // The probe finds no room under this code, so enterRoom() opens it and the caller becomes host
    // with the mode it passed.
    const auto gone =
            started(first.enterRoom(QStringLiteral("OLD42"), ControlMode::anyone, QStringLiteral("Ann"), endpoint));
    advance(500, 50);
    ASSERT_TRUE(gone->done && !gone->error) << gone->errorText().toStdString();
    EXPECT_TRUE(first.isHost());
    EXPECT_EQ(first.session()->sessionId, QStringLiteral("OLD42"));
    EXPECT_EQ(first.session()->controlMode, ControlMode::anyone);

    // Somebody there: joined as guest.
    WatchTogetherProvider &second = makeProvider();
    const auto joined =
            started(second.enterRoom(QStringLiteral("OLD42"), ControlMode::hostOnly, QStringLiteral("Bo"), endpoint));
    advance(500, 50);
    ASSERT_TRUE(joined->done && !joined->error) << joined->errorText().toStdString();
    EXPECT_FALSE(second.isHost());
    EXPECT_EQ(second.session()->hostPeerId, first.session()->hostPeerId);
    EXPECT_EQ(names(first.participants()), (QStringList{"Ann (host)", "Bo"}));

    // Any other probe failure reaches the caller and changes nothing.
    WatchTogetherProvider &third = makeProvider();
    // The join probe now fails with something other than a missing room. Taking the room over on
    // such an answer would be wrong, as the first host is still in it, so the error must be passed
    // on.
    relay.answerError(QStringLiteral("join"), QStringLiteral("server_busy"), 10);
    const auto refused =
            started(third.enterRoom(QStringLiteral("OLD42"), ControlMode::hostOnly, QStringLiteral("Cy"), endpoint));
    advance(2'000, 50);
    ASSERT_TRUE(refused->done);
    EXPECT_TRUE(refused->error);
    EXPECT_FALSE(third.session());
    EXPECT_EQ(first.participantCount(), 2);
}

TEST_F(WatchTogetherProviderTest, AFailedJoinLeavesNoSession)
{
    WatchTogetherProvider &guest = makeProvider();
    const auto outcome = started(guest.joinSession(QStringLiteral("NOPE1"), QStringLiteral("Gus"), endpoint));
    advance(500, 50);
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->error);
    // A join that fails leaves no session at all, unlike a relay error during a connected session,
    // which keeps the session and marks it as error.
    EXPECT_FALSE(guest.session());
    EXPECT_TRUE(guest.participants().isEmpty());
    EXPECT_TRUE(test::logged(LogLevel::error, QStringLiteral("WatchTogether: Failed to join session")));
}

TEST_F(WatchTogetherProviderTest, DisposeEndsTheRoomAndNotifiesNoMore)
{
    const Room room = openRoom();
    QSignalSpy changes(room.host, &WatchTogetherProvider::changed);
    // Called twice to show that the second call changes nothing. The room still closes on the
    // relay and for the guest, yet the host's listeners get no changed signal.
    room.host->dispose();
    room.host->dispose();
    advance(1'000, 50);
    EXPECT_TRUE(room.host->isDisposed());
    EXPECT_FALSE(room.host->session());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(relay.hasRoom(room.code));
    EXPECT_FALSE(room.guest->session());
}

TEST_F(WatchTogetherProviderTest, PlayerForwardsNeedARoomAndTheHostRole)
{
    WatchTogetherProvider &idle = makeProvider();
    // Without a session there is nothing to attach to, so the call must end in a warning and no
    // more.
    idle.attachPlayer({});
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("WatchTogether: Cannot attach player - no sync controller")));
    const Room room = openRoom();
    room.guest->setCurrentMedia(QStringLiteral("Film"), QStringLiteral("42"), QStringLiteral("s1"));
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("WatchTogether: Cannot set media - not host or not in session")));
    EXPECT_FALSE(room.guest->hasCurrentPlayback());
    // Starts the broadcast count from zero. Of the two calls that follow, only the host's may
    // send, so the expected count is 1.
    relay.clearFrames();
    room.guest->notifyHostExitedPlayer();
    room.host->notifyHostExitedPlayer();
    settle();
    EXPECT_EQ(relay.framesFromClients(QStringLiteral("broadcast")).size(), 1);
}

TEST_F(WatchTogetherProviderTest, AJoinOvertakenByACreateFailsAsStaleAndLeavesTheNewRoomAlone)
{
    WatchTogetherProvider &host = makeProvider();
    const QString code = create(host);
    WatchTogetherProvider &peer = makeProvider();
    // Both calls start with no time advanced between them, so the join is still under way when the
    // create replaces it. The long advance lets any late step of the join run, and it must not
    // touch the new room.
    const auto joining = started(peer.joinSession(code, QStringLiteral("Gus"), endpoint));
    const auto creating = started(peer.createSession(ControlMode::anyone, QStringLiteral("Gus"), endpoint));
    advance(30'000, 100);
    ASSERT_TRUE(joining->done);
    ASSERT_TRUE(joining->error);
    ASSERT_TRUE(creating->done);
    ASSERT_FALSE(creating->error) << creating->errorText().toStdString();
    ASSERT_TRUE(peer.session());
    EXPECT_TRUE(peer.isHost());
    EXPECT_EQ(peer.session()->sessionId, creating->value);
    EXPECT_EQ(peer.session()->state, SessionState::connected);
    EXPECT_EQ(names(peer.participants()), QStringList{"Gus (host)"});
}

TEST_F(WatchTogetherProviderTest, AFailedReleaseStillClearsTheRoomBeforeTheCallerHearsOfIt)
{
    WatchTogetherProvider &host = makeProvider();
    create(host);
    QSignalSpy changes(&host, &WatchTogetherProvider::changed);
    // Makes the relay refuse to end the room, so the release fails while the local clean-up still
    // has to go through.
    relay.answerError(QStringLiteral("endSession"), QStringLiteral("server_busy"), 10);
    const auto left = started(host.leaveSession());
    // No time has been advanced since the call, so the session must have been cleared in its
    // synchronous part.
    EXPECT_FALSE(host.session()) << "cleared before the relay answered";
    advance(30'000, 100);
    ASSERT_TRUE(left->done);
    EXPECT_TRUE(left->error);
    EXPECT_FALSE(host.session());
    EXPECT_GE(changes.count(), 1);
    EXPECT_TRUE(test::logged(LogLevel::error, QStringLiteral("WatchTogether: Failed to release relay ownership")));
    // The failed release must not leave a connection behind either.
    EXPECT_EQ(relay.openSockets(), 0);
}
