/*
 * Checks the queue sheet's list and its header against a fake service. The service's queue and
 * index become rows in an item model, keyed by track and occurrence, and taps, removals and drags
 * go back to the service as positions. When the current track changes, the list scrolls to it on
 * the next frame, unless the user has moved away. Frames and scrolling are under the tests'
 * control, so offsets can be compared as exact numbers.
 */
#include "app/focus/frame_scheduler.h"
#include "app/music/widgets/queue_sheet.h"
#include "app/music/widgets/track_row.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/app/music/widgets/music_widgets_support.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The ids are "0", "1" and so on, so separate calls yield the same tracks at the same places, and
// tracks(40)[29] is the one at 29 in another tracks(40).
QList<MediaItem> tracks(int count)
{
    QList<MediaItem> list;
    for (int i = 0; i < count; ++i)
        list.append(test::widgetTrack(QString::number(i)));
    return list;
}

// A scroll position the test moves by hand; animations land at once.
struct FakeScroll : ReorderScrollController
{
    bool hasPosition() const override { return true; }
    double offset() const override { return position; }
    double viewportHeight() const override { return 400; }
    double maxScrollExtent() const override { return extent; }
    void animateTo(double target, int durationMs) override
    {
        // The target and the duration are noted before the jump, so a test can check both and then
        // go on from the new position.
        animations.push_back({target, durationMs});
        position = target;
    }
    double position = 0;
    // Far more than the queues here need, so clamping plays no part until a test lowers it.
    double extent = 100000;
    std::vector<std::pair<double, int>> animations;
};

class QueueListTest : public ::testing::Test
{
protected:
    QueueListTest()
    {
        list.setFrameScheduler(&frames);
        list.setScrollController(&scroll);
        list.setTvMode(false);
        // Watches the row model through all its changes and aborts at the first signal or index
        // that breaks the rules of Qt's item models. Resets, inserts and removals therefore get
        // checked in tests that never mention them.
        tester = std::make_unique<QAbstractItemModelTester>(list.rows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    ManualFrameScheduler frames;
    FakeScroll scroll;
    test::FakeMusicPlaybackService service;
    QueueListState list;
    // Comes after the list, so that it is destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(QueueListTest, ItOpensWithTheCurrentRowAtTheTop)
{
    service.setState(MusicPlaybackStatus::playing, tracks(40)[29], tracks(40), 29);
    list.setService(&service);
    // Rows are 58 high, so row 29 starts at 29 * 58 = 1682.
    EXPECT_EQ(list.initialOffset(), 1682);
    // Later changes of the cursor do not move the opening offset.
    service.setState(MusicPlaybackStatus::playing, tracks(40)[30], tracks(40), 30);
    EXPECT_EQ(list.initialOffset(), 1682);
}

TEST_F(QueueListTest, TheListFollowsTheCurrentTrackUnlessTheUserScrolledAway)
{
    service.setState(MusicPlaybackStatus::playing, tracks(10)[2], tracks(10), 2);
    list.setService(&service);
    // Puts the view exactly on row 2, the current one, as if the user had not scrolled.
    scroll.position = 2 * 58;

    service.setState(MusicPlaybackStatus::playing, tracks(10)[3], tracks(10), 3);
    EXPECT_TRUE(scroll.animations.empty()) << "after the frame";
    frames.drawFrame();
    ASSERT_EQ(scroll.animations.size(), 1u);
    // Row 3 starts at 3 * 58 = 174, and the move takes 250 ms.
    EXPECT_EQ(scroll.animations[0], (std::pair<double, int>(3 * 58, 250)));

    // Scrolled more than 1.5 rows away: the list stays.
    scroll.position = 8 * 58;
    service.setState(MusicPlaybackStatus::playing, tracks(10)[4], tracks(10), 4);
    frames.drawFrame();
    // 464 is far more than 1.5 * 58 = 87 from both row 3 at 174 and row 4 at 232, so no second
    // animation is added.
    EXPECT_EQ(scroll.animations.size(), 1u);

    // The target is clamped to the scroll range.
    scroll.extent = 200;
    // Only 32 short of row 4 at 232, which is near enough for the list to follow again.
    scroll.position = 200;
    service.setState(MusicPlaybackStatus::playing, tracks(10)[5], tracks(10), 5);
    frames.drawFrame();
    ASSERT_EQ(scroll.animations.size(), 2u);
    // Row 5 would start at 290, but the list ends at 200.
    EXPECT_EQ(scroll.animations[1].first, 200);
}

TEST_F(QueueListTest, RowsAreKeyedByTrackAndOccurrenceAndActOnTheirPosition)
{
    const MediaItem a = test::widgetTrack(QStringLiteral("a"));
    const MediaItem b = test::widgetTrack(QStringLiteral("b"));
    service.setState(MusicPlaybackStatus::playing, b, {a, b, a}, 1);
    list.setService(&service);
    // The number after # counts earlier entries of the same track, which keeps the keys unique
    // when a track is queued twice.
    EXPECT_EQ(list.rows()->keys(),
              (QStringList{QStringLiteral("s1:a#0"), QStringLiteral("s1:b#0"), QStringLiteral("s1:a#1")}));

    TrackRowState *first = list.rows()->rowAt(0);
    TrackRowState *current = list.rows()->rowAt(1);
    TrackRowState *last = list.rows()->rowAt(2);
    EXPECT_TRUE(first->isFirst());
    EXPECT_TRUE(first->dimmed()) << "already played";
    EXPECT_FALSE(first->isCurrent()) << "the same track elsewhere in the queue is not the current row";
    EXPECT_TRUE(current->isCurrent());
    EXPECT_TRUE(last->isLast());
    EXPECT_FALSE(last->dimmed());

    current->tap();
    EXPECT_TRUE(service.calls.isEmpty()) << "the current entry plays already";
    last->tap();
    last->trailingPressed();
    // Both calls name position 2. The key or the track would not do, because "a" is also at 0.
    EXPECT_EQ(service.calls, (QStringList{QStringLiteral("jumpTo(2)"), QStringLiteral("removeAt(2)")}));

    // After the first "a" goes the remaining one is "#0".
    service.setState(MusicPlaybackStatus::playing, b, {b, a}, 0);
    EXPECT_EQ(list.rows()->keys(), (QStringList{QStringLiteral("s1:b#0"), QStringLiteral("s1:a#0")}));
}

TEST_F(QueueListTest, DragsAndSwipesReachTheServiceOutsideTvModeOnly)
{
    service.setState(MusicPlaybackStatus::playing, tracks(4)[0], tracks(4), 0);
    list.setService(&service);
    // Moving a row onto itself changes nothing, so no call is made for it.
    list.reorder(1, 1);
    list.reorder(1, 3);
    list.swipedAway(2);
    EXPECT_EQ(service.calls, (QStringList{QStringLiteral("reorder(1,3)"), QStringLiteral("removeAt(2)")}));

    service.calls.clear();
    list.setTvMode(true);
    EXPECT_FALSE(list.editable());
    // The guard is in the list state itself: even direct calls do nothing in TV mode, whatever the
    // view allows.
    list.reorder(0, 2);
    list.swipedAway(0);
    EXPECT_TRUE(service.calls.isEmpty());
    list.rows()->rowAt(1)->trailingPressed();
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("removeAt(1)")}) << "the close button still removes";
}

TEST_F(QueueListTest, AnEmptiedQueueShowsNoRows)
{
    service.setState(MusicPlaybackStatus::playing, tracks(1)[0], tracks(1), 0);
    list.setService(&service);
    EXPECT_FALSE(list.empty());
    // No track and no rows go with an index of -1.
    service.setState(MusicPlaybackStatus::idle, std::nullopt, {}, -1);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.rows()->rowCount(), 0);
}

TEST_F(QueueListTest, TheCurrentRowTakesTheFocusOnlyInKeyboardMode)
{
    // Each round builds its own list and scheduler, because the request belongs to the creation of
    // the list and the fixture's list could not repeat it.
    for (const bool keyboard : {true, false}) {
        ManualFrameScheduler localFrames;
        QueueListState sheetList;
        sheetList.setFrameScheduler(&localFrames);
        // Fixes the input mode for this list, so the test needs no scene that would supply one.
        sheetList.setKeyboardModeOverride(keyboard);
        sheetList.setProperty("autofocusCurrent", true);
        service.setState(MusicPlaybackStatus::playing, tracks(3)[1], tracks(3), 1);
        sheetList.setService(&service);
        int asked = 0;
        QObject::connect(&sheetList, &QueueListState::focusCurrentRequested, [&asked] { ++asked; });
        // No QML engine creates this list, so the two calls an engine would make around setting
        // its properties are made by hand. The second one starts the autofocus.
        auto &status = static_cast<QQmlParserStatus &>(sheetList);
        status.classBegin();
        status.componentComplete();
        localFrames.drawFrame();
        // The request also needs a pass of the event loop, with a frame before it and another
        // after it. Counting the signals shows that it comes once and not per frame.
        QCoreApplication::processEvents();
        localFrames.drawFrame();
        EXPECT_EQ(asked, keyboard ? 1 : 0) << keyboard;
    }
}

TEST(QueueSheetHeader, RepeatCyclesOffAllOneAndTheCountFollowsTheQueue)
{
    test::FakeMusicPlaybackService service;
    MusicQueueSheetState sheet;
    sheet.setService(&service);
    service.setState(MusicPlaybackStatus::playing, tracks(12)[0], tracks(12), 0);
    EXPECT_EQ(sheet.trackCount(), 12);

    // The right side is the number of the next mode, because the fake writes the mode into its
    // call text as a number.
    const std::pair<MusicRepeatMode, int> cycle[] = {
            {MusicRepeatMode::off, int(MusicRepeatMode::all)},
            {MusicRepeatMode::all, int(MusicRepeatMode::one)},
            {MusicRepeatMode::one, int(MusicRepeatMode::off)},
    };
    for (const auto &[mode, next] : cycle) {
        // Set on the fake without a notification, so cycleRepeat has to take the mode from the
        // service at the moment it is called.
        service.repeat = mode;
        service.calls.clear();
        sheet.cycleRepeat();
        EXPECT_EQ(service.calls, QStringList{QStringLiteral("setRepeatMode(%1)").arg(next)});
    }
    service.repeat = MusicRepeatMode::off;
    EXPECT_EQ(sheet.repeatIcon(), 0xE040);
    service.repeat = MusicRepeatMode::one;
    EXPECT_EQ(sheet.repeatIcon(), 0xE041);

    service.calls.clear();
    sheet.toggleShuffle();
    sheet.clearUpcoming();
    EXPECT_EQ(service.calls, (QStringList{QStringLiteral("toggleShuffle"), QStringLiteral("clearUpcoming")}));
}

} // namespace
} // namespace zorvan
