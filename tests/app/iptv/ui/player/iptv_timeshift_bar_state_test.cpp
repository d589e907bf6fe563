/*
 * Checks how a timeshift reading (distance behind live, live flag, window length) becomes the
 * bar's range, value and label, and how a drag becomes a scrub. The slider has live at its right
 * end, so a position and its distance behind live add up to the window. Each test feeds its own
 * Bar and reads the state's getters or the callback arguments the Bar collected.
 */
#include "app/iptv/ui/player/iptv_timeshift_bar_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvan {
namespace {

struct Bar
{
    std::vector<bool> scrubbing;
    std::vector<double> scrubs;
    // The callbacks capture `this`, so a Bar has to stay where it was built: a copy's state would
    // go on filling the original's vectors.
    IptvTimeshiftBarState state{{.scrubbing = [this](bool active) { scrubbing.push_back(active); },
                                 .scrubTo = [this](double behind) { scrubs.push_back(behind); },
                                 .behindLabel = [](double behind) { return QStringLiteral("-%1").arg(behind); }}};
};

TEST(IptvTimeshiftBarStateTest, SliderLabelAndPillFollowTheTimeshift)
{
    struct Case
    {
        const char *name;
        double behind;
        bool live;
        double window;
        bool enabled;
        double to;
        double value;
        QString label;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The value is window minus behind, floored at 0: 120 - 30 = 90, while 200 behind gives 0 and
    // the label still says -200. A window of 0 or NaN disables the bar and parks it at 1 of 1.
    const Case cases[] = {
            {"at live", 0, true, 120, true, 120, 120, QString()},
            {"behind", 30, false, 120, true, 120, 90, QStringLiteral("-30")},
            {"behind past the window", 200, false, 120, true, 120, 0, QStringLiteral("-200")},
            {"no window", 12, false, 0, false, 1, 1, QStringLiteral("-12")},
            {"no number", 12, false, nan, false, 1, 1, QStringLiteral("-12")},
    };
    for (const Case &c : cases) {
        Bar bar;
        bar.state.setTimeshift(c.behind, c.live, c.window);
        EXPECT_EQ(bar.state.enabled(), c.enabled) << c.name;
        EXPECT_DOUBLE_EQ(bar.state.to(), c.to) << c.name;
        EXPECT_DOUBLE_EQ(bar.state.value(), c.value) << c.name;
        EXPECT_EQ(bar.state.atLive(), c.live) << c.name;
        EXPECT_EQ(bar.state.label(), c.label) << c.name;
    }
}

TEST(IptvTimeshiftBarStateTest, ADragShowsItsPositionAndScrubsAtTheEnd)
{
    Bar bar;
    bar.state.setTimeshift(0, true, 120);
    bar.state.dragStarted();
    EXPECT_EQ(bar.scrubbing, std::vector<bool>{true});
    EXPECT_FALSE(bar.state.atLive()); // drawn as behind live while dragging, even at live
    EXPECT_EQ(bar.state.label(), QStringLiteral("-0"));
    bar.state.dragMoved(75);
    EXPECT_EQ(bar.state.label(), QStringLiteral("-45"));
    bar.state.setTimeshift(1, true, 121); // readings go on under the drag
    // Not recomputed for the new window, which would give 121 - 75 = 46.
    EXPECT_EQ(bar.state.label(), QStringLiteral("-45"));
    bar.state.dragEnded(80);
    EXPECT_EQ(bar.scrubbing, (std::vector<bool>{true, false}));
    // The release counts from the latest window: 121 - 80 = 41, not 40.
    EXPECT_EQ(bar.scrubs, std::vector<double>{41});
    // The last reading said live, and the scrub alone doesn't change that.
    EXPECT_TRUE(bar.state.atLive());
    EXPECT_FALSE(bar.state.dragging());
}

TEST(IptvTimeshiftBarStateTest, WithoutAWindowThereIsNoDrag)
{
    Bar bar;
    bar.state.setTimeshift(5, false, 0);
    bar.state.dragStarted();
    bar.state.dragMoved(0.5);
    bar.state.dragEnded(0.5);
    EXPECT_TRUE(bar.scrubbing.empty());
    EXPECT_TRUE(bar.scrubs.empty());
    EXPECT_EQ(bar.state.label(), QStringLiteral("-5"));
}

} // namespace
} // namespace zorvan
