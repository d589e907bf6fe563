/*
 * Drives the state objects behind the timelines through their pointer, step and setter methods,
 * then compares the labels, positions and signals that come out. The slider tests record signals
 * in order, because the sequence within a drag is part of what is checked. The on-demand fixture
 * joins a bar to a slider and a fake player, so a position set on the player has to reach the
 * slider through the bar. The live fixture works in wall-clock seconds within a capture window and
 * collects its seeks in a vector. The slider seeks while it is dragged, whereas the live bar seeks
 * once, on release.
 */
#include "app/i18n/formatters.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/utils/clock.h"
#include "app/video_controls/widgets/timeline_bars.h"
#include "app/video_controls/widgets/timeline_slider.h"
#include "tests/app/services/fake_player.h"
#include "tests/support/event_loop.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvan;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Every call the slider makes, in order: "start", "seek <ms>", "end <ms>", "scrubEnd".
struct SliderCalls
{
    // The lambdas capture this, so a recorder must stay at one address and alive for as long as
    // the slider can emit. That includes the slider's destruction, which emits scrubEnded if a
    // drag is still held.
    explicit SliderCalls(TimelineSliderState &slider)
    {
        QObject::connect(&slider, &TimelineSliderState::scrubStarted, [this] { calls << QStringLiteral("start"); });
        QObject::connect(&slider, &TimelineSliderState::seekRequested,
                         [this](qint64 ms) { calls << QStringLiteral("seek %1").arg(ms); });
        QObject::connect(&slider, &TimelineSliderState::seekEnded,
                         [this](qint64 ms) { calls << QStringLiteral("end %1").arg(ms); });
        QObject::connect(&slider, &TimelineSliderState::scrubEnded, [this] { calls << QStringLiteral("scrubEnd"); });
    }
    QStringList calls;
};

// A drag turns x into x / width x duration, so both must be set before it can seek: 250 on a bar
// of 1000 pixels and 7,200,000 ms is 1,800,000 ms.
std::unique_ptr<TimelineSliderState> slider(double width, qint64 durationMs)
{
    auto s = std::make_unique<TimelineSliderState>();
    s->setWidth(width);
    s->setHeight(24);
    s->setDurationMs(durationMs);
    return s;
}

// A 16:9 frame per ten seconds of media, each a buffer of its own.
ScrubFrameLookup framesEveryTenSeconds()
{
    // The list is shared, so copies of the lookup hand out the same buffers. Asking twice within
    // one ten-second span gives the same frame again and not merely an equal one.
    auto frames = std::make_shared<QList<QByteArray>>();
    // 720 frames of 10 s cover 7,200 s, exactly the longest item used with this lookup.
    for (int i = 0; i < 720; ++i)
        frames->append(QByteArray::number(i));
    return [frames](PlayerDuration at) -> std::optional<ScrubFrame> {
        // The very end of the item would give index 720, one past the last frame, so it is held at
        // 719.
        const qsizetype i = std::min<qsizetype>(at.count() / 10'000, frames->size() - 1);
        return BytesScrubFrame{frames->at(i), 16.0 / 9.0};
    };
}

} // namespace

TEST(TimelineSliderTest, DragSeeksFromThePressAndEndsWithTheLastTarget)
{
    auto bar = slider(1000, 7'200'000);
    SliderCalls record(*bar);

    bar->dragStart(0);
    // 1100 lies past the right edge and is held at 1000, which is the full 7,200,000 ms.
    bar->dragUpdate(1100);
    EXPECT_EQ(bar->value(), 7'200'000);
    bar->dragEnd();
    // The release repeats the last target as an "end" of its own, and only then is the scrub
    // closed.
    EXPECT_EQ(record.calls, QStringList({"start", "seek 0", "seek 7200000", "end 7200000", "scrubEnd"}));
    EXPECT_FALSE(bar->scrubbing());

    // Left of the bar is the start; the thumb follows the drag, not the lagging position.
    record.calls.clear();
    bar->setPositionMs(3'000'000);
    bar->dragStart(250);
    bar->dragUpdate(-40);
    EXPECT_EQ(bar->value(), 0);
    bar->dragEnd();
    EXPECT_EQ(record.calls, QStringList({"start", "seek 1800000", "seek 0", "end 0", "scrubEnd"}));
    // With the drag over, the value falls back to the position last set, since none has been
    // reported after the seek.
    EXPECT_EQ(bar->value(), 3'000'000);
}

TEST(TimelineSliderTest, InertWithoutADurationOrWhileDisabled)
{
    struct Case
    {
        const char *name;
        qint64 durationMs;
        bool canSeek;
        double width;
        QStringList calls;
        bool hoverPreview;
    };
    // Width 0 leaves no way to turn x into a time, which rules out drag seeks and the hover
    // preview, while a step needs only the position and the duration.
    const QList<Case> cases = {
            {"unknown duration", 0, true, 1000, {}, false},
            // A disabled bar takes no drag and no step, but a mouse over it still previews.
            {"disabled", 60'000, false, 1000, {}, true},
            // A bar not laid out starts and ends the scrub without a seek; its steps still seek.
            {"not laid out", 60'000, true, 0, {"start", "scrubEnd", "end 10000"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = slider(c.width, c.durationMs);
        bar->setCanSeek(c.canSeek);
        SliderCalls record(*bar);
        bar->dragStart(10);
        bar->dragUpdate(500);
        bar->dragEnd();
        // The position is still 0, so a step that gets through asks for 10000 ms.
        bar->increase();
        bar->hoverMove(300);
        EXPECT_EQ(record.calls, c.calls);
        EXPECT_EQ(bar->previewVisible(), c.hoverPreview);
    }
}

TEST(TimelineSliderTest, DisablingMidDragEndsItAfterTheTurnAndDisposalReleasesTheHold)
{
    auto bar = slider(1000, 600'000);
    SliderCalls record(*bar);
    bar->dragStart(500);
    // The setter itself emits nothing further: the drag is closed later, from the event loop.
    bar->setCanSeek(false);
    EXPECT_EQ(record.calls, QStringList({"start", "seek 300000"}));
    // Runs the pending events, and with them the end of the drag at its last target, 500 / 1000 of
    // 600,000 ms.
    QCoreApplication::processEvents();
    EXPECT_EQ(record.calls, QStringList({"start", "seek 300000", "end 300000", "scrubEnd"}));

    auto other = slider(1000, 600'000);
    SliderCalls second(*other);
    other->dragStart(100);
    // Destruction has to close the scrub at once, without a turn of the event loop, and sends no
    // "end" seek. The recorder outlives the slider here to catch that last signal.
    other.reset();
    EXPECT_EQ(second.calls, QStringList({"start", "seek 60000", "scrubEnd"}));
}

TEST(TimelineSliderTest, HoverPreviewStandsAboveTheBarAndRebuildsOnlyOnANewSecondBucketOrFrame)
{
    auto bar = slider(1000, 7'200'000);
    bar->setThumbnailLookup(framesEveryTenSeconds());
    bar->hoverMove(500);
    ASSERT_TRUE(bar->previewVisible());
    // The 160 x 90 box is centred on x = 500, so it starts at 420, and a top of -92 leaves 2
    // pixels between its lower edge and the bar.
    EXPECT_EQ(bar->previewBox(), QRectF(420, -92, 160, 90));
    EXPECT_EQ(bar->previewLabel(), QStringLiteral("1:00:00"));
    EXPECT_EQ(bar->previewFrameKind(), 1);

    const int builds = bar->builds();
    // 500.4 is still 3,602,880 ms: second 3602, not 3600. The bar is 7.2 s per pixel,
    // so the same second needs a sub-pixel move: 500 -> 500.1 (3,600,720 ms).
    bar->hoverMove(500.1);
    EXPECT_EQ(bar->builds(), builds) << "same second, bucket and frame";
    // 501 is 3,607,200 ms, so the second goes from 3600 to 3607 while the frame stays number 360.
    // The rebuild therefore does not come from the frame.
    bar->hoverMove(501);
    EXPECT_EQ(bar->builds(), builds + 1) << "a new second";

    // A slow item (1000 s over 1000 px): one pixel is one second; a second
    // within a bucket rebuilds, the same second in the same bucket does not.
    auto slow = slider(1000, 4'000);
    // At 4 ms per pixel, 100 is 400 ms, 100.9 is 403.6 ms and 102.5 is 410 ms. All three are in
    // second 0 and this bar has no frame lookup, so only the bucket can cause the rebuild at the
    // last one.
    slow->hoverMove(100);
    const int slowBuilds = slow->builds();
    slow->hoverMove(100.9);
    EXPECT_EQ(slow->builds(), slowBuilds) << "4 ms per pixel: same second, bucket 25";
    slow->hoverMove(102.5);
    EXPECT_EQ(slow->builds(), slowBuilds + 1) << "bucket 26";

    bar->hoverExit();
    EXPECT_FALSE(bar->previewVisible());
    const int afterExit = bar->builds();
    // Leaving again with nothing shown must not count as a change.
    bar->hoverExit();
    EXPECT_EQ(bar->builds(), afterExit);
}

TEST(TimelineSliderTest, PreviewBoxKeepsInsideTheBar)
{
    const BytesScrubFrame frame{QByteArray("x"), 16.0 / 9.0};
    struct Case
    {
        double x;
        double width;
        bool withFrame;
        QRectF box;
    };
    // The box is centred on x and then pushed inside: 995 - 80 = 915 is held at 1000 - 160 = 840,
    // and without a frame 995 - 32 = 963 is held at 936. On a bar of 100 pixels the 160-pixel box
    // cannot fit, and the left edge wins with 0.
    for (const Case &c :
         {Case{5, 1000, true, QRectF(0, -92, 160, 90)}, Case{995, 1000, true, QRectF(840, -92, 160, 90)},
          Case{995, 1000, false, QRectF(936, -28, 64, 26)}, Case{5, 1000, false, QRectF(0, -28, 64, 26)},
          Case{50, 100, true, QRectF(0, -92, 160, 90)}}) {
        const TimelinePreview preview =
                timelinePreviewAt(1000, c.x, c.width, c.withFrame ? std::optional<ScrubFrame>(frame) : std::nullopt);
        EXPECT_EQ(preview.box, c.box) << c.x << " of " << c.width;
    }
}

TEST(TimelineSliderTest, PositionPreviewNeedsALookupAndFollowsTheValue)
{
    auto bar = slider(1000, 600'000);
    bar->setPositionMs(300'000);
    bar->setShowPositionPreview(true);
    EXPECT_FALSE(bar->previewVisible()) << "no frame lookup";
    // This lookup never finds a frame, yet having one is enough to show the preview, which then
    // shrinks to the box for the label alone.
    bar->setThumbnailLookup([](PlayerDuration) { return std::optional<ScrubFrame>(); });
    ASSERT_TRUE(bar->previewVisible());
    // 300,000 of 600,000 ms is x = 500, and a 64-pixel box about it starts at 468.
    EXPECT_EQ(bar->previewBox(), QRectF(468, -28, 64, 26));
    EXPECT_EQ(bar->previewLabel(), QStringLiteral("5:00"));
}

TEST(TimelineSliderTest, AccessibleStepsSeekTenSecondsWithinTheItem)
{
    auto bar = slider(1000, 600'000);
    SliderCalls record(*bar);
    // A step of 10,000 from here would reach 605,000, so both the announced value and the seek
    // stop at 600,000. From 3,000 a step back stops at 0 in the same way.
    bar->setPositionMs(595'000);
    EXPECT_EQ(bar->accessibleValue(), QStringLiteral("9:55"));
    EXPECT_EQ(bar->accessibleIncreasedValue(), QStringLiteral("10:00"));
    bar->increase();
    bar->setPositionMs(3'000);
    EXPECT_EQ(bar->accessibleDecreasedValue(), QStringLiteral("0:00"));
    bar->decrease();
    // A step sends just the final seek, with no scrub opened or closed around it.
    EXPECT_EQ(record.calls, QStringList({"end 600000", "end 0"}));
}

// ---- the on-demand bar ----------------------------------------------------------

class VideoTimelineBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bar.setSlider(&sliderItem);
        bar.setTexts(texts.current());
        bar.setUse24Hour(true);
        bar.setPlayer(&player);
    }

    // Members are destroyed in reverse order, so the bar goes before the slider and the player
    // whose addresses it was given, and the scoped clock before the clock it was built on. Keep
    // the bar last.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    test::FakePlayer player;
    TimelineSliderState sliderItem;
    VideoTimelineBarState bar;
};

TEST_F(VideoTimelineBarTest, PendingTargetIsShownWithinTheItem)
{
    player.setDuration(90min);
    player.setPosition(10min);
    struct Case
    {
        std::optional<PlayerDuration> pending;
        const char *elapsed;
        const char *remaining;
    };
    // 95 min is cut to the item's 90, -5 s is raised to 0, and an empty pending value falls back
    // to the player's 10 min. With nothing left the remaining label loses its minus.
    for (const Case &c :
         {Case{95min, "1:30:00", "0:00"}, Case{-5s, "0:00", "-1:30:00"}, Case{std::nullopt, "10:00", "-1:20:00"}}) {
        bar.setPendingPosition(c.pending);
        EXPECT_EQ(bar.elapsedLabel(), QString::fromLatin1(c.elapsed));
        EXPECT_EQ(bar.remainingLabel(), QString::fromLatin1(c.remaining));
        // The slider has to stand where the labels say, so it is compared with the shown position
        // after the same clamp.
        EXPECT_EQ(sliderItem.positionMs(), milliseconds(clampTimelineDuration(bar.shownPosition(), 90min)).count());
    }
    EXPECT_EQ(sliderItem.durationMs(), 5'400'000);
}

TEST_F(VideoTimelineBarTest, FinishTimeFollowsTheRateAndGoesUnderASecond)
{
    bar.setShowFinishTime(true);
    player.setDuration(90min);
    player.setPosition(60min);
    player.playerState.rate = 1.5;
    // 30 min of media at 1.5 times the speed take 20 min of real time, counted from the manual
    // clock so that the result is fixed. The remaining part of the label stays in media time,
    // -30:00.
    const QString at = formatClockTime(*texts.current(), clock.now().toLocalTime().addSecs(20 * 60), true);
    EXPECT_EQ(bar.remainingLabel(), QStringLiteral("-30:00 \u00b7 ") + at);

    // With 400 ms left the finish time is dropped. The whole seconds read 0 but the minus stays,
    // unlike at the exact end.
    player.setPosition(90min - 400ms);
    EXPECT_EQ(bar.remainingLabel(), QStringLiteral("-0:00"));
}

TEST_F(VideoTimelineBarTest, PlayerEventsRebuildTheBar)
{
    player.setDuration(10min);
    int rebuilds = 0;
    QObject::connect(&bar, &VideoTimelineBarState::labelsChanged, [&] { ++rebuilds; });
    player.setPosition(1min);
    player.streams().position.notify(1min);
    player.streams().duration.notify(10min);
    player.streams().bufferRanges.notify({});
    // Delivery may need turns of the event loop, so this spins until one labelsChanged has come
    // for each of the three notifications.
    ASSERT_TRUE(test::spinUntil([&] { return rebuilds == 3; }));
    EXPECT_EQ(sliderItem.positionMs(), 60'000);
}

// ---- the live bar ----------------------------------------------------------------

class LiveTimelineBarTest : public ::testing::Test
{
protected:
    // Base of the expected epochs below. The fixture's window runs from T to T + 3600 and position
    // 0 lies at T + 1000, so a position of p seconds is shown at T + 1000 + p.
    static constexpr qint64 start = 1'780'000'000; // T

    void SetUp() override
    {
        bar.setWidth(1000);
        bar.setPlayer(&player);
        bar.setTexts(texts.current());
        bar.setHasSeek(true);
        bar.setCaptureBuffer(
                CaptureBuffer{.startedAt = double(start), .minOffsetAvailable = 0, .maxOffsetAvailable = 3600});
        bar.setStreamStartEpoch(double(start + 1000));
        player.setPosition(1800700ms);
        QObject::connect(&bar, &LiveTimelineBarState::liveSeekRequested, [this](qint64 e) { seeks.push_back(e); });
    }

    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    test::FakePlayer player;
    LiveTimelineBarState bar;
    std::vector<qint64> seeks;
};

TEST_F(LiveTimelineBarTest, PositionIsAWallClockSecondOfTheWindow)
{
    // A position of 1800.7 s gives T + 2800.7, cut to the whole second and not rounded up. As a
    // share of the window that is 2800 / 3600, or 0.7778.
    EXPECT_EQ(bar.displayEpoch(), start + 2800);
    EXPECT_NEAR(bar.fraction(), 0.7778, 0.0001);
    EXPECT_EQ(bar.clockLabel(),
              formatClockTime(*texts.current(), QDateTime::fromSecsSinceEpoch(start + 2800).toLocalTime(),
                              platformUses24HourClock()));
}

TEST_F(LiveTimelineBarTest, DragSeeksOnceAtRelease)
{
    bar.dragStart(100);
    bar.dragUpdate(700);
    bar.dragUpdate(1400);
    EXPECT_TRUE(seeks.empty());
    // The handle has followed the moves, and 1400 is held to the bar's 1000 pixels, which is the
    // end of the window.
    EXPECT_EQ(bar.fraction(), 1.0);
    bar.dragEnd();
    EXPECT_EQ(seeks, std::vector<qint64>({start + 3600}));
    // No drag is open any more, so a second release must not repeat the seek.
    bar.dragEnd();
    EXPECT_EQ(seeks.size(), 1u);

    // Without a live seek the handle still moves, and the release seeks nowhere.
    bar.setHasSeek(false);
    bar.dragStart(0);
    EXPECT_EQ(bar.displayEpoch(), start);
    bar.dragEnd();
    EXPECT_EQ(seeks.size(), 1u);
}

TEST_F(LiveTimelineBarTest, AccessibleStepsStayInTheWindowAndReadLiveAtItsEnd)
{
    // 2596 s is shown as T + 3596. Ten seconds more would pass the end of the window, so the step
    // stops at T + 3600, which reads as live.
    player.setPosition(std::chrono::seconds(3600 - 1000 - 4));
    ASSERT_EQ(bar.displayEpoch(), start + 3596);
    EXPECT_EQ(bar.accessibleIncreasedValue(), texts.current()->liveTv()->live());
    bar.increase();
    EXPECT_EQ(seeks, std::vector<qint64>({start + 3600}));

    // T + 3650 lies beyond the window and counts as its end, so no step forward remains and
    // increase() must send nothing.
    player.setPosition(std::chrono::seconds(2600 + 50));
    EXPECT_FALSE(bar.canIncrease());
    EXPECT_TRUE(bar.canDecrease());
    EXPECT_EQ(bar.accessibleValue(), texts.current()->liveTv()->live());
    bar.increase();
    EXPECT_EQ(seeks.size(), 1u);

    // At the live edge the current value reads "LIVE" wherever the handle is.
    bar.setAtLiveEdge(true);
    // Position 0 is T + 1000, well inside the window, so only the flag can account for the live
    // text.
    player.setPosition(0s);
    EXPECT_EQ(bar.accessibleValue(), texts.current()->liveTv()->live());

    bar.setCanSeek(false);
    EXPECT_FALSE(bar.canDecrease());
    bar.decrease();
    bar.dragStart(10);
    bar.dragEnd();
    EXPECT_EQ(seeks.size(), 1u) << "a disabled bar neither steps nor drags";
}

TEST_F(LiveTimelineBarTest, AWindowEndingBeforeItStartsIsEmpty)
{
    // The first window has no length and the second ends before it starts. Both collapse to their
    // start, T + 600 and T + 900.
    for (const CaptureBuffer &window :
         {CaptureBuffer{double(start), 600, 600}, CaptureBuffer{double(start), 900, 300}}) {
        bar.setCaptureBuffer(window);
        SCOPED_TRACE(window.maxOffsetAvailable);
        EXPECT_EQ(bar.fraction(), 1.0);
        // T lies before either window and is raised to its start. Each comparison multiplies as 0
        // or 1, so the sum picks the 900 or the 600 that belongs to the window.
        EXPECT_EQ(bar.normalizedEpoch(start),
                  start + 900 * (window.minOffsetAvailable == 900) + 600 * (window.minOffsetAvailable == 600));
        EXPECT_EQ(bar.fractionToEpoch(0.5), bar.rangeStart());
        EXPECT_FALSE(bar.canIncrease());
        EXPECT_FALSE(bar.canDecrease());
        bar.dragStart(900);
        bar.dragEnd();
        // The release still seeks, to the only second there is. The two starts differ, so the seek
        // left from the first pass cannot satisfy the second.
        EXPECT_EQ(seeks.back(), bar.rangeStart());
    }
}
