/*
 * Runs the IPTV controller and the tracker of programmes on air against a fake engine, and checks
 * what they publish and what they ask for. A controller test usually seeds the fake's preferences,
 * playlists or failures, calls warmUp(), waits for loaded() and then reads the controller or
 * counts the fake's requests. Answers come through the event loop: spinUntil waits for something
 * that must happen, while drainEvents gives something unwanted the chance to happen before it is
 * ruled out. Tests that depend on time put a manual clock in place before they create the object
 * under test.
 */
#include "app/iptv/store/database/iptv_db.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/now_playing.h"
#include "app/utils/clock.h"

#include "app/iptv/store/engine/iptv_service.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_iptv_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::drainEvents;
using test::failureOf;
using test::FakeIptvService;
using test::runTask;
using test::spinUntil;

Playlist playlistWith(const QString &id)
{
    Playlist playlist;
    playlist.id = id;
    playlist.name = id.toUpper();
    return playlist;
}

// A controller and the engine it will be given, new for each case so that no preference or request
// count carries over. The destructor's body runs before the members are destroyed, which is why
// pending events are drained there.
struct ControllerOverFake
{
    // The fake's answers still on their way end while it is there.
    ~ControllerOverFake() { drainEvents(); }

    // Comes before the controller, whose initializer copies this pointer into its start function.
    std::shared_ptr<FakeIptvService> fake = std::make_shared<FakeIptvService>();
    IptvController controller{IptvFeature{true},
                              [service = fake]() -> QCoro::Task<std::shared_ptr<IptvService>> { co_return service; }};
};

// The rule under test: a stored "server" stands even without playlists, a stored id stands while
// its playlist is listed, and otherwise the first playlist is taken, or nothing when there is
// none. So "gone" with p1 and p2 gives p1, and "gone" with an empty list gives no source.
TEST(IptvControllerTest, SelectedSourceFollowsTheStoredChoiceAndThePlaylists)
{
    struct Case
    {
        // Without a value the preference is not written at all, as on a first start.
        std::optional<QString> stored;
        QStringList playlists;
        std::optional<QString> selected;
    };
    const Case cases[] = {
            {QStringLiteral("server"), {}, QStringLiteral("server")},
            {QStringLiteral("p2"), {QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("p2")},
            {QStringLiteral("gone"), {QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("p1")},
            {QStringLiteral("gone"), {}, std::nullopt},
            {std::nullopt, {QStringLiteral("p3")}, QStringLiteral("p3")},
    };
    for (const Case &c : cases) {
        ControllerOverFake setup;
        if (c.stored)
            setup.fake->prefs.insert(QStringLiteral("selected_source"), *c.stored);
        for (const QString &id : c.playlists)
            setup.fake->playlistList.append(playlistWith(id));
        setup.controller.warmUp();
        ASSERT_TRUE(spinUntil([&] { return setup.controller.loaded(); }));
        EXPECT_EQ(setup.controller.selectedSource(), c.selected)
                << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        const std::optional<Playlist> playlist = setup.controller.selectedPlaylist();
        // The server is a source but not a playlist, so selectedPlaylist() is empty for it, just
        // as it is when nothing is selected.
        EXPECT_EQ(playlist ? std::optional<QString>(playlist->id) : std::nullopt,
                  c.selected == QStringLiteral("server") ? std::nullopt : c.selected);
    }
}

// The store leaves a note when it set its file aside: the controller holds
// it until the screens take it to say it, and taking it drops the note so
// the next start says nothing. A note it cannot read is dropped unsaid.
TEST(IptvControllerTest, AFileSetAsideIsHeldUntilSaidOnce)
{
    using Reason = IptvController::KeptAside::Reason;
    struct Case
    {
        // A note is a reason and a file name joined by a colon: "newer:iptv.db.bad-17" is read as
        // Reason::newer and "iptv.db.bad-17". "no reason" has no colon and counts as unreadable.
        std::optional<QString> note;
        std::optional<Reason> reason;
        QString fileName;
    };
    const Case cases[] = {
            {QStringLiteral("newer:iptv.db.bad-17"), Reason::newer, QStringLiteral("iptv.db.bad-17")},
            {QStringLiteral("damaged:iptv.db.bad-18"), Reason::damaged, QStringLiteral("iptv.db.bad-18")},
            {QStringLiteral("salvaged:iptv.db.bad-19"), Reason::salvaged, QStringLiteral("iptv.db.bad-19")},
            {QStringLiteral("secrets:secrets.json.bad-20"), Reason::secrets, QStringLiteral("secrets.json.bad-20")},
            {QStringLiteral("no reason"), std::nullopt, {}},
            {std::nullopt, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note.value_or(QStringLiteral("<none>")).toStdString());
        ControllerOverFake setup;
        if (c.note)
            setup.fake->prefs.insert(IptvDb::keptAsidePreference(), *c.note);
        // Attached before warmUp(), so a signal sent during loading is counted.
        QSignalSpy changed(&setup.controller, &IptvController::keptAsideChanged);
        setup.controller.warmUp();
        ASSERT_TRUE(spinUntil([&] { return setup.controller.loaded(); }));
        // Gives a second signal time to arrive, so that the count below means exactly one.
        drainEvents();
        EXPECT_EQ(changed.count(), c.reason ? 1 : 0);
        const std::optional<IptvController::KeptAside> taken = setup.controller.takeKeptAside();
        ASSERT_EQ(taken.has_value(), c.reason.has_value());
        if (taken) {
            EXPECT_EQ(taken->reason, *c.reason);
            EXPECT_EQ(taken->fileName, c.fileName);
        }
        // Taking empties the controller at once, so a second screen asking gets nothing.
        EXPECT_FALSE(setup.controller.takeKeptAside());
        // The preference is removed through the engine, which takes a turn of the event loop,
        // hence the wait. The unreadable note has to disappear as well, although nothing was
        // handed out for it.
        EXPECT_TRUE(spinUntil([&] { return !setup.fake->prefs.contains(IptvDb::keptAsidePreference()); }));
    }
}

TEST(IptvControllerTest, OffItStartsNoEngineAndSaysWhy)
{
    // Set from inside the start function, so it tells whether the engine was ever asked for, by
    // warmUp() or by service().
    bool started = false;
    IptvController controller(IptvFeature{false}, [&]() -> QCoro::Task<std::shared_ptr<IptvService>> {
        started = true;
        co_return std::make_shared<FakeIptvService>();
    });
    controller.warmUp();
    // With the feature off, service() does not wait for an engine that will not come: it fails
    // with a text that can be shown to the user.
    const std::exception_ptr error = failureOf(controller.service());
    ASSERT_TRUE(error);
    EXPECT_EQ(errorText(error).contains(QStringLiteral("IPTV is not enabled on this platform")), true);
    EXPECT_FALSE(started);
}

TEST(IptvControllerTest, ChoosingWhileTheEngineFailedShowsTheChoiceThenFails)
{
    IptvController controller(IptvFeature{true}, []() -> QCoro::Task<std::shared_ptr<IptvService>> {
        throw IptvFailure(QStringLiteral("no database"));
        // Never reached, but the co_return makes the lambda a coroutine. The exception is then
        // kept in the returned task and appears where the task is awaited, not at the call.
        co_return std::shared_ptr<IptvService>();
    });
    QSignalSpy loaded(&controller, &IptvController::loadedChanged);
    controller.warmUp();
    // A failed start counts as loaded too. Otherwise whatever waits for loaded() would wait
    // forever.
    ASSERT_TRUE(spinUntil([&] { return controller.loaded(); }));
    EXPECT_EQ(loaded.count(), 1);

    QSignalSpy selection(&controller, &IptvController::selectionChanged);
    // The choice is applied and signalled first and stored second. Storing needs the engine and
    // fails, but the selection is not rolled back, as the checks below show.
    const std::exception_ptr error = failureOf(controller.selectSource(QStringLiteral("server")));
    ASSERT_TRUE(error);
    EXPECT_EQ(errorText(error).contains(QStringLiteral("no database")), true);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(controller.selectedSource(), QStringLiteral("server"));
    // Failed stays failed: the engine is not started again.
    EXPECT_TRUE(failureOf(controller.service()));
}

TEST(IptvControllerTest, ResumingAsksForStalePlaylistsOnlyOnceTheEngineWasAskedFor)
{
    ControllerOverFake setup;
    // The engine has not been asked for yet, so neither resuming nor a direct refreshStale() may
    // start it or reach it.
    setup.controller.didChangeAppLifecycleState(AppLifecycleState::resumed);
    runTask(setup.controller.refreshStale());
    drainEvents();
    EXPECT_EQ(setup.fake->count(QStringLiteral("refreshStale")), 0);

    setup.controller.warmUp();
    ASSERT_TRUE(spinUntil([&] { return setup.controller.loaded(); }));
    // Loading brings a first refresh of its own, so the later counts start from 1.
    ASSERT_TRUE(spinUntil([&] { return setup.fake->count(QStringLiteral("refreshStale")) == 1; }));
    // Other states are no reason to refresh.
    setup.controller.didChangeAppLifecycleState(AppLifecycleState::paused);
    // The total of 2 leaves room for one request only, which belongs to resuming and not to the
    // pause before it.
    setup.controller.didChangeAppLifecycleState(AppLifecycleState::resumed);
    ASSERT_TRUE(spinUntil([&] { return setup.fake->count(QStringLiteral("refreshStale")) == 2; }));
    // A failing refresh reaches nobody.
    setup.fake->fail(QStringLiteral("refreshStale"), QStringLiteral("offline"));
    runTask(setup.controller.refreshStale());
    // The request did go out, making three, and its failure ended inside the controller: runTask
    // came back without an exception.
    EXPECT_EQ(setup.fake->count(QStringLiteral("refreshStale")), 3);
}

TEST(IptvControllerTest, AFailingPlaylistListIsAskedForAgainEveryFiveSeconds)
{
    ManualClock clock;
    // In place before the controller is made, so that its retry timer runs on the manual clock.
    const ScopedClock scoped(clock);
    ControllerOverFake setup;
    setup.fake->fail(QStringLiteral("playlists"), QStringLiteral("broken"));
    setup.controller.warmUp();
    ASSERT_TRUE(spinUntil([&] { return setup.controller.loaded(); }));
    EXPECT_EQ(setup.fake->count(QStringLiteral("playlists")), 1);
    // One millisecond short of the five seconds. The single millisecond added afterwards brings
    // the retry, which pins the delay from both sides.
    clock.advance(4'999);
    drainEvents();
    EXPECT_EQ(setup.fake->count(QStringLiteral("playlists")), 1);
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return setup.fake->count(QStringLiteral("playlists")) == 2; }));
    // The next try is set once this one has failed.
    drainEvents();
    clock.advance(5'000);
    ASSERT_TRUE(spinUntil([&] { return setup.fake->count(QStringLiteral("playlists")) == 3; }));
    drainEvents();

    // Once it answers, the list shows and no more tries follow.
    setup.fake->succeed(QStringLiteral("playlists"));
    // Set before the clock moves, so the fourth request is the first one to succeed and finds this
    // playlist.
    setup.fake->playlistList = {playlistWith(QStringLiteral("p1"))};
    clock.advance(5'000);
    ASSERT_TRUE(spinUntil([&] { return setup.controller.playlistCount() == 1; }));
    // Long enough for four more tries at five seconds each. The count staying at 4 shows that the
    // timer was not set again after the success.
    clock.advance(20'000);
    drainEvents();
    EXPECT_EQ(setup.fake->count(QStringLiteral("playlists")), 4);
}

TEST(IptvControllerTest, DisposingClosesTheEngineAndSilencesTheController)
{
    ControllerOverFake setup;
    setup.controller.warmUp();
    ASSERT_TRUE(spinUntil([&] { return setup.controller.loaded(); }));
    // Attached after loading, so that only changes following dispose() can be counted.
    QSignalSpy playlists(&setup.controller, &IptvController::playlistsChanged);
    setup.controller.dispose();
    ASSERT_TRUE(spinUntil([&] { return setup.fake->isClosed(); }));
    // The fake can still announce a change after it was closed. The disposed controller must not
    // pass it on.
    setup.fake->setPlaylists({playlistWith(QStringLiteral("late"))});
    drainEvents();
    EXPECT_EQ(playlists.count(), 0);
}

Channel channelOf(const QString &playlistId, const QString &id)
{
    Channel channel;
    channel.playlistId = playlistId;
    channel.id = id;
    channel.name = id;
    return channel;
}

// Start and end are points in time in milliseconds, on the same scale as the clock's nowMs().
Programme programmeOf(const QString &playlistId, const QString &channelId, qint64 start, qint64 end,
                      const QString &title)
{
    Programme programme;
    programme.playlistId = playlistId;
    programme.channelId = channelId;
    programme.startMs = start;
    programme.endMs = end;
    programme.title = title;
    return programme;
}

TEST(NowPlayingTest, OnlyTheProgrammeSpanningNowIsOnAir)
{
    ManualClock clock(1'000'000);
    const ScopedClock scoped(clock);
    // With now at 1'000'000, "ends" covers 999'900 to 1'000'000 and is already over, while
    // "starts" covers 1'000'000 to 1'000'100 and has just begun.
    const qint64 now = clock.nowMs();
    auto fake = std::make_shared<FakeIptvService>();
    // The fake answers the overlap query; the tracker keeps start <= now < end.
    fake->programmeList = {
            programmeOf(QStringLiteral("p"), QStringLiteral("ends"), now - 100, now, QStringLiteral("x")),
            programmeOf(QStringLiteral("p"), QStringLiteral("starts"), now, now + 100, QStringLiteral("s")),
            programmeOf(QStringLiteral("q"), QStringLiteral("other"), now - 1, now + 1, QStringLiteral("o"))};
    NowPlaying tracker;
    // Handed over as a plain pointer while the test keeps the owner. The fake is declared before
    // the tracker and so is destroyed after it.
    tracker.setService(fake.get());
    QSignalSpy changed(&tracker, &NowPlaying::changed);
    const QList<Channel> channels{channelOf(QStringLiteral("p"), QStringLiteral("ends")),
                                  channelOf(QStringLiteral("p"), QStringLiteral("starts")),
                                  channelOf(QStringLiteral("q"), QStringLiteral("other"))};
    tracker.track(channels);
    // The three channels span two playlists, yet the load is announced once, when it is complete.
    ASSERT_TRUE(spinUntil([&] { return changed.count() == 1; }));
    EXPECT_FALSE(tracker.now(channels[0]));
    ASSERT_TRUE(tracker.now(channels[1]));
    EXPECT_EQ(tracker.now(channels[1])->title, QStringLiteral("s"));
    ASSERT_TRUE(tracker.now(channels[2]));
    // One request per playlist, in first-seen order.
    EXPECT_EQ(fake->count(QStringLiteral("programmes")), 2);
    // Once its end has come, a kept programme is no longer on air.
    clock.setWallMs(now + 100);
    EXPECT_FALSE(tracker.now(channels[1]));
}

TEST(NowPlayingTest, OnlyTheLatestLoadIsAppliedAndAFailingPlaylistIsSkipped)
{
    ManualClock clock(1'000'000);
    const ScopedClock scoped(clock);
    const qint64 now = clock.nowMs();
    auto fake = std::make_shared<FakeIptvService>();
    fake->programmeList = {
            programmeOf(QStringLiteral("p"), QStringLiteral("a"), now - 10, now + 10, QStringLiteral("A")),
            programmeOf(QStringLiteral("p"), QStringLiteral("b"), now - 10, now + 10, QStringLiteral("B"))};
    NowPlaying tracker;
    tracker.setService(fake.get());
    QSignalSpy changed(&tracker, &NowPlaying::changed);
    const Channel a = channelOf(QStringLiteral("p"), QStringLiteral("a"));
    const Channel b = channelOf(QStringLiteral("p"), QStringLiteral("b"));
    // Followed at once by a second track(), before the event loop could deliver any answer. The
    // first load is outdated by then, and its result has to be dropped.
    tracker.track({a});
    tracker.track({b});
    ASSERT_TRUE(spinUntil([&] { return changed.count() >= 1; }));
    drainEvents();
    // The fake has a programme for `a` as well, so a single signal and no entry for `a` show that
    // the first answer was not applied.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(tracker.now(a));
    EXPECT_TRUE(tracker.now(b));

    // A failing request leaves that playlist without a programme this time.
    fake->fail(QStringLiteral("programmes"), QStringLiteral("busy"));
    // Nobody calls track() here: a minute on the clock is enough for the tracker to load again by
    // itself. It signals the change even though the request fails.
    clock.advance(60'000);
    ASSERT_TRUE(spinUntil([&] { return changed.count() == 2; }));
    EXPECT_FALSE(tracker.now(b));

    // After dispose a load in flight applies nothing and the timer is gone.
    fake->succeed(QStringLiteral("programmes"));
    tracker.track({a});
    // Called while the request from track() is still open, so both that answer and the repeating
    // timer have to be stopped.
    tracker.dispose();
    clock.advance(120'000);
    drainEvents();
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
} // namespace zorvan
