#include "app/iptv/core/playback/timeshift.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The wall clock of the requests.
constexpr qint64 kNowMs = 1000;

// Following live: `held` seconds cached behind the playhead (from 100), 2 s
// ahead of it up to the live edge.
Timeshift atLive(double held)
{
    Timeshift model;
    model.read({.position = 100 + held, .start = 100, .end = 102 + held, .reading = true}, kNowMs);
    return model;
}

// `behind` seconds behind live, 60 s held behind the playhead: a pause and a
// resume left live with a 2 s gap, then the live edge moved on.
Timeshift behindLive(double behind)
{
    Timeshift model = atLive(60);
    model.setPaused(true, kNowMs);
    model.setPaused(false, kNowMs);
    model.read({.position = 160, .start = 100, .end = 162 + behind, .reading = true}, kNowMs);
    return model;
}

TEST(Timeshift, EveryRequestWaitsForAFirstReading)
{
    Timeshift model;
    EXPECT_EQ(model.skip(0, -10), std::nullopt);
    EXPECT_EQ(model.skip(0, 10), std::nullopt);
    EXPECT_EQ(model.scrubTo(0, 30), std::nullopt);
    EXPECT_EQ(model.goLive(0), std::nullopt);
    EXPECT_EQ(model.snapshot(), (TimeshiftSnapshot{.behind = 0, .live = true, .paused = false, .window = 0}));
}

TEST(Timeshift, SkipsForwardAndBack)
{
    struct Case
    {
        const char *name;
        Timeshift model;
        double seconds;
        std::optional<TimeshiftCommand> command;
        double behind;
        bool live;
    };
    const Case cases[] = {
            {"forward while following live", atLive(60), 10, std::nullopt, 0, true},
            // The live point: the edge (167) minus the 2 s kept when leaving live.
            {"forward 10 s at 5 s behind", behindLive(5), 10, SeekTo{165}, 0, true},
            {"forward 10 s at 11.5 s behind", behindLive(11.5), 10, SeekTo{171.5}, 0, true},
            {"forward 10 s at 30 s behind", behindLive(30), 10, SeekBy{10}, 20, false},
            {"back 10 s with 0.8 s held", atLive(0.8), -10, std::nullopt, 0, true},
            {"back 10 s with 60 s held", atLive(60), -10, SeekBy{-10}, 10, false},
            // Cut short half a second after the oldest held point.
            {"back 30 s with 12 s held", atLive(12), -30, SeekTo{100.5}, 11.5, false},
    };
    for (const Case &c : cases) {
        Timeshift model = c.model;
        EXPECT_EQ(model.skip(kNowMs, c.seconds), c.command) << c.name;
        EXPECT_DOUBLE_EQ(model.snapshot().behind, c.behind) << c.name;
        EXPECT_EQ(model.snapshot().live, c.live) << c.name;
        EXPECT_GE(model.snapshot().window, model.snapshot().behind) << c.name;
    }
}

TEST(Timeshift, ScrubsWithinWhatIsHeld)
{
    struct Case
    {
        const char *name;
        Timeshift model;
        double seconds;
        std::optional<SeekTo> command;
        double behind;
        bool live;
    };
    const Case cases[] = {
            {"to 1 s while following live", atLive(60), 1.0, std::nullopt, 0, true},
            {"to 1 s while behind", behindLive(10), 1.0, SeekTo{170}, 0, true},
            {"to 10.1 s while 10 s behind", behindLive(10), 10.1, std::nullopt, 10, false},
            {"to 20 s while 10 s behind", behindLive(10), 20, SeekTo{150}, 20, false},
            // 120 s held: the oldest point with half a second to spare.
            {"to 600 s with 120 s held", atLive(120), 600, SeekTo{100.5}, 119.5, false},
    };
    for (const Case &c : cases) {
        Timeshift model = c.model;
        EXPECT_EQ(model.scrubTo(kNowMs, c.seconds), c.command) << c.name;
        EXPECT_DOUBLE_EQ(model.snapshot().behind, c.behind) << c.name;
        EXPECT_EQ(model.snapshot().live, c.live) << c.name;
    }
}

TEST(Timeshift, PauseLeavesLiveAndResumeStaysBehind)
{
    Timeshift model = atLive(60);
    EXPECT_EQ(model.setPaused(true, 1500), SetPaused{true});
    EXPECT_EQ(model.setPaused(true, 1600), std::nullopt);
    // Paused at the live point is not live.
    EXPECT_EQ(model.snapshot(), (TimeshiftSnapshot{.behind = 0, .live = false, .paused = true, .window = 60}));
    // The playhead froze at the pause, half a second after the reading.
    EXPECT_DOUBLE_EQ(model.estimatedPosition(9000), 160.5);

    // The demuxer stopped reading; 3 s later the live point has moved on regardless.
    model.read({.position = 160.5, .start = 100, .end = 162, .reading = false}, 4000);
    EXPECT_DOUBLE_EQ(model.snapshot().behind, 3.0);
    // Never below the measured gap: 7.5 s cached beyond the 2 s kept.
    model.read({.position = 160.5, .start = 100, .end = 170, .reading = false}, 5000);
    EXPECT_DOUBLE_EQ(model.snapshot().behind, 7.5);

    EXPECT_EQ(model.setPaused(false, 6000), SetPaused{false});
    EXPECT_FALSE(model.snapshot().live);
    EXPECT_DOUBLE_EQ(model.estimatedPosition(8000), 162.5);
    EXPECT_EQ(model.goLive(8000), SeekTo{168});
    EXPECT_EQ(model.snapshot(), (TimeshiftSnapshot{.behind = 0, .live = true, .paused = false, .window = 68}));
    EXPECT_EQ(model.goLive(8000), std::nullopt);
}

TEST(Timeshift, ReadingsWhileFollowingLiveKeepItAtTheEdge)
{
    Timeshift model = atLive(30);
    model.read({.position = 140, .start = 100, .end = 150, .reading = false}, 10000);
    EXPECT_EQ(model.snapshot(), (TimeshiftSnapshot{.behind = 0, .live = true, .paused = false, .window = 40}));
    // Playing behind live without pausing, the distance stays as measured.
    Timeshift behind = behindLive(20);
    behind.read({.position = 161, .start = 100, .end = 183, .reading = false}, 2000);
    EXPECT_DOUBLE_EQ(behind.snapshot().behind, 20);
    behind.read({.position = 162, .start = 100, .end = 190, .reading = true}, 3000);
    EXPECT_DOUBLE_EQ(behind.snapshot().behind, 26);
    EXPECT_DOUBLE_EQ(behind.snapshot().window, 88);
}

TEST(Timeshift, CommandTexts)
{
    EXPECT_EQ(toString(SetPaused{true}), u"SetPaused(true)");
    EXPECT_EQ(toString(SeekBy{-10}), u"SeekBy(-10.0)");
    EXPECT_EQ(toString(SeekTo{119.5}), u"SeekTo(119.5)");
    EXPECT_EQ(toString(SeekTo{100000}), u"SeekTo(100000.0)");
    EXPECT_NE(TimeshiftCommand(SeekTo{1}), TimeshiftCommand(SeekBy{1}));
    EXPECT_EQ(qHash(SetPaused{true}), ::qHash(true));
}

} // namespace
} // namespace zorvan
