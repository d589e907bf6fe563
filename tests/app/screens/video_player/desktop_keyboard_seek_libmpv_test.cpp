// The desktop controls' held-arrow seek on the timeline over real libmpv
// (outputs off): a ten-minute clip with three chapters, opened paused.

#include "app/mpv/player_native.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/desktop_video_controls.h"
#include "tests/app/video_controls/video_controls_fixture.h"
#include "tests/runner/player/player_harness.h"

namespace zorvan {
namespace {

using namespace std::chrono_literals;
using runner::test::PlayerHarness;
using test::keyEvent;
using test::runTask;

const QString kLongClip = QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/long_10min.mkv");

using runner::test::readingTestMedia;

class DesktopKeyboardSeekLibmpvTest : public ::testing::Test
{
protected:
    // Runs the asynchronous disposal to its end while the harness and the owners still exist,
    // since members are destroyed after this body.
    ~DesktopKeyboardSeekLibmpvTest() override { runTask(player->dispose()); }

    PlayerHarness harness{readingTestMedia()};
    PlayerChannelOwners owners;
    // Declared last because it is built from the harness's messenger and a pointer to the owners,
    // so both must exist first and go last. The allowed folder has to contain the clip that is
    // opened.
    std::unique_ptr<PlayerNative> player =
            createVideoPlayer({.messenger = harness.messengers.app(),
                               .owners = &owners,
                               .uriPolicy = {.allowedFolders = {QStringLiteral(ZORVAN_TEST_MEDIA_DIR)}}});
};

TEST_F(DesktopKeyboardSeekLibmpvTest, HeldRightSeeksOnceAtKeyUp)
{
    runTask(player->open({.uri = kLongClip}, {.play = false}));
    // Waits until the length of the ten-minute clip is known, so that the timeline has its real
    // range before a key arrives.
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return player->state().duration > 590s; }, 15000));

    // Set while the key-up is being handled: the commit must happen inside it.
    bool handlingKeyUp = false;
    std::vector<PlayerDuration> seeks;
    std::vector<bool> seekDuringKeyUp;
    DesktopVideoControlsState controls;
    controls.setInputs(DesktopVideoControlsInputs{
            .player = player.get(),
            .seekTimeSmall = 10,
            .onTimelineSeekEnd =
                    [&](PlayerDuration target) {
                        seeks.push_back(target);
                        seekDuringKeyUp.push_back(handlingKeyUp);
                        runDetached(player->seek(target), QStringLiteral("Seek failed"));
                    },
    });

    // One key-down and twelve repeats, 50 ms apart, make a burst of about 600 ms.
    controls.handleTimelineKey(keyEvent(Qt::Key_Right, KeyEventKind::down));
    for (int i = 0; i < 12; ++i) {
        QTest::qWait(50);
        controls.handleTimelineKey(keyEvent(Qt::Key_Right, KeyEventKind::repeat));
    }
    EXPECT_TRUE(seeks.empty()) << "no seek while the key is held";
    handlingKeyUp = true;
    controls.handleTimelineKey(keyEvent(Qt::Key_Right, KeyEventKind::up));
    handlingKeyUp = false;
    ASSERT_EQ(seeks.size(), 1u);
    // Thirteen equal steps of 10 s would end at 130 s, so this target also shows that held repeats
    // move further than seekTimeSmall.
    EXPECT_EQ(seeks.front(), 295s);
    EXPECT_TRUE(seekDuringKeyUp.front()) << "committed at the key-up itself";

    // The position counts milliseconds. Playback is paused, so it stays at the target once the
    // seek lands.
    EXPECT_TRUE(PlayerHarness::waitFor(
            [&] { return std::abs(double(player->state().position.count()) / 1000.0 - 295.0) <= 0.5; }, 10000))
            << player->state().position.count();
    // Leaves time for a delayed second commit to show up.
    QTest::qWait(1000);
    EXPECT_EQ(seeks.size(), 1u) << "the burst committed once";
}

} // namespace
} // namespace zorvan
