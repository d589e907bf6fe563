/*
 * Drives the seek bar with synthetic keys, drags and a clock moved by hand, and reads the outcome
 * from the calls the fake service recorded. Key presses build up a pending target that is shown at
 * once but sent later as a single seek: on release, after 800 ms without a key, or when the focus
 * goes. A drag replaces that target and seeks where it ends. Both are tied to a track key, so a
 * seek meant for one track is dropped once another one plays.
 */
#include "app/music/widgets/now_playing_seek_bar.h"

#include "tests/app/focus/synthetic_key.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/support/event_loop.h"

#include "app/utils/clock.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;
using test::syntheticKey;

namespace {

// The server is "s", so the global key of "t2" reads "s:t2", the form written out by hand in the
// position test.
MediaItem seekBarTrack(const char *id)
{
    return MediaItem::create(
            MediaBackend::plex, QString::fromLatin1(id), MediaKind::track,
            {.title = QStringLiteral("Song %1").arg(QLatin1String(id)), .serverId = QStringLiteral("s")});
}

class NowPlayingSeekBarTest : public ::testing::Test
{
protected:
    NowPlayingSeekBarTest()
    {
        service.track = seekBarTrack("t1");
        service.durationValue = 4min;
        service.positionValue = 1min;
        bar.setService(&service);
        // The bar's key has to match the track the service is playing, or its seeks are dropped.
        bar.setTrackKey(service.track->globalKey());
    }

    // These three helpers also check that the key was handled. Keys the bar should pass on are
    // sent through handleKey directly.
    void press(int key) { EXPECT_EQ(bar.handleKey(syntheticKey(key)), KeyResult::handled); }
    void repeat(int key) { EXPECT_EQ(bar.handleKey(syntheticKey(key, KeyEventKind::repeat)), KeyResult::handled); }
    void release(int key) { EXPECT_EQ(bar.handleKey(syntheticKey(key, KeyEventKind::up)), KeyResult::handled); }

    ManualClock clock;
    // Declared ahead of the bar, so manual time is in place before the bar is built and until it
    // is gone.
    ScopedClock scoped{clock};
    test::FakeMusicPlaybackService service;
    NowPlayingSeekBarState bar;
};

TEST_F(NowPlayingSeekBarTest, OneRightPressShowsTheTargetAtOnceAndSeeksOnceOnRelease)
{
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("1:00"));
    EXPECT_EQ(bar.lengthText(), QStringLiteral("4:00"));
    press(Qt::Key_Right);
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("1:10"));
    EXPECT_TRUE(service.calls.isEmpty());
    release(Qt::Key_Right);
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("seek(70000)")});
    // Well past the 800 ms pause, to show that the release left no delayed seek behind.
    clock.advance(5000);
    EXPECT_EQ(service.calls.size(), 1) << "the release committed the only seek";
}

TEST_F(NowPlayingSeekBarTest, HeldStepsGrowWithTheRepeatsAndStopAtTheLength)
{
    service.positionValue = 0ms;
    // Long enough that 40 repeats stay clear of the end.
    service.durationValue = 10h;
    // The repeat number (1-based) and the step it adds.
    const std::vector<std::pair<int, PlayerDuration>> steps{{1, 15s},  {5, 15s},  {6, 30s},   {15, 30s},
                                                            {16, 60s}, {30, 60s}, {31, 100s}, {40, 100s}};
    press(Qt::Key_Right);
    PlayerDuration expected = 10s;
    ASSERT_EQ(bar.pendingTarget(), expected);
    // The steps add up to 10 + 5 * 15 + 10 * 30 + 15 * 60 + 10 * 100 = 2285 s after the last
    // repeat.
    for (int n = 1; n <= 40; ++n) {
        repeat(Qt::Key_Right);
        const PlayerDuration before = expected;
        expected += nowPlayingSeekStep(true, n);
        EXPECT_EQ(bar.pendingTarget(), expected) << "repeat " << n;
        // The expected sum is built with nowPlayingSeekStep itself, so this table is what ties the
        // steps to fixed numbers on both sides of each change.
        for (const auto &[number, step] : steps)
            if (number == n)
                EXPECT_EQ(expected - before, step) << "repeat " << n;
    }
    EXPECT_TRUE(service.calls.isEmpty()) << "nothing is committed while the key is held";

    // On a 4:00 track the target never passes the length.
    service.durationValue = 4min;
    // The target stands at 2285 s, already beyond the new length of 240 s, and is brought back to
    // it by further repeats.
    for (int n = 0; n < 10; ++n)
        repeat(Qt::Key_Right);
    EXPECT_EQ(bar.pendingTarget(), 4min);
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("4:00"));
    release(Qt::Key_Right);
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("seek(240000)")});
}

TEST_F(NowPlayingSeekBarTest, LeftClampsAtZeroAndAChangeOfDirectionStartsAgainAtTenSeconds)
{
    service.positionValue = 4s;
    // 4 s less 10 s would be negative; the target stops at 0, and the release still sends that
    // seek.
    press(Qt::Key_Left);
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("0:00"));
    release(Qt::Key_Left);
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("seek(0)")});

    service.calls.clear();
    service.positionValue = 1min;
    // A target can remain the base for the next press after it was sent. Changing the key away and
    // back clears it, so the next press starts from the service's 1:00.
    bar.setTrackKey(QString()); // a fresh bar over the same track
    bar.setTrackKey(service.track->globalKey());
    press(Qt::Key_Right);
    for (int n = 0; n < 6; ++n)
        repeat(Qt::Key_Right); // 10 + 5 * 15 + 30
    EXPECT_EQ(bar.pendingTarget(), 60s + 115s);
    // Left while Right is still held: 10 s, then 15 s again.
    press(Qt::Key_Left);
    // The turn starts the count over: 175 - 10 = 165, and the first repeat after it takes 15,
    // which gives 150.
    EXPECT_EQ(bar.pendingTarget(), 165s);
    repeat(Qt::Key_Left);
    EXPECT_EQ(bar.pendingTarget(), 150s);
}

TEST_F(NowPlayingSeekBarTest, APauseCommitsAfter800msAndLosingFocusCommitsAtOnce)
{
    // The bar must hold the focus first, so that taking it away below is a change.
    bar.focusChanged(true);
    press(Qt::Key_Right);
    clock.advance(799);
    EXPECT_TRUE(service.calls.isEmpty());
    clock.advance(1);
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("seek(70000)")});

    service.calls.clear();
    // The service was asked for 70000, and the bar still holds that target: 70 s + 10 s gives the
    // 80000 below.
    press(Qt::Key_Right); // from the pending 1:10
    bar.focusChanged(false);
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("seek(80000)")});
    EXPECT_FALSE(bar.focused());
}

TEST_F(NowPlayingSeekBarTest, ADragDropsThePendingKeySeekAndSeeksToWhereItEnds)
{
    press(Qt::Key_Right);
    bar.dragStarted(30000);
    EXPECT_FALSE(bar.pendingTarget().has_value());
    EXPECT_TRUE(bar.dragging());
    // The slider keeps the fraction of a millisecond, while the seek is sent in whole ones, as
    // 45000.
    bar.dragMoved(45000.4);
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("0:45"));
    EXPECT_DOUBLE_EQ(bar.sliderValue(), 45000.4);
    bar.dragEnded(45000.4);
    EXPECT_FALSE(bar.dragging());
    // Longer than the pause that would have sent the key target of 70000, so the drag must have
    // cancelled it.
    clock.advance(2000);
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("seek(45000)")});
}

TEST_F(NowPlayingSeekBarTest, APendingOrDraggedSeekNeverReachesAnotherTrack)
{
    // The service moved on before the bar heard of it: the commit is dropped.
    press(Qt::Key_Right);
    service.setState(MusicPlaybackStatus::playing, seekBarTrack("t2"));
    clock.advance(1000);
    // The bar still has the key of "t1" while "t2" plays, so a drag ended in this state is dropped
    // just like the key seek.
    bar.dragStarted(1000);
    bar.dragEnded(2000);
    EXPECT_TRUE(service.calls.isEmpty());

    // The bar follows the new track: what was pending is cancelled.
    bar.setTrackKey(service.track->globalKey());
    press(Qt::Key_Right);
    service.setState(MusicPlaybackStatus::playing, seekBarTrack("t3"));
    bar.setTrackKey(service.track->globalKey());
    EXPECT_FALSE(bar.pendingTarget().has_value());
    clock.advance(1000);
    // The late release is still handled, but there is nothing left to send.
    release(Qt::Key_Right);
    EXPECT_TRUE(service.calls.isEmpty());
}

TEST_F(NowPlayingSeekBarTest, PositionEventsMoveTheShownTimeUntilTheTrackChanges)
{
    service.emitPosition(95s);
    // Position events arrive through the event loop and have to be delivered before the bar is
    // read.
    test::drainEvents();
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("1:35"));
    EXPECT_DOUBLE_EQ(bar.sliderValue(), 95000);
    // The service's own position counts again for a new track until its first event.
    service.positionValue = 2s;
    // The key change alone makes the bar forget the 95 s of the last event; the service's track
    // stays as it was.
    bar.setTrackKey(QStringLiteral("s:t2"));
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("0:02"));
}

TEST_F(NowPlayingSeekBarTest, AnUnknownLengthLeavesTheBarInert)
{
    service.durationValue.reset();
    EXPECT_FALSE(bar.sliderEnabled());
    // The slider's range runs to 1 and not 0, so it is not empty while the length is unknown.
    EXPECT_DOUBLE_EQ(bar.sliderTo(), 1);
    EXPECT_DOUBLE_EQ(bar.sliderValue(), 0);
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("0:00"));
    EXPECT_EQ(bar.lengthText(), QStringLiteral("0:00"));
    // The helper expects the key to be handled even now: the bar consumes it without building a
    // target.
    press(Qt::Key_Right);
    EXPECT_FALSE(bar.pendingTarget().has_value());
    bar.dragStarted(1000);
    EXPECT_FALSE(bar.dragging());
    release(Qt::Key_Right);
    EXPECT_TRUE(service.calls.isEmpty());
}

TEST_F(NowPlayingSeekBarTest, UpDownAndBackGoToTheScreen)
{
    int ups = 0;
    int downs = 0;
    QObject::connect(&bar, &NowPlayingSeekBarState::upRequested, [&] { ++ups; });
    QObject::connect(&bar, &NowPlayingSeekBarState::downRequested, [&] { ++downs; });
    press(Qt::Key_Up);
    EXPECT_EQ(ups, 0) << "without an Up action the key is only consumed";
    bar.setHasUpAction(true);
    press(Qt::Key_Up);
    press(Qt::Key_Down);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(downs, 1);
    // Back is passed on both when pressed and when released, so the screen sees the whole key
    // stroke. Up acts on the press, and its release is passed on.
    EXPECT_EQ(bar.handleKey(syntheticKey(Qt::Key_Escape)), KeyResult::ignored);
    EXPECT_EQ(bar.handleKey(syntheticKey(Qt::Key_Escape, KeyEventKind::up)), KeyResult::ignored);
    EXPECT_EQ(bar.handleKey(syntheticKey(Qt::Key_Up, KeyEventKind::up)), KeyResult::ignored);
    EXPECT_EQ(bar.handleKey(syntheticKey(Qt::Key_Return)), KeyResult::ignored);
}

} // namespace
