/*
 * Checks the arithmetic that places the video and the panel, and two small objects that govern
 * screen orientation: one passes on a request only when it changes, the other counts open players.
 * Plain numbers and a callback are enough, with no window.
 */
#include "app/iptv/ui/player/iptv_player_layout.h"
#include "app/iptv/ui/player/orientation_pin.h"
#include "app/services/platform/orientation_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvan {
namespace {

namespace geometry = iptv_player_geometry;

// Full screen wins at either width; otherwise 900 itself is already side by side, and 899.5 is
// still upright.
TEST(IptvPlayerLayoutTest, FullScreenFirstThenSideBySideFrom900Wide)
{
    struct Case
    {
        bool fullscreen;
        double width;
        IptvPlayerLayout layout;
    };
    const Case cases[] = {
            {false, 899, IptvPlayerLayout::upright},    {false, 899.5, IptvPlayerLayout::upright},
            {false, 900, IptvPlayerLayout::sideBySide}, {false, 1920, IptvPlayerLayout::sideBySide},
            {true, 899, IptvPlayerLayout::fullscreen},  {true, 1920, IptvPlayerLayout::fullscreen},
    };
    for (const Case &c : cases)
        EXPECT_EQ(geometry::desktopLayout(c.fullscreen, c.width), c.layout) << c.width << " " << c.fullscreen;
}

TEST(IptvPlayerLayoutTest, VideoBoxesKeepTheirShareOfTheHeight)
{
    // Upright: the usable width, unless that takes more than 60 % of the height.
    EXPECT_DOUBLE_EQ(geometry::uprightVideoWidth(400, 800), 400);
    // 60 % of 720 is 432, which at 16:9 is 768 wide, less than the 899 on offer.
    EXPECT_DOUBLE_EQ(geometry::uprightVideoWidth(899, 720), 0.6 * 720 * 16 / 9); // 768
    // The panel under it: half, or all but a divider and one row.
    EXPECT_DOUBLE_EQ(geometry::uprightPanelMaxHeight(400), 312);
    // The larger value counts: 400 less 88 is 312, over half, but 100 less 88 is only 12, so half
    // applies.
    EXPECT_DOUBLE_EQ(geometry::uprightPanelMaxHeight(100), 50);
    // Side by side in a 1280x720 window: the column is 920 wide.
    EXPECT_DOUBLE_EQ(geometry::sideBySideVideoWidth(920, 720), 920);
    // Keeping 190 of the height free leaves 530, about 942 wide.
    EXPECT_DOUBLE_EQ(geometry::sideBySideVideoWidth(1560, 720), (720 - 190) * 16.0 / 9);
    // Here 300 less 190 would leave just 110, so the 60 % share, 180 high and 320 wide, is used.
    EXPECT_DOUBLE_EQ(geometry::sideBySideVideoWidth(1560, 300), 0.6 * 300 * 16 / 9);
}

TEST(OrientationPinTest, AsksOncePerChange)
{
    std::vector<HeldOrientation> requests;
    OrientationPin pin([&](HeldOrientation orientation) { requests.push_back(orientation); });
    EXPECT_EQ(pin.requested(), std::nullopt);
    pin.pin(HeldOrientation::landscape);
    // Dropped as a repeat, so four calls give three requests.
    pin.pin(HeldOrientation::landscape);
    pin.pin(HeldOrientation::portrait);
    pin.pin(HeldOrientation::landscape);
    EXPECT_EQ(requests,
              (std::vector<HeldOrientation>{HeldOrientation::landscape, HeldOrientation::portrait,
                                            HeldOrientation::landscape}));
    EXPECT_EQ(pin.requested(), HeldOrientation::landscape);
}

TEST(OrientationPolicyTest, RestoresOrientationsOnlyWhileNoPlayerIsOpen)
{
    OrientationPolicy policy;
    EXPECT_TRUE(policy.phoneChanged(true));
    policy.playerOpened();
    policy.playerOpened();
    // Two players are open, so the first close is not enough to allow it.
    EXPECT_FALSE(policy.phoneChanged(false));
    policy.playerClosed();
    EXPECT_FALSE(policy.phoneChanged(false));
    policy.playerClosed();
    policy.playerClosed(); // one close too many leaves the count at zero
    EXPECT_EQ(policy.openPlayerCount(), 0);
    EXPECT_TRUE(policy.phoneChanged(false));
}

} // namespace
} // namespace zorvan
