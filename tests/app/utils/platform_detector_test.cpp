/*
 * Checks the form-factor answers of PlatformDetector and the one-time TV detection behind them.
 * The TV answer is process-wide state and not part of the context built here, so each table row
 * sets it before asking. The second test reaches the same state through a TvDetectionService.
 */
#include "app/utils/platform_detector.h"

#include "tests/support/coro.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Leaves the process-wide TV answer as it found it.
class FormFactorTest : public ::testing::Test
{
protected:
    // Runs after failed checks too, so the second test, which ends with TV mode on, does not hand
    // it to a later one.
    void TearDown() override { PlatformDetector::setTvDetectionResult(false); }
};

TEST_F(FormFactorTest, decisionsFollowTvModeThemePlatformAndWindowSize)
{
    struct Case
    {
        const char *name;
        bool tv;
        ThemePlatform platform;
        QSizeF window;
        bool mobile, handheld, desktop, tablet, phone, sideNavigation;
    };
    // The 600 and 599 rows pin the tablet limit: 600 wide is a tablet, 599 a phone. The android TV
    // row is neither; there TV mode turns mobile and handheld off and desktop on.
    const std::vector<Case> cases{
            {"desktop", false, ThemePlatform::desktop, {1280, 720}, false, false, true, true, false, true},
            {"desktop in TV mode", true, ThemePlatform::desktop, {1920, 1080}, false, false, true, true, false, true},
            {"android phone", false, ThemePlatform::android, {400, 800}, true, true, false, false, true, false},
            {"android tablet at exactly 600",
             false,
             ThemePlatform::android,
             {600, 960},
             true,
             true,
             false,
             true,
             false,
             false},
            {"android at 599", false, ThemePlatform::android, {599, 960}, true, true, false, false, true, false},
            {"android TV", true, ThemePlatform::android, {960, 540}, false, false, true, false, false, true},
            {"iPhone", false, ThemePlatform::iOS, {390, 844}, true, true, false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlatformDetector::setTvDetectionResult(c.tv);
        const FormFactorContext context{c.window, c.platform};
        EXPECT_EQ(PlatformDetector::isMobile(context), c.mobile);
        EXPECT_EQ(PlatformDetector::isHandheld(context), c.handheld);
        EXPECT_EQ(PlatformDetector::isDesktop(context), c.desktop);
        EXPECT_EQ(PlatformDetector::isTablet(context), c.tablet);
        EXPECT_EQ(PlatformDetector::isPhone(context), c.phone);
        EXPECT_EQ(PlatformDetector::shouldUseSideNavigation(context), c.sideNavigation);
        EXPECT_EQ(PlatformDetector::isHandheldIOS(context), !c.tv && c.platform == ThemePlatform::iOS);
    }
    // These take no context. The last row left the TV answer at false, so they are checked outside
    // TV mode.
    EXPECT_TRUE(PlatformDetector::supportsExternalPlayers());
    EXPECT_FALSE(PlatformDetector::supportsPictureInPicture());
    EXPECT_TRUE(PlatformDetector::supportsAudioPassthrough());
    EXPECT_FALSE(PlatformDetector::isAppleTV());
}

TEST_F(FormFactorTest, detectionRunsOnceAndOnlyTheSwitchChangesTvMode)
{
    TvDetectionService service;
    EXPECT_FALSE(PlatformDetector::isTV()); // before detection
    test::runTask(service.getInstance(false));
    // A second call with the opposite argument has to leave the first answer, false, in place.
    test::runTask(service.getInstance(true));
    EXPECT_TRUE(service.isDetected());
    EXPECT_FALSE(service.isTV());
    EXPECT_FALSE(PlatformDetector::isTV());
    // Reaches both the service and the static answer, although detection has already run.
    service.setForceTv(true);
    EXPECT_TRUE(service.isTV());
    EXPECT_TRUE(service.isForceTv());
    EXPECT_TRUE(PlatformDetector::isTV());
}

} // namespace
} // namespace zorvan
