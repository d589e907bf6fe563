/*
 * Drives a real VideoVolumeController against a player that holds back each volume write until the
 * test lets it succeed or fail. A test changes the volume, then alternates player.answer() with
 * next(), so it can look at the values between two steps. Three records are compared: `shown` from
 * the change signal, `player.writes` from the player and stored() from the settings. The settings
 * are opened before a controller exists, and the controller is disposed before leftover writes are
 * answered; SetUp and TearDown keep that order.
 */
#include "app/services/playback/video_volume_controller.h"

#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/fake_player.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <deque>
#include <memory>

using namespace zorvan;

namespace {

// A player whose volume writes wait until the test answers them, in order.
class AnsweredVolumePlayer : public test::FakePlayer
{
public:
    // Holds the volumes asked for, failed ones included, since a write is recorded before its
    // answer is known.
    std::vector<double> writes;
    std::deque<Promise<void>> pending;

    QCoro::Task<> setVolume(double volume) override
    {
        writes.push_back(volume);
        Promise<void> answer;
        // The future is taken before the promise moves into the queue; after the move the local
        // promise can no longer give one.
        const SharedFuture<void> done = answer.future();
        pending.push_back(std::move(answer));
        // The caller stays suspended here until answer() completes the promise. A failure set
        // there is rethrown from this line into the caller.
        co_await done;
    }
    void answer(std::exception_ptr failure = nullptr)
    {
        // A write must be waiting. The assertion only leaves this function, so the calling test
        // goes on after a failure.
        ASSERT_FALSE(pending.empty());
        // The promise leaves the queue before it is completed. A next write that follows from the
        // completion then finds only writes still unanswered in `pending`, which next() and
        // answerAll() rely on.
        Promise<void> next = std::move(pending.front());
        pending.pop_front();
        if (failure)
            next.setException(failure);
        else
            next.setValue();
    }
};

class VideoVolumeControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::runTask(prefs.settings());
        // Log messages of an earlier test would otherwise satisfy the check for the warning in the
        // failure test.
        MemoryLogOutput::clearLogs();
    }
    void TearDown() override
    {
        // Disposing comes first so that answering the leftovers below starts no further writes or
        // setting writes.
        if (controller)
            controller->dispose();
        // Tests may end with a write still open. Completing its promise lets the suspended
        // coroutine run to its end while the player still exists.
        while (!player.pending.empty())
            player.answer();
        settle();
        // The flush happens while the temporary data root is still there, as members are destroyed
        // only after TearDown.
        if (const auto store = prefs.openedStore())
            test::runTask(store->flush());
    }

    VideoVolumeController &make(double initialVolume)
    {
        controller = std::make_unique<VideoVolumeController>(player, prefs, initialVolume);
        // The connection is made after construction, so `shown` holds only later changes and not
        // the start value.
        QObject::connect(controller.get(), &VideoVolumeController::valueChanged,
                         [this] { shown.push_back(controller->value()); });
        return *controller;
    }
    void store(const DoublePref &pref, double value) { test::runTask(settings().write(pref, value)); }
    void store(const IntPref &pref, qint64 value) { test::runTask(settings().write(pref, value)); }
    SettingsService &settings() { return prefs.settingsInstance(); }
    double stored() { return settings().read(SettingsService::volume); }
    // Answers each write as it comes until the writer is idle (its setting
    // writes included).
    void answerAll()
    {
        for (;;) {
            // The wait ends on either condition. When no write is pending afterwards, the writer
            // must be idle, which is what ends the loop.
            ASSERT_TRUE(test::spinUntil([&] { return !player.pending.empty() || !controller->isWriting(); }));
            if (player.pending.empty())
                return;
            player.answer();
        }
    }
    // Waits until the writer took its next step: a new write or idle.
    void next()
    {
        // Returns at once if a write is already waiting, so the current one has to be answered
        // before this call can show the step after it.
        ASSERT_TRUE(test::spinUntil([&] { return !player.pending.empty() || !controller->isWriting(); }));
    }
    static void settle()
    {
        // A fixed number of rounds serves the checks that nothing more happens, where there is no
        // condition to wait for.
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }

    // The order of these members matters: prefs takes its paths from root, and the controller is
    // built on player and prefs, so it has to be destroyed before them.
    test::TempDataRoot root;
    PreferenceServices prefs{root.paths()};
    AnsweredVolumePlayer player;
    std::unique_ptr<VideoVolumeController> controller;
    std::vector<double> shown;
};

} // namespace

TEST_F(VideoVolumeControllerTest, ABurstWhileAWriteIsInFlightWritesItsLastAndStoresOnlyTheCommit)
{
    store(SettingsService::volume, 65);
    VideoVolumeController &volume = make(65);
    volume.preview(10);
    settle();
    ASSERT_EQ(player.writes, std::vector<double>{10});
    volume.preview(20);
    // While 10 is in flight only one request waits, and a newer one takes its place: 20 gives way
    // to 30, and 30 to the committed 40.
    volume.preview(30);
    volume.commit(40);
    EXPECT_EQ(shown, (std::vector<double>{10, 20, 30, 40})) << "each value is shown at once";
    EXPECT_TRUE(volume.isWriting());
    player.answer();
    next();
    EXPECT_EQ(player.writes, (std::vector<double>{10, 40}));
    EXPECT_EQ(stored(), 65) << "nothing is stored before the player took the committed volume";
    // Accepting 40 lets the controller store it. It stays busy until that is done, so once next()
    // sees it idle the setting can be read.
    player.answer();
    next();
    EXPECT_EQ(stored(), 40);
    EXPECT_FALSE(volume.isWriting());
    EXPECT_TRUE(volume.whenIdle().isReady());

    // A preview alone applies without storing.
    volume.preview(50);
    answerAll();
    EXPECT_EQ(player.writes.back(), 50);
    EXPECT_EQ(stored(), 40);
}

TEST_F(VideoVolumeControllerTest, ARequestLikeTheOneInFlightIsDroppedOneThatAlsoStoresIsNot)
{
    VideoVolumeController &volume = make(80);
    volume.commit(30);
    volume.commit(30); // the same transition, nothing waiting: dropped
    answerAll();
    EXPECT_EQ(player.writes, std::vector<double>{30});
    EXPECT_EQ(stored(), 30);

    volume.preview(70);
    // Dropping this request would lose the store, because the preview in flight does not store. It
    // runs as a second write, hence 70 twice in the list.
    volume.commit(70); // same volume, but this one is to be stored
    answerAll();
    EXPECT_EQ(player.writes, (std::vector<double>{30, 70, 70}));
    EXPECT_EQ(stored(), 70);
}

TEST_F(VideoVolumeControllerTest, MuteKeepsTheVolumeItLeavesAndUnmuteRestoresIt)
{
    VideoVolumeController &volume = make(70);
    // Muting sends 0 to the player but stores 70, so the volume to restore survives the mute.
    volume.toggleMute();
    EXPECT_EQ(volume.value(), 0);
    answerAll();
    EXPECT_EQ(player.writes, std::vector<double>{0});
    EXPECT_EQ(stored(), 70) << "muting stores the volume it leaves";
    volume.toggleMute();
    EXPECT_EQ(volume.value(), 70);
    answerAll();
    EXPECT_EQ(player.writes, (std::vector<double>{0, 70}));
    EXPECT_EQ(stored(), 70);

    // Stepped down to 0, the preferred volume is 0: unmuting restores 100.
    volume.adjust(-100);
    answerAll();
    EXPECT_EQ(stored(), 0);
    volume.toggleMute();
    EXPECT_EQ(volume.value(), 100);
    answerAll();
    EXPECT_EQ(stored(), 100);
}

TEST_F(VideoVolumeControllerTest, ValuesAreClampedToTheMaximumVolumeReadAtTheTime)
{
    store(SettingsService::maxVolume, 150);
    VideoVolumeController &volume = make(400);
    EXPECT_EQ(volume.value(), 150) << "the start volume is clamped";
    volume.commit(180);
    answerAll();
    // 180 was cut to 150 before, and 150 + 5 is cut to 150 again. The step down below gives 150 -
    // 200 = -50, which becomes 0.
    volume.adjust(5);
    answerAll();
    EXPECT_EQ(volume.value(), 150);
    EXPECT_EQ(stored(), 150);
    volume.adjust(-200);
    answerAll();
    EXPECT_EQ(volume.value(), 0);

    // Not finite: ignored everywhere.
    const std::size_t writes = player.writes.size();
    volume.preview(std::nan(""));
    volume.commit(std::numeric_limits<double>::infinity());
    volume.adjust(std::nan(""));
    player.streams().volume.notify(std::nan(""));
    settle();
    EXPECT_EQ(volume.value(), 0);
    EXPECT_EQ(player.writes.size(), writes);

    // With a lower maximum the next request clamps to it.
    store(SettingsService::maxVolume, 100);
    // 140 was allowed under the old maximum of 150 and becomes 100 now. The write is left open
    // here and answered in TearDown.
    volume.commit(140);
    EXPECT_EQ(volume.value(), 100);
}

TEST_F(VideoVolumeControllerTest, ThePlayersOwnReportsAreFollowedOnlyWhileNoWriteRuns)
{
    store(SettingsService::volume, 90);
    VideoVolumeController &volume = make(90);
    player.streams().volume.notify(55);
    settle();
    EXPECT_EQ(volume.value(), 55);
    EXPECT_EQ(stored(), 90) << "a reported volume is not stored";

    volume.commit(30);
    // The write of 30 is still unanswered, so this report must not replace the value the user has
    // just chosen.
    player.streams().volume.notify(20);
    settle();
    EXPECT_EQ(volume.value(), 30) << "an echo during the write is ignored";
    answerAll();
    EXPECT_EQ(volume.value(), 30);

    // A reported volume is the one in force: a failed write falls back to it.
    player.streams().volume.notify(45);
    settle();
    volume.preview(80);
    next();
    player.answer(std::make_exception_ptr(std::runtime_error("refused")));
    next();
    EXPECT_EQ(volume.value(), 45);
}

TEST_F(VideoVolumeControllerTest, AFailedWriteRollsBackTheShownAndThePreferredVolume)
{
    VideoVolumeController &volume = make(50);
    volume.commit(30);
    answerAll();
    ASSERT_EQ(stored(), 30);
    // A preview is applied but not stored, so the two levels now differ: the player is at 0 and
    // the preferred volume is 30. The failure below has to restore each to its own value.
    volume.preview(0);
    answerAll();

    volume.commit(90);
    next();
    player.answer(std::make_exception_ptr(std::runtime_error("refused")));
    next();
    EXPECT_EQ(volume.value(), 0) << "back to the volume the player took last";
    EXPECT_EQ(stored(), 30);
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("Video volume apply failed")));
    volume.toggleMute(); // the preferred volume is the stored 30 again, not 90
    EXPECT_EQ(volume.value(), 30);
    answerAll();

    // A failure overtaken by a newer request changes nothing; the newer one runs.
    volume.commit(60);
    next();
    // 75 waits behind 60. When 60 fails, rolling back would overwrite the newer choice, so the
    // shown value stays 75 and its write follows.
    volume.commit(75);
    player.answer(std::make_exception_ptr(std::runtime_error("refused")));
    next();
    EXPECT_EQ(volume.value(), 75);
    answerAll();
    EXPECT_EQ(player.writes.back(), 75);
    EXPECT_EQ(stored(), 75);
}

TEST_F(VideoVolumeControllerTest, AfterDisposeNothingActs)
{
    VideoVolumeController &volume = make(40);
    volume.commit(60);
    next();
    // The signal is taken before dispose() so the test can see a waiter that already exists being
    // released.
    const SharedFuture<void> idle = volume.whenIdle();
    EXPECT_FALSE(idle.isReady());
    volume.dispose();
    EXPECT_TRUE(idle.isReady()) << "dispose completes the idle signal";
    player.answer(); // the write in flight finishes, nothing follows it
    settle();
    // 100 is what the setting reads as when nothing was written; this test stores no volume of its
    // own.
    EXPECT_EQ(stored(), 100) << "the setting write after it never happens";

    volume.preview(10);
    volume.commit(20);
    volume.adjust(5);
    volume.toggleMute();
    player.streams().volume.notify(33);
    settle();
    // The value stays at the last one shown before dispose(), neither rolled back nor moved by the
    // calls and the report above.
    EXPECT_EQ(volume.value(), 60);
    EXPECT_EQ(player.writes, std::vector<double>{60});
    volume.dispose(); // twice: nothing
}
