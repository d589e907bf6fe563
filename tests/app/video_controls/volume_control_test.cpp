/*
 * Checks how volume changes reach the player and the settings, and how the volume control turns
 * keys into such changes. The player holds its writes until the test answers them, so the state
 * between a request, the player's answer and the stored setting can be looked at. The controller's
 * value runs ahead of the player and falls back when a write fails. The key tests build on the
 * same fixture and add the control with a recording host.
 */
#include "app/services/playback/video_volume_controller.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/widgets/volume_control.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/video_controls/video_controls_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zorvan;
using test::keyEvent;

namespace {

// A player whose volume writes wait until the test answers them.
class HeldVolumePlayer : public test::FakePlayer
{
public:
    std::vector<double> writes;
    // One promise per unanswered write, oldest in front; writes keeps the volumes of answered ones
    // too.
    std::deque<Promise<void>> pending;

    QCoro::Task<> setVolume(double volume) override
    {
        writes.push_back(volume);
        Promise<void> answer;
        SharedFuture<void> done = answer.future();
        pending.push_back(std::move(answer));
        co_await done;
        // Reached when the answer is a success. A failure is thrown out of the co_await and leaves
        // the old volume in place.
        playerState.volume = volume;
    }
    void answer(std::exception_ptr failure = nullptr)
    {
        // A write must be pending, as front() of an empty deque is undefined. The promise leaves
        // the queue before it is answered, so whatever the answer sets off finds the queue without
        // it.
        Promise<void> next = std::move(pending.front());
        pending.pop_front();
        if (failure)
            next.setException(failure);
        else
            next.setValue();
    }
};

class VideoVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override { test::runTask(prefs.settings()); }
    void TearDown() override
    {
        // Disposal comes first, then the held writes are answered, so that no setVolume coroutine
        // is left suspended when the members are destroyed.
        volume.dispose();
        while (!player.pending.empty())
            player.answer();
        settle();
        // Lets the writes nobody waited for land while the store's folder is still there.
        if (const auto store = prefs.openedStore())
            test::runTask(store->flush());
    }

    double stored() { return prefs.settingsInstance().read(SettingsService::volume); }
    void settle()
    {
        // One answer can set off a chain of events, hence several passes. This does not wait for
        // time to pass; where a write must be over altogether, the tests spin until isWriting() is
        // false.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The root comes first and is destroyed last, as the preferences use its paths. The controller
    // is given the player and the preferences and so stands below both.
    test::TempDataRoot root;
    PreferenceServices prefs{root.paths()};
    HeldVolumePlayer player;
    VideoVolumeController volume{player, prefs, 80};
};

} // namespace

TEST_F(VideoVolumeTest, WritesGoOneAtATimeTheNewestWaitingAndStoreAfterThePlayerTookThem)
{
    const double before = stored();
    // 60 goes out first; 50 waits and is replaced by 40, which the commit then marks for storing.
    // value() shows 40 before the player has answered anything.
    volume.preview(60);
    volume.preview(50);
    volume.preview(40);
    volume.commit(40);
    EXPECT_EQ(volume.value(), 40);
    settle();
    EXPECT_EQ(player.writes, std::vector<double>({60})) << "one write in flight";
    player.answer();
    settle();
    EXPECT_EQ(player.writes, std::vector<double>({60, 40})) << "50 was overtaken while waiting";
    EXPECT_EQ(stored(), before) << "nothing stored before the player took the committed volume";
    player.answer();
    settle();
    EXPECT_EQ(stored(), 40);

    // A commit of the volume in flight (a preview) waits for it and is then applied and stored.
    ASSERT_TRUE(test::spinUntil([&] { return !volume.isWriting(); }));
    volume.preview(70);
    volume.commit(70);
    settle();
    // This third write is the preview, the fourth below is the commit: an equal volume in flight
    // does not make the commit redundant.
    EXPECT_EQ(player.writes.size(), 3u);
    player.answer();
    ASSERT_TRUE(test::spinUntil([&] { return player.writes.size() == 4u; }));
    player.answer();
    ASSERT_TRUE(test::spinUntil([&] { return !volume.isWriting(); }));
    EXPECT_EQ(stored(), 70);
}

TEST_F(VideoVolumeTest, AFailedWriteBringsBackTheLastVolumeThePlayerTook)
{
    volume.commit(30);
    settle();
    player.answer();
    ASSERT_TRUE(test::spinUntil([&] { return !volume.isWriting(); })); // the setting write included
    volume.commit(90);
    settle();
    player.answer(std::make_exception_ptr(std::runtime_error("gone")));
    settle();
    EXPECT_EQ(volume.value(), 30);
    EXPECT_EQ(stored(), 30);
    bool logged = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        logged = logged || entry.message.contains(QStringLiteral("Video volume apply failed"));
    EXPECT_TRUE(logged);
}

TEST_F(VideoVolumeTest, MuteStoresTheVolumeItLeavesAndReportsFollowOnlyBetweenWrites)
{
    // The controller starts at 80, so muting asks the player for 0 and keeps 80 for the setting
    // and for the way back.
    volume.toggleMute();
    EXPECT_EQ(volume.value(), 0);
    settle();
    player.answer();
    ASSERT_TRUE(test::spinUntil([&] { return !volume.isWriting(); }));
    EXPECT_EQ(stored(), 80) << "the preferred volume, not 0";
    volume.toggleMute();
    EXPECT_EQ(volume.value(), 80);

    // A report of 20 that comes while 80 is on its way to the player leaves the value alone; the
    // same report after the write changes it.
    player.streams().volume.notify(20);
    settle();
    EXPECT_EQ(volume.value(), 80) << "a write is under way";
    player.answer();
    ASSERT_TRUE(test::spinUntil([&] { return !volume.isWriting(); }));
    player.streams().volume.notify(20);
    settle();
    EXPECT_EQ(volume.value(), 20);

    // Requests after disposal are ignored, so the value stays at the last report.
    volume.dispose();
    volume.commit(55);
    volume.toggleMute();
    EXPECT_EQ(volume.value(), 20);
}

TEST(VolumeControlTest, HundredMarkStandsAtTheHundredPercentPoint)
{
    EXPECT_FALSE(volumeHundredMarkX(100));
    // Both results fit 100 * 100 / scale - 1: 50 - 1 = 49 and 33.33 - 1 = 32.33. A scale that ends
    // at 100 gets no mark.
    EXPECT_EQ(*volumeHundredMarkX(200), 49);
    EXPECT_NEAR(*volumeHundredMarkX(300), 32.33, 0.01);
}

class VolumeControlKeysTest : public VideoVolumeTest
{
protected:
    void SetUp() override
    {
        VideoVolumeTest::SetUp();
        control.setController(&volume);
        control.setHostKeyHandler([this](const AppKeyEvent &event) {
            hostKeys << event.logicalKey;
            return KeyResult::handled;
        });
        control.setOnUserActivity([this] { ++activity; });
    }
    // Lets every write land at once.
    void answerAll()
    {
        // An answer can release the next waiting write, so the queue is looked at again after the
        // events have run.
        settle();
        while (!player.pending.empty()) {
            player.answer();
            settle();
        }
    }
    KeyResult key(int logicalKey, KeyEventKind kind = KeyEventKind::down)
    {
        return control.handleKey(keyEvent(logicalKey, kind, KeyDevice::dpad));
    }

    // Declared in the derived class, so it is destroyed before the controller it points to.
    VolumeControlState control;
    QList<int> hostKeys;
    int activity = 0;
};

TEST_F(VolumeControlKeysTest, AdjustModeStepsByFiveWithinTheScale)
{
    // Outside the mode arrows are the host's and select is left to the wrapper.
    EXPECT_EQ(key(Qt::Key_Right), KeyResult::handled);
    EXPECT_EQ(hostKeys, QList<int>({Qt::Key_Right}));
    EXPECT_EQ(key(Qt::Key_Right, KeyEventKind::up), KeyResult::ignored);

    control.enterAdjustMode();
    // 98 + 5 = 103 is cut to 100, and the second press stays there.
    volume.commit(98);
    answerAll();
    struct Step
    {
        int key;
        double volume;
    };
    for (const Step &s : {Step{Qt::Key_Right, 100}, Step{Qt::Key_Right, 100}}) {
        EXPECT_EQ(key(s.key), KeyResult::handled);
        answerAll();
        EXPECT_EQ(volume.value(), s.volume);
    }
    // 3 - 5 falls below the scale and ends at 0, which counts as muted. A held key's repeat steps
    // like a press.
    volume.commit(3);
    answerAll();
    EXPECT_EQ(key(Qt::Key_Left, KeyEventKind::repeat), KeyResult::handled);
    answerAll();
    EXPECT_TRUE(control.muted());
    EXPECT_EQ(key(Qt::Key_M), KeyResult::handled) << "other keys are swallowed";
    EXPECT_GE(activity, 4);
    EXPECT_EQ(hostKeys.size(), 1);
}

TEST_F(VolumeControlKeysTest, LeavingTheAdjustMode)
{
    enum class Way { up, select, back, focusLoss };
    for (const Way way : {Way::up, Way::select, Way::back, Way::focusLoss}) {
        SCOPED_TRACE(int(way));
        hostKeys.clear();
        control.enterAdjustMode();
        switch (way) {
        case Way::up: // moves on in the same press
            key(Qt::Key_Up);
            break;
        case Way::select:
            key(Qt::Key_Return);
            break;
        case Way::back: // on its key-up
            key(Qt::Key_Escape);
            EXPECT_TRUE(control.adjustMode()) << "not on the key-down";
            key(Qt::Key_Escape, KeyEventKind::up);
            break;
        case Way::focusLoss:
            control.focusChanged(false);
            break;
        }
        EXPECT_FALSE(control.adjustMode());
        // Up is passed on to the host by the press that ends the mode; the other ways send the
        // host nothing.
        EXPECT_EQ(hostKeys.size(), way == Way::up ? 1 : 0);
    }
    const double before = volume.value();
    key(Qt::Key_Right);
    answerAll();
    EXPECT_EQ(volume.value(), before) << "after the mode, Right is navigation";
}
