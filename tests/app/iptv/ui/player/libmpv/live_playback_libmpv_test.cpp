// The live playback controller driving the mpv live backend over real libmpv
// (the runner's player plug-in in-process, outputs off) on a loopback MPEG-TS
// channel that goes down and comes back. The controller's timers run on a
// manual clock: a test moves it on by exactly the delay it checks, or along
// with real time where libmpv has to play.

#include "app/iptv/core/playback/live_buffer.h"
#include "app/iptv/core/playback/live_playback_controller.h"
#include "app/iptv/ui/player/mpv_live_backend.h"
#include "app/mpv/player_native.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "runner/runner_log.h"
#include "tests/app/iptv/ui/player/libmpv/command_tap_player.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_live_stream_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::runTask;
using test::spinUntil;

// The limits only stop a broken run from hanging.
constexpr int kFirstFrameLimitMs = 60'000;
constexpr int kPlayerLimitMs = 30'000;

// One channel of a loopback provider, played by a controller over real libmpv.
struct LivePlaybackLibmpvTest : public ::testing::Test
{
    ManualClock clock;
    ScopedClock scoped{clock};
    test::FakeLiveStreamServer server;
    QString address;
    QList<ChannelKey> recents;
    std::unique_ptr<runner::test::PlayerHarness> harness;
    PlayerChannelOwners owners;
    std::unique_ptr<PlayerNative> native;
    std::unique_ptr<test::CommandTapPlayer> player;
    std::unique_ptr<MpvLiveBackend> backend;
    std::unique_ptr<LivePlaybackController> controller;

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        address = server.url().toString();
        MemoryLogOutput::clearLogs();
        mirror().setEnabled(QtDebugMsg, true);

        runner::PlayerPluginOptions options = runner::test::PlayerHarness::nullOutputs();
        options.overrides.push_back({"config", "no"});
        harness = std::make_unique<runner::test::PlayerHarness>(options);
        native = createVideoPlayer({.messenger = harness->messengers.app(), .owners = &owners});
        player = std::make_unique<test::CommandTapPlayer>(*native);
        backend = std::make_unique<MpvLiveBackend>(*player);
        controller = std::make_unique<LivePlaybackController>(
                [this](ChannelKey key) { return streamUrl(std::move(key)); },
                [this](ChannelKey key) { return recordRecent(std::move(key)); });
    }
    void TearDown() override
    {
        controller->dispose();
        runTask(backend->dispose());
        runTask(native->dispose());
        // Answers still on their way to the player land before it goes.
        spinUntil([] { return false; }, 1'000);
        server.stop();
        mirror().setEnabled(QtDebugMsg, false);
        LogRedactionManager::clearTrackedValues();
    }

    static QLoggingCategory &mirror() { return const_cast<QLoggingCategory &>(runner::lcRunnerMpvMirror()); }

    QCoro::Task<ChannelStream> streamUrl(ChannelKey key)
    {
        EXPECT_EQ(key.channelId, QStringLiteral("1"));
        co_return ChannelStream{address, {}};
    }
    QCoro::Task<void> recordRecent(ChannelKey key)
    {
        recents.append(key);
        co_return;
    }

    static Channel channel()
    {
        Channel c;
        c.playlistId = QStringLiteral("p1");
        c.id = QStringLiteral("1");
        c.name = QStringLiteral("Test card");
        return c;
    }
    std::pair<LiveStatus, int> status() const { return {controller->status(), controller->attempt()}; }
    // Spins until the controller shows `wanted`, the clock standing still.
    bool reaches(LiveStatus wanted, int attempt = 0, int limitMs = kPlayerLimitMs)
    {
        return spinUntil([&] { return status() == std::make_pair(wanted, attempt); }, limitMs);
    }
    // The stream opens on the player (after the set-up it waits for) until `count` were made.
    bool opensReach(int count)
    {
        return spinUntil([&] { return player->opened.size() >= count; }, 5'000) && player->opened.size() == count;
    }
    // Moves the clock on by `ms` and runs what that started.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        test::drainEvents();
    }
    // Lets real time pass for libmpv, and the same time on the controller's
    // clock, until `done` holds.
    template <typename Done>
    bool playUntil(Done done, int limitMs)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 moved = 0;
        while (!done() && elapsed.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const qint64 now = elapsed.elapsed();
            clock.advance(now - moved);
            moved = now;
        }
        return done();
    }
    void playFor(int ms)
    {
        playUntil([] { return false; }, ms);
    }
};

TEST_F(LivePlaybackLibmpvTest, PlaysRewindsReconnectsAndGivesUp)
{
    runTask(backend->prepare());
    // The options in their order, the budget a bounded third of the free memory.
    QStringList names;
    for (const QString &set : player->propertiesSet)
        names.append(set.section(u' ', 0, 0));
    EXPECT_EQ(names,
              (QStringList{"cache", "demuxer-max-bytes", "demuxer-max-back-bytes", "demuxer-donate-buffer",
                           "cache-secs", "sub-create-cc-track", "sub-ass-override", "sub-border-style",
                           "sub-back-color", "sub-visibility"}));
    const qint64 budget = player->propertiesSet.value(1).section(u' ', 1).toLongLong();
    EXPECT_GE(budget, LiveBuffer::kMinimumBytes);
    EXPECT_LE(budget, LiveBuffer::kMaximumBytes);
    // libmpv says what it opens at this level: the address must still not show.
    runTask(player->setLogLevel(QStringLiteral("v")));

    controller->attach(backend.get());
    controller->play(channel());
    ASSERT_TRUE(reaches(LiveStatus::playing, 0, kFirstFrameLimitMs)) << controller->state().toString().toStdString();
    EXPECT_EQ(player->opened, QStringList{address});

    // Reported as recent after ten seconds of playback, once.
    advance(LivePlaybackController::kRecentAfterMs - 1);
    EXPECT_TRUE(recents.isEmpty());
    advance(1);
    EXPECT_EQ(recents, (QList<ChannelKey>{{QStringLiteral("p1"), QStringLiteral("1")}}));

    const QStringList badges{"FHD", "25 FPS", "5.1"};
    EXPECT_TRUE(playUntil([&] { return controller->badges() == badges; }, kPlayerLimitMs))
            << controller->badges().join(u", ").toStdString();

    // Paused for five seconds with more than ten held, then ten back.
    ASSERT_TRUE(playUntil([&] { return controller->timeshiftWindow() > 11; }, 90'000));
    EXPECT_TRUE(controller->live());
    controller->setPaused(true);
    EXPECT_TRUE(controller->paused());
    playFor(5'000);
    EXPECT_NEAR(controller->behindLive(), 5, 1.5);
    // After the options of libavformat's own requests the set-up and the load gave.
    const qsizetype commandsBefore = player->commands.size();
    ASSERT_TRUE(controller->skip(-10));
    EXPECT_EQ(player->commands.mid(commandsBefore), QStringList{"seek -10.0 relative+exact"});
    EXPECT_NEAR(controller->behindLive(), 15, 1.5);
    controller->goLive();
    EXPECT_TRUE(controller->live());
    EXPECT_EQ(player->commands.size(), commandsBefore + 2);
    EXPECT_TRUE(player->commands.last().endsWith(u" absolute+exact")) << player->commands.last().toStdString();
    playFor(1'000);
    EXPECT_EQ(controller->status(), LiveStatus::playing);

    // The provider goes down for good: attempts 1, 2 and 3, then the message.
    // The clock moves with real time here, so that an open libmpv never
    // answers runs into its 20 s limit as it would in use.
    QStringList seen;
    const QMetaObject::Connection watching =
            QObject::connect(controller.get(), &LivePlaybackController::stateChanged, [&] {
                seen.append(toString(controller->status()) + u' ' + QString::number(controller->attempt()));
            });
    server.stop();
    EXPECT_TRUE(playUntil([&] { return controller->status() == LiveStatus::failed; }, 180'000))
            << controller->state().toString().toStdString();
    EXPECT_EQ(seen,
              (QStringList{"LiveStatus.reconnecting 1", "LiveStatus.reconnecting 2", "LiveStatus.reconnecting 3",
                           "LiveStatus.failed 0"}));
    QObject::disconnect(watching);
    ASSERT_TRUE(reaches(LiveStatus::failed)) << controller->state().toString().toStdString();
    EXPECT_EQ(controller->errorText(),
              QStringLiteral("This channel isn't playing right now. Check your connection, or try another channel."));

    // Tried again, then down once more and back before the second retry:
    // the reconnect 2 s later plays at attempt 0.
    ASSERT_TRUE(server.start());
    controller->retry();
    ASSERT_TRUE(reaches(LiveStatus::playing, 0, kFirstFrameLimitMs)) << controller->state().toString().toStdString();
    playFor(3'000);
    const int opened = player->opened.size();
    server.stop();
    ASSERT_TRUE(reaches(LiveStatus::reconnecting, 1)) << controller->state().toString().toStdString();
    EXPECT_TRUE(controller->badges().isEmpty());
    ASSERT_TRUE(server.start());
    advance(1'999);
    EXPECT_EQ(player->opened.size(), opened);
    advance(1);
    EXPECT_TRUE(opensReach(opened + 1));
    ASSERT_TRUE(reaches(LiveStatus::playing, 0, kFirstFrameLimitMs)) << controller->state().toString().toStdString();

    EXPECT_EQ(recents.size(), 1);

    // The address, account included, reached neither the log nor libmpv's mirror of it.
    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const LogEntry &e) { return e.message.startsWith(u"MPV ["); }))
            << "the mirror wrote nothing";
    for (const LogEntry &entry : logs) {
        for (const QString &text : {entry.message, entry.error.value_or(QString())})
            EXPECT_FALSE(text.contains(u"u/pw")) << text.toStdString();
    }
}

} // namespace
} // namespace zorvan
