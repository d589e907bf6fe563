/*
 * Runs the music playback service against scripted players, source resolvers and servers, and
 * checks its queue, status, notifications and error stream. The fixture joins the service to a
 * coordinator of its own and to players that log how they end; a test starts a queue, gives
 * commands, lets the event loop run and compares what is left. Late work is staged by holding an
 * answer of the resolver or the server, starting something newer, and then releasing the held
 * answer. Several table tests build a new service per case, so that opens and seeks are counted
 * from an empty player.
 */
#include "app/music/services/music_playback_service_impl.h"

#include "app/database/app_database.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/services/playback/playback_coordinator.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/playback_source_resolver.h"
#include "app/utils/clock.h"
#include "tests/app/music/services/music_arming_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/media_items.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QHash>

namespace zorvan {
namespace {

using namespace std::chrono_literals;
using test::drainEvents;
using test::FakeMediaServerClient;
using test::FakeMusicSourceResolver;
using test::FakePlayer;
using test::runTask;

// Keeps the order of the ids and any repeats, so the position of an id in the argument is its
// index in an unshuffled queue.
QList<MediaItem> trackList(const QStringList &ids)
{
    QList<MediaItem> made;
    for (const QString &id : ids)
        made << test::musicTrack(id);
    return made;
}

// A player that tells the test when it is stopped, disposed and destroyed.
class ServiceTrackedPlayer final : public FakePlayer
{
public:
    // The log is held by reference and written to from the destructor, so it must outlive the
    // player, which the service may let go of only in a later turn of the event loop.
    explicit ServiceTrackedPlayer(QStringList &log) : m_log(log) {}
    // This is the last entry a player can make. Tests wait for it before they compare the whole
    // log, since disposal can finish after the call that caused it.
    ~ServiceTrackedPlayer() override { m_log << QStringLiteral("destroyed"); }
    QCoro::Task<> stop() override
    {
        // Not a coroutine: the entry is made as soon as stop() is called, and the base's task is
        // handed on to the caller. The log therefore shows the order of the calls, not of their
        // completion.
        m_log << QStringLiteral("stop");
        return FakePlayer::stop();
    }
    QCoro::Task<> dispose(bool preserveDisplayMode) override
    {
        // Looks at `disposed` before the base call runs, so disposing a player that is already
        // disposed adds no second entry and the exact log comparisons stay valid.
        if (!disposed)
            m_log << QStringLiteral("dispose");
        return FakePlayer::dispose(preserveDisplayMode);
    }

private:
    QStringList &m_log;
};

// A server whose instant mixes are held per item until the test releases them.
class InstantMixServer final : public FakeMediaServerClient
{
public:
    // The answer per item id. An id without an entry yields an empty list, which is how a test
    // gets an empty mix.
    QHash<QString, QList<MediaItem>> mixes;

    // Must come before the fetch it is meant to delay, because fetchInstantMix() looks for a hold
    // only once, when it starts.
    void hold(const QString &itemId) { m_holds.insert(itemId, Promise<void>()); }
    // Takes the promise out of the table before fulfilling it, so a later fetch of the same item
    // runs straight through unless hold() is called again.
    void release(const QString &itemId) { m_holds.take(itemId).setValue(); }

    // The id is taken by value, so it lives in the coroutine's frame and is still valid after the
    // wait.
    QCoro::Task<QList<MediaItem>> fetchInstantMix(QString itemId) override
    {
        calls << QStringLiteral("fetchInstantMix(%1)").arg(itemId);
        if (m_holds.contains(itemId)) {
            // The future is copied out before the coroutine suspends. release() removes the
            // promise from the table while this fetch waits, so a reference into the table would
            // not last.
            const SharedFuture<void> released = m_holds.value(itemId).future();
            co_await released;
        }
        // Read after the wait, so the answer is the mix as it stands at release, not as it stood
        // when the fetch began.
        co_return mixes.value(itemId);
    }

private:
    QHash<QString, Promise<void>> m_holds;
};

// The service over the scripted player and resolver, registered with a
// coordinator of its own; the players it makes report their end.
class MusicPlaybackServiceTest : public test::MusicArmingFixture
{
protected:
    // Gives a test a working service from the start. A test that needs another resolver or an
    // unused player calls make() again, which replaces it.
    MusicPlaybackServiceTest() { make(); }
    // The service goes before the coordinator and the log it reports to.
    ~MusicPlaybackServiceTest() override
    {
        service.reset();
        // Runs while the coordinator, the log and the counters still exist, so steps the service
        // left in the event loop can still reach them.
        drainEvents();
    }

    // Builds the service anew. Without an argument the resolver that came with dependencies()
    // stays; with one, that resolver takes its place.
    void make(std::shared_ptr<MusicSourceResolver> sourceResolver = nullptr)
    {
        MusicPlaybackServiceDependencies deps = dependencies();
        deps.coordinator = &coordinator;
        // Counts the calls, which lets a test tell one player used again from a second one being
        // made.
        deps.playerFactory = [this]() -> std::unique_ptr<Player> {
            ++playersMade;
            auto made = std::make_unique<ServiceTrackedPlayer>(playerLog);
            made->applyCommands = true;
            return made;
        };
        if (sourceResolver)
            deps.resolver = std::move(sourceResolver);
        // Reads `lookedUp` at the time of the call, so a test may set or change the server after
        // the service was built. While it is null, the lookup finds no server, whatever id is
        // asked for.
        deps.clientLookup = [this](const QString &) -> std::shared_ptr<MediaServerClient> { return lookedUp; };
        makeService(std::move(deps));
        // The counter is not set back by make(), so tests compare it with a value noted earlier
        // rather than with a fixed number.
        QObject::connect(service.get(), &MusicPlaybackService::changed, [this] { ++notifications; });
        // Assigning the subscription replaces the one to an earlier service. The collected errors
        // stay, so a test that calls make() between cases has to clear them itself.
        errorSubscription = service->errors().listen([this](const std::exception_ptr &error) { errors << error; });
    }

    // Plays the ids as an album and lets the event loop run dry. The start track is made from its
    // id alone and need not be in the list; without a start id, no start track is passed.
    void playList(const QStringList &ids, std::optional<QString> start = std::nullopt)
    {
        std::optional<MediaItem> startTrack;
        if (start)
            startTrack = test::musicTrack(*start);
        runTask(service->playFromList(
                MusicPlayContext{.label = QStringLiteral("Blue Album"), .kind = MusicPlayContextKind::album},
                trackList(ids), false, startTrack));
        drainEvents();
    }

    // Gives a default string when there is no current track, so a table can state "nothing is
    // playing" as QString() and compare it like an id.
    QString currentId() const { return service->currentTrack() ? service->currentTrack()->id() : QString(); }

    // This and the members below belong to the derived fixture, so they would be destroyed before
    // the base's `service` if the destructor did not reset that first.
    PlaybackCoordinator coordinator;
    std::shared_ptr<MediaServerClient> lookedUp;
    QStringList playerLog;
    int notifications = 0;
    QList<std::exception_ptr> errors;
    // Kept as a member so the error listener stays registered for the whole test. Declared after
    // `errors`, it is destroyed before the list it fills.
    NotifierSubscription errorSubscription;
};

TEST_F(MusicPlaybackServiceTest, StartsAtTheStartTrackWhenItIsInTheList)
{
    struct Case
    {
        std::optional<QString> start;
        int cursor;
    };
    // "c" is the third of a, b, c and gives index 2. "x" is not in the list and no start was asked
    // for in the last case, so both begin at 0.
    const Case cases[] = {{QStringLiteral("c"), 2}, {QStringLiteral("x"), 0}, {std::nullopt, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start.value_or(QStringLiteral("none")).toStdString());
        playList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, c.start);
        EXPECT_EQ(service->currentIndex(), c.cursor);
        EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
        EXPECT_EQ(service->playContext()->kind, MusicPlayContextKind::album);
        EXPECT_EQ(opens().last(), currentId());
        // The player is told to play as it opens, unlike a queue made by adding tracks to an idle
        // service, which opens with the flag false.
        EXPECT_TRUE(player().openPlayFlags.last());
    }
    // One player serves the whole session.
    EXPECT_EQ(playersMade, 1);
    // The three cases run on the same service, so one open from each adds up to 3 on a single
    // player.
    EXPECT_EQ(player().opened.size(), 3);
}

TEST_F(MusicPlaybackServiceTest, AnEmptyListChangesNothingButSupersedesPendingRequests)
{
    // Two tokens are watched because they end for different reasons: this one when a newer play
    // request comes, the one below when the queue itself is replaced. An empty list must end only
    // the first.
    const LifeGuard::Token token = service->beginPlayIntent();
    const LifeGuard::Token queue = service->currentQueue();
    runTask(service->playFromList(MusicPlayContext{}, {}));
    drainEvents();
    EXPECT_EQ(service->status(), MusicPlaybackStatus::idle);
    EXPECT_TRUE(service->queue().isEmpty());
    EXPECT_TRUE(queue.alive()) << "the queue did not move";
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(playersMade, 0);
    // A fetch that took `token` is now stale.
    EXPECT_FALSE(token.alive());
}

TEST_F(MusicPlaybackServiceTest, FailuresSkipAheadAndTheThirdInARowStopsWithError)
{
    struct Case
    {
        const char *name;
        QStringList failing;
        std::optional<QString> start;
        int errorCount;
        MusicPlaybackStatus status;
        QString playing;
    };
    // With a, b and c failing, three errors are reported before the service gives up. Starting at
    // c leaves nothing to skip to, so one error is enough to end in the error status. If only a
    // fails, b plays and the error count stays at 1.
    const Case cases[] = {
            {"all three fail", {"a", "b", "c"}, std::nullopt, 3, MusicPlaybackStatus::error, QString()},
            {"the last track fails", {"c"}, QStringLiteral("c"), 1, MusicPlaybackStatus::error, QString()},
            {"a failure skips to a track that plays", {"a"}, std::nullopt, 1, MusicPlaybackStatus::playing, "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The resolver is replaced before make(), since the new service gets its dependencies
        // there. The failures are then added through the same shared pointer.
        resolver = std::make_shared<FakeMusicSourceResolver>();
        for (const QString &id : c.failing)
            resolver->failures.insert(id,
                                      std::make_exception_ptr(PlaybackException(
                                              QStringLiteral("gone"), PlaybackFailureReason::noPlayableSource)));
        make();
        // Errors of the previous case are still in the list; without this the count would start
        // above 0.
        errors.clear();
        playList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, c.start);
        // Waits for both the errors and the status, because they do not have to arrive in the same
        // turn of the event loop.
        test::spinUntil([&] { return errors.size() == c.errorCount && service->status() == c.status; });
        EXPECT_EQ(errors.size(), c.errorCount);
        EXPECT_EQ(service->status(), c.status);
        EXPECT_EQ(currentId(), c.playing);
        // Ending in error also gives up the queue and the player, as a stop does; only the status
        // tells the two apart.
        if (c.status == MusicPlaybackStatus::error) {
            EXPECT_TRUE(service->queue().isEmpty());
            EXPECT_EQ(service->player(), nullptr);
        }
    }
}

// Uses the real server resolver over a fake server that answers 404, so the skipping is tested
// with failures that come from a server call rather than from a scripted resolver.
TEST_F(MusicPlaybackServiceTest, ThreeTracksTheServerCannotServeEndInError)
{
    auto server = std::make_shared<FakeMediaServerClient>(QStringLiteral("srv"), MediaBackend::jellyfin);
    server->failures.insert(QStringLiteral("getPlaybackInitialization"),
                            std::make_exception_ptr(MediaServerHttpException(MediaServerHttpErrorType::unknown,
                                                                             QStringLiteral("Not Found"), 404)));
    // Declared before the database, so the directory is removed only after this function's own
    // hold on the database is gone.
    test::TempDataRoot root;
    auto database = std::make_shared<AppDatabase>(AppDatabase::resolveProductionDatabaseFile(root.paths()));
    // The lookup returns the same server for any id and reports it online, which leaves the
    // failing initialization call as the cause of the errors.
    make(std::make_shared<ServerMusicSourceResolver>(MusicSourceDependencies{
            .clients = PlaybackClientLookup{.client = [server](const QString &) { return server; },
                                            .isOnline = [](const QString &) { return true; }},
            .database = database}));
    playList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The error stream delivers on the next turn, so the last event may land
    // just after the status.
    test::spinUntil([&] { return errors.size() == 3 && service->status() == MusicPlaybackStatus::error; });

    EXPECT_EQ(errors.size(), 3);
    EXPECT_EQ(service->status(), MusicPlaybackStatus::error);
    EXPECT_TRUE(service->queue().isEmpty());
    EXPECT_FALSE(service->currentTrack());
    // One call per track: a failed track is skipped, not asked for again.
    EXPECT_EQ(server->calls.count(QStringLiteral("getPlaybackInitialization")), 3);
    // The service reaches the database through its resolver, so it is let go here, while the
    // temporary directory still exists.
    service.reset();
    drainEvents();
}

TEST_F(MusicPlaybackServiceTest, PlayerErrorsCountOnlyWhileASessionIsActive)
{
    playList({QStringLiteral("a"), QStringLiteral("b")});
    // An error while a plays is treated like a failed open: it is reported once and the queue
    // moves on to b.
    player().reportError(PlayerError{.message = QStringLiteral("decoder gave up")});
    test::spinUntil(
            [&] { return currentId() == QStringLiteral("b") && service->status() == MusicPlaybackStatus::playing; });
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(opens(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Parked after stop: a late error of the old player is not a failure.
    FakePlayer *old = &player();
    // Sent before stop() runs, and still not counted once the service is idle: the total stays at
    // the 1 from the decoder error.
    old->playerStreams.error.notify(PlayerError{.message = QStringLiteral("late")});
    runTask(service->stop());
    drainEvents();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(service->status(), MusicPlaybackStatus::idle);
}

TEST_F(MusicPlaybackServiceTest, PreviousRestartsTheTrackAfterThreeSecondsElseGoesBack)
{
    struct Case
    {
        const char *name;
        QString start;
        MusicRepeatMode repeat;
        PlayerDuration position;
        QString expected;
        bool seeksToZero;
    };
    // At 2500 ms into b, previous opens a; at 3500 ms it seeks b back to 0. The first track has
    // nothing before it, so with repeat off it restarts even at 1000 ms, while repeat all wraps
    // round from a to c.
    const Case cases[] = {
            {"2.5 s into the second", "b", MusicRepeatMode::off, 2500ms, "a", false},
            {"3.5 s into the second", "b", MusicRepeatMode::off, 3500ms, "b", true},
            {"first track, repeat off", "a", MusicRepeatMode::off, 1000ms, "a", true},
            {"first track, repeat all", "a", MusicRepeatMode::all, 1000ms, "c", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new service per case brings a new player, so `seekTargets` holds only what this case's
        // call to previous() caused.
        make();
        playList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, c.start);
        service->setRepeatMode(c.repeat);
        player().setPosition(c.position);
        // Noted after the queue has started, so the open of the start track is left out: going
        // back adds one, restarting adds none.
        const qsizetype opensBefore = player().opened.size();
        runTask(service->previous());
        drainEvents();
        EXPECT_EQ(currentId(), c.expected);
        EXPECT_EQ(player().seekTargets, c.seeksToZero ? QList<PlayerDuration>{0ms} : QList<PlayerDuration>{});
        EXPECT_EQ(player().opened.size(), opensBefore + (c.seeksToZero ? 0 : 1));
    }
}

TEST_F(MusicPlaybackServiceTest, NextOnTheLastTrackWrapsOnlyUnderRepeatAll)
{
    // The queue starts on c, its last track. Repeat one counts as having no next here: a next
    // asked for by hand stays on c, as with repeat off.
    const std::pair<MusicRepeatMode, QString> cases[] = {
            {MusicRepeatMode::off, "c"}, {MusicRepeatMode::all, "a"}, {MusicRepeatMode::one, "c"}};
    for (const auto &[repeat, expected] : cases) {
        SCOPED_TRACE(int(repeat));
        make();
        playList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("c"));
        service->setRepeatMode(repeat);
        runTask(service->next());
        drainEvents();
        EXPECT_EQ(currentId(), expected);
        // Staying on c means no second open, so the track is not merely reloaded; wrapping to a
        // adds one to the open of the start.
        EXPECT_EQ(player().opened.size(), expected == QStringLiteral("c") ? 1 : 2);
    }
}

TEST_F(MusicPlaybackServiceTest, ToggleWhileParkedAtTheEndRestartsTheTrackAsANewPlay)
{
    auto server = std::make_shared<FakeMediaServerClient>(QStringLiteral("srv"), MediaBackend::jellyfin);
    // The client the resolver hands out with a source is where the playback reports are recorded,
    // so it is set before the track is resolved.
    resolver->client = server;
    playList({QStringLiteral("a")});
    // Progress is reported once the player knows the length.
    player().setDuration(3000ms);
    player().reportPlaying(true);
    test::spinUntil([&] { return server->calls.contains(QStringLiteral("reportPlaybackStarted")); });
    ASSERT_EQ(server->calls.count(QStringLiteral("reportPlaybackStarted")), 1);

    // The only track ends: the queue parks, paused, with the track kept.
    player().reportPlaying(false);
    player().reportCompleted(true);
    drainEvents();
    clock.advance(400);
    test::spinUntil([&] { return server->calls.contains(QStringLiteral("reportPlaybackStopped")); });
    ASSERT_EQ(service->status(), MusicPlaybackStatus::paused);
    ASSERT_EQ(currentId(), QStringLiteral("a"));

    // Noted after parking, so only changes caused by the toggle can raise the count.
    const int before = notifications;
    runTask(service->togglePlayPause());
    // The second start report is what makes this a new play and not a mere resume.
    test::spinUntil([&] { return server->calls.count(QStringLiteral("reportPlaybackStarted")) == 2; });
    // The file that is already open is used again: one seek to 0 and, as checked below, still a
    // single open.
    EXPECT_EQ(player().seekTargets, QList<PlayerDuration>{0ms});
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
    EXPECT_GT(notifications, before);
    EXPECT_EQ(server->calls.count(QStringLiteral("reportPlaybackStarted")), 2);
    EXPECT_EQ(player().opened.size(), 1);
}

TEST_F(MusicPlaybackServiceTest, AVideoClaimStopsTheMusicAndDisposesThePlayer)
{
    playList({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(coordinator.hasMusicSession());
    // Taken before the claim to show that the claim ends the queue: work tied to this token is
    // stale afterwards, which an empty play request does not bring about.
    const LifeGuard::Token queue = service->currentQueue();

    runTask(coordinator.claimVideo());
    // Waits for the log's last entry, since the player may be let go only after claimVideo() has
    // finished.
    test::spinUntil([&] { return playerLog.contains(QStringLiteral("destroyed")); });

    EXPECT_EQ(service->status(), MusicPlaybackStatus::idle);
    EXPECT_TRUE(service->queue().isEmpty());
    EXPECT_FALSE(service->playContext());
    EXPECT_EQ(service->player(), nullptr);
    EXPECT_FALSE(queue.alive());
    // Compares the whole log, so the order counts: the player is stopped, then disposed, then
    // destroyed, with no step repeated.
    EXPECT_EQ(playerLog, (QStringList{"stop", "dispose", "destroyed"}));

    // The next queue makes a new player.
    playList({QStringLiteral("c")});
    EXPECT_EQ(playersMade, 2);
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
}

TEST_F(MusicPlaybackServiceTest, AnInstantMixOvertakenByALaterRequestIsDropped)
{
    auto server = std::make_shared<InstantMixServer>();
    server->mixes.insert(QStringLiteral("x"), trackList({QStringLiteral("x1"), QStringLiteral("x2")}));
    server->mixes.insert(QStringLiteral("y"), trackList({QStringLiteral("y1")}));
    server->hold(QStringLiteral("x"));
    lookedUp = server;

    // Two quick taps: the first mix arrives last and is dropped.
    auto first = service->playInstantMix(test::musicTrack(QStringLiteral("x")));
    // Runs to its end while the fetch for x still waits, so the queue is already y1 when x is
    // released.
    runTask(service->playInstantMix(test::musicTrack(QStringLiteral("y"))));
    server->release(QStringLiteral("x"));
    runTask(std::move(first));
    drainEvents();
    EXPECT_EQ(test::idsOf(service->queue()), QStringList{"y1"});
    EXPECT_EQ(service->playContext()->kind, MusicPlayContextKind::mix);
    // The label comes from the track the mix was asked for, y, not from the first track of the
    // mix, y1.
    EXPECT_EQ(service->playContext()->label, QStringLiteral("Track y"));

    // A queue started by hand wins over a mix still being fetched.
    server->hold(QStringLiteral("x"));
    auto late = service->playInstantMix(test::musicTrack(QStringLiteral("x")));
    playList({QStringLiteral("a")});
    server->release(QStringLiteral("x"));
    runTask(std::move(late));
    drainEvents();
    EXPECT_EQ(test::idsOf(service->queue()), QStringList{"a"});
    // Being overtaken is not a failure, so neither dropped mix puts anything on the error stream.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MusicPlaybackServiceTest, AnInstantMixWithoutAServerReportsItAndKeepsTheQueue)
{
    playList({QStringLiteral("a")});
    runTask(service->playInstantMix(test::musicTrack(QStringLiteral("x"))));
    drainEvents();
    ASSERT_EQ(errors.size(), 1);
    // An exception of another type is not caught here and leaves the test body, which GoogleTest
    // reports as a failure.
    try {
        std::rethrow_exception(errors.first());
    } catch (const PlaybackException &error) {
        EXPECT_EQ(error.reason(), PlaybackFailureReason::serverUnavailable);
        EXPECT_EQ(error.message(), QStringLiteral("No server is available for an instant mix"));
    }
    EXPECT_EQ(test::idsOf(service->queue()), QStringList{"a"});

    // An empty mix changes nothing either.
    auto server = std::make_shared<InstantMixServer>();
    // No new service is needed, since the lookup reads `lookedUp` on each call. This server has no
    // mix for x and answers with an empty list.
    lookedUp = server;
    runTask(service->playInstantMix(test::musicTrack(QStringLiteral("x"))));
    drainEvents();
    EXPECT_EQ(test::idsOf(service->queue()), QStringList{"a"});
    // Still the one error from the missing server: an empty mix is not reported as a failure.
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(MusicPlaybackServiceTest, AnOpenOvertakenByANewerOneChangesNothing)
{
    playList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    resolver->hold(QStringLiteral("b"));
    // Waits in the resolver for b while the jump to index 2 below overtakes it.
    auto slow = service->jumpTo(1);
    runTask(service->jumpTo(2));
    resolver->release(QStringLiteral("b"));
    runTask(std::move(slow));
    drainEvents();
    // b is missing, so its source was dropped once it was resolved and never reached the player.
    EXPECT_EQ(opens(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(service->currentIndex(), 2);
    EXPECT_EQ(currentId(), QStringLiteral("c"));
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
}

TEST_F(MusicPlaybackServiceTest, AfterDisposeNothingChangesAndNoOneIsNotified)
{
    playList({QStringLiteral("a"), QStringLiteral("b")});
    FakePlayer *old = &player();
    resolver->hold(QStringLiteral("b"));
    // The hold on b keeps this task pending, so dispose() below comes in the middle of loading.
    auto pending = service->next();
    drainEvents();
    ASSERT_EQ(service->status(), MusicPlaybackStatus::loading);

    // An error the player reports as the service goes reaches no one.
    old->playerStreams.error.notify(PlayerError{.message = QStringLiteral("late")});
    service->dispose();
    EXPECT_TRUE(service->isDisposed());
    EXPECT_FALSE(coordinator.hasMusicSession());
    // Noted after dispose(), so a notification sent by dispose() itself would not count; what must
    // stay silent is what follows.
    const int seen = notifications;
    resolver->release(QStringLiteral("b"));
    // The held open and the calls after it must still finish; a task that never completed would
    // hang here. They just have no effect: d, for example, makes no second player.
    runTask(std::move(pending));
    runTask(service->stop());
    runTask(service->next());
    runTask(service->addToEnd(trackList({QStringLiteral("c")})));
    runTask(service->playFromList(MusicPlayContext{}, trackList({QStringLiteral("d")})));
    service->setRepeatMode(MusicRepeatMode::all);
    service->toggleShuffle();
    // dispose() returns before the player is necessarily gone, so the test waits for the
    // destructor's entry.
    test::spinUntil([&] { return playerLog.contains(QStringLiteral("destroyed")); });

    EXPECT_EQ(notifications, seen);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(service->repeatMode(), MusicRepeatMode::off);
    EXPECT_EQ(playersMade, 1);
    // Disposed without being stopped first.
    EXPECT_EQ(playerLog, (QStringList{"dispose", "destroyed"}));
}

TEST_F(MusicPlaybackServiceTest, QueueEditsNotifyOnlyWhenTheyChangeSomething)
{
    playList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    int before = notifications;
    // Four requests that change nothing: the mode is off already, an entry moves onto itself,
    // index 0 is playing, and 7 is past the end of three tracks.
    service->setRepeatMode(MusicRepeatMode::off);
    service->reorder(1, 1);
    runTask(service->jumpTo(0));
    runTask(service->removeAt(7));
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(player().opened.size(), 1);

    service->setRepeatMode(MusicRepeatMode::all);
    EXPECT_EQ(notifications, before + 1);
    // Moves the entry at 2 to position 1: a, b, c becomes a, c, b. The current track at 0 is not
    // touched.
    service->reorder(2, 1);
    EXPECT_EQ(test::idsOf(service->queue()), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(notifications, before + 2);
}

TEST_F(MusicPlaybackServiceTest, RemovingTheCurrentEntryPlaysTheOneInItsPlaceOrStops)
{
    playList({QStringLiteral("a"), QStringLiteral("b")});
    // Removing a at index 0 lets b move into that index, and b is opened and played at once.
    runTask(service->removeAt(0));
    drainEvents();
    EXPECT_EQ(currentId(), QStringLiteral("b"));
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
    EXPECT_EQ(opens(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // b was the only entry left, so nothing can take its place and the service stops and lets the
    // player go.
    runTask(service->removeAt(0));
    test::spinUntil([&] { return playerLog.contains(QStringLiteral("destroyed")); });
    EXPECT_EQ(service->status(), MusicPlaybackStatus::idle);
    EXPECT_TRUE(service->queue().isEmpty());
    EXPECT_EQ(service->player(), nullptr);
}

TEST_F(MusicPlaybackServiceTest, AJumpReportsTheOldTrackStoppedAndOpensTheNewOne)
{
    auto server = std::make_shared<FakeMediaServerClient>(QStringLiteral("srv"), MediaBackend::jellyfin);
    resolver->client = server;
    playList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    player().setDuration(3000ms);
    player().reportPlaying(true);
    // The start must have been reported before the jump, so that there is a reported play for the
    // jump to end.
    test::spinUntil([&] { return server->calls.contains(QStringLiteral("reportPlaybackStarted")); });

    runTask(service->jumpTo(2));
    test::spinUntil([&] { return server->calls.contains(QStringLiteral("reportPlaybackStopped")); });
    EXPECT_EQ(server->calls.count(QStringLiteral("reportPlaybackStopped")), 1);
    EXPECT_EQ(currentId(), QStringLiteral("c"));
    EXPECT_EQ(opens(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(MusicPlaybackServiceTest, EnqueueingOnAnIdleServiceStartsAPausedQueue)
{
    runTask(service->addToEnd(trackList({QStringLiteral("a"), QStringLiteral("b")})));
    drainEvents();
    EXPECT_EQ(service->status(), MusicPlaybackStatus::paused);
    EXPECT_EQ(service->playContext(),
              (MusicPlayContext{.label = QStringLiteral("Track a"), .kind = MusicPlayContextKind::tracks}));
    // The first track is opened but not started, so a play command only has to resume it.
    EXPECT_EQ(player().openPlayFlags, QList<bool>{false});

    // With a queue, the tracks go after the current one.
    runTask(service->addNext(trackList({QStringLiteral("n")})));
    // a is current at index 0, so n goes in at 1 and b moves to 2; the open file is left alone.
    EXPECT_EQ(test::idsOf(service->queue()), (QStringList{"a", "n", "b"}));
    EXPECT_EQ(player().opened.size(), 1);
}

TEST_F(MusicPlaybackServiceTest, PlayingEdgesMoveTheStatusOnlyDuringPlayback)
{
    playList({QStringLiteral("a")});
    player().reportPlaying(false);
    drainEvents();
    EXPECT_EQ(service->status(), MusicPlaybackStatus::paused);
    player().reportPlaying(true);
    drainEvents();
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);

    // While the next track loads, the player's edges do not count.
    resolver->hold(QStringLiteral("a"));
    // The held resolver keeps this new queue loading, although its track has the same id as the
    // one that was playing.
    auto reopen = service->playFromList(MusicPlayContext{}, trackList({QStringLiteral("a")}));
    // During playback this edge would move the status to paused, as above; here it has to stay at
    // loading.
    player().reportPlaying(false);
    drainEvents();
    EXPECT_EQ(service->status(), MusicPlaybackStatus::loading);
    resolver->release(QStringLiteral("a"));
    runTask(std::move(reopen));
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
}

} // namespace
} // namespace zorvan
