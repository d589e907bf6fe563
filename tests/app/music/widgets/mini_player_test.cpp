/*
 * Checks when the mini player card is drawn and how much height it reserves on the page beneath.
 * The navigator tells the route observer about pushed and popped pages, the overlay combines the
 * observer's answer with the sheet count, the TV mode and the service's track, and the result ends
 * up as a height in the inset controller. That last step waits for a frame, so the tests call
 * drawFrame before they read a changed height. The plain tests at the end cover the placement
 * numbers, the change signals and the progress fraction without a navigator.
 */
#include "app/focus/frame_scheduler.h"
#include "app/music/widgets/mini_player_inset_controller.h"
#include "app/music/widgets/music_mini_player_overlay.h"
#include "app/navigation/navigator.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/app/music/widgets/music_widgets_support.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The object name plays the part of the route name: the tests below tell pages apart through it.
QQuickItem *page(const QString &name)
{
    auto *item = new QQuickItem;
    item->setObjectName(name);
    return item;
}

// The profile navigator with the mini player's companions, the overlay over
// it and music playing.
class MiniPlayerTest : public ::testing::Test
{
protected:
    MiniPlayerTest()
    {
        navigator.setFrameScheduler(&frames);
        navigator.setSize(QSizeF(1280, 720));
        // Added before the first push, so the observer knows of "main" as well.
        navigator.addObserver(&observer);
        navigator.pushRoute(page(QStringLiteral("main")));
        overlay.setFrameScheduler(&frames);
        overlay.setTvMode(false);
        overlay.setWide(true);
        overlay.setService(&service);
        overlay.setInsetController(&inset);
        overlay.setRouteObserver(&observer);
        overlay.setOpenSheetCount(&sheets);
        service.setState(MusicPlaybackStatus::playing, test::widgetTrack(QStringLiteral("1")),
                         {test::widgetTrack(QStringLiteral("1"))}, 0);
        // The overlay hands over its height on a frame. Drawing one here means that test bodies
        // start with 96 already in the inset controller.
        frames.drawFrame();
    }

    ManualFrameScheduler frames;
    Navigator navigator;
    MusicUiRouteObserver observer;
    MiniPlayerInsetController inset;
    OpenSheetCount sheets;
    test::FakeMusicPlaybackService service;
    // Declared last and so destroyed first, while the scheduler, the observer, the inset
    // controller and the service it was given still exist.
    MusicMiniPlayerOverlayState overlay;
};

TEST_F(MiniPlayerTest, TheNowPlayingScreenAndTheVideoPlayerHideTheCardButDialogsOverThemDoNot)
{
    EXPECT_TRUE(overlay.shown());
    EXPECT_EQ(inset.overlayHeight(), 96) << "64 + 32 on side navigation";

    navigator.pushRoute(page(QStringLiteral("/now_playing")));
    EXPECT_TRUE(observer.suppressMiniPlayer());
    // The overlay's own figure drops at once; the copy in the inset controller follows a frame
    // later.
    EXPECT_EQ(overlay.reportedHeight(), 0);
    EXPECT_EQ(inset.overlayHeight(), 96) << "reported after the frame";
    frames.drawFrame();
    EXPECT_EQ(inset.overlayHeight(), 0);

    // A dialog over the now-playing screen leaves the decision to the page beneath.
    navigator.pushRoute(page(QString()), Route::Kind::dialog);
    EXPECT_TRUE(observer.suppressMiniPlayer());
    EXPECT_FALSE(overlay.cardVisible());
    // The first pop closes the dialog, the second the now-playing page, which leaves "main" on
    // top.
    navigator.pop();
    navigator.pop();
    frames.drawFrame();
    EXPECT_FALSE(observer.suppressMiniPlayer());
    EXPECT_TRUE(overlay.shown());
    EXPECT_EQ(inset.overlayHeight(), 96) << "its previous height again";

    navigator.pushRoute(page(QStringLiteral("/video_player")));
    EXPECT_FALSE(overlay.cardVisible());
    // The stack is now "main", "/video_player", "/album". The topmost page decides, so the player
    // further down no longer counts.
    navigator.pushRoute(page(QStringLiteral("/album")));
    EXPECT_TRUE(overlay.cardVisible()) << "a page over the player decides anew";
}

TEST_F(MiniPlayerTest, AnOpenSheetHidesTheCardAndKeepsItsSpace)
{
    sheets.add(1);
    frames.drawFrame();
    // Two answers differ here: cardVisible stays true because there is a track to show, while
    // shown also takes the open sheet into account. The reported height goes with the first, so
    // the page does not shift under the sheet.
    EXPECT_TRUE(overlay.cardVisible());
    EXPECT_FALSE(overlay.shown());
    EXPECT_EQ(inset.overlayHeight(), 96);
    // The height is worked out again even while the sheet covers the card, from 96 to 88.
    overlay.setWide(false);
    frames.drawFrame();
    EXPECT_EQ(inset.overlayHeight(), 88) << "64 + 24 with the bottom navigation";
    sheets.add(-1);
    EXPECT_TRUE(overlay.shown());
}

TEST_F(MiniPlayerTest, ASwipeStopsTheMusicAndTheNextTrackBringsTheCardBack)
{
    overlay.dismiss();
    EXPECT_FALSE(overlay.cardVisible()) << "the card leaves at once";
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("stop")});

    // The same track notified again keeps it dismissed.
    service.setState(MusicPlaybackStatus::paused, test::widgetTrack(QStringLiteral("1")));
    EXPECT_FALSE(overlay.cardVisible());
    // The stop clears the track; a new album shows the card again.
    service.setState(MusicPlaybackStatus::idle, std::nullopt);
    EXPECT_FALSE(overlay.cardVisible());
    // The last track outlives the cleared one, so it is the dismissal that hides the card here and
    // not the lack of a track.
    ASSERT_TRUE(overlay.lastTrack());
    service.setState(MusicPlaybackStatus::playing, test::widgetTrack(QStringLiteral("7")));
    EXPECT_TRUE(overlay.shown());
    // The key joins the server id and the track id, "s1" and "7".
    EXPECT_EQ(overlay.trackKey(), QStringLiteral("s1:7"));

    // Another track while dismissed also brings it back.
    overlay.dismiss();
    // No idle state comes between this time: the change of key from "s1:7" to "s1:8" is enough to
    // lift the dismissal.
    service.setState(MusicPlaybackStatus::playing, test::widgetTrack(QStringLiteral("8")));
    EXPECT_TRUE(overlay.shown());
}

TEST_F(MiniPlayerTest, InTvModeNothingIsShownAndTheReportedHeightStays)
{
    frames.drawFrame();
    // A marker that differs from the 0, 88 and 96 the overlay reports in these tests. Finding 12
    // afterwards shows that TV mode wrote nothing, not even a zero.
    inset.setOverlayHeight(12);
    overlay.setTvMode(true);
    frames.drawFrame();
    EXPECT_FALSE(overlay.cardVisible());
    EXPECT_EQ(inset.overlayHeight(), 12);
    service.setState(MusicPlaybackStatus::playing, test::widgetTrack(QStringLiteral("2")));
    frames.drawFrame();
    EXPECT_EQ(inset.overlayHeight(), 12);
}

TEST(MiniPlayerOverlay, WithoutAnyTrackSinceTheProfileStartedItIsEmptyAndReportsNothing)
{
    ManualFrameScheduler frames;
    MiniPlayerInsetController inset;
    test::FakeMusicPlaybackService service;
    MusicMiniPlayerOverlayState overlay;
    overlay.setFrameScheduler(&frames);
    overlay.setTvMode(false);
    overlay.setService(&service);
    overlay.setInsetController(&inset);
    // Again a marker: with no track so far the overlay must leave the 5 alone and not replace it
    // with 0.
    inset.setOverlayHeight(5);
    service.setState(MusicPlaybackStatus::idle, std::nullopt);
    frames.drawFrame();
    EXPECT_FALSE(overlay.lastTrack());
    EXPECT_EQ(inset.overlayHeight(), 5);
}

TEST(MiniPlayerPlacement, WideAtTheBottomRightOtherwiseAboveTheBottomInset)
{
    struct Case
    {
        bool wide;
        double navBar;
        bool suspended;
        double safeArea;
        MiniPlayerPlacement expected;
    };
    // The wide form ignores the bar of 80 and sits 16 from the right and bottom. The narrow form
    // adds 12 to one inset: 80 + 12 = 92 with the bar, 10 + 12 = 22 while the bar is suspended, 34
    // + 12 = 46 when the bar has no height.
    const Case cases[] = {
            {true, 80, false, 0, {.left = 0, .right = 16, .bottom = 16, .width = 380}},
            {false, 80, false, 10, {.left = 12, .right = 12, .bottom = 92, .width = 0}},
            {false, 80, true, 10, {.left = 12, .right = 12, .bottom = 22, .width = 0}},
            {false, 0, false, 34, {.left = 12, .right = 12, .bottom = 46, .width = 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(miniPlayerPlacement(c.wide, c.navBar, c.suspended, c.safeArea), c.expected)
                << c.wide << " " << c.navBar << " " << c.suspended;
}

TEST(MiniPlayerInsetController, EachValueNotifiesOnlyWhenItChanges)
{
    MiniPlayerInsetController inset;
    QSignalSpy bar(&inset, &MiniPlayerInsetController::navBarChanged);
    QSignalSpy height(&inset, &MiniPlayerInsetController::overlayHeightChanged);
    inset.setNavBarInset(80);
    inset.setNavBarInset(80);
    // Already false, so this sends nothing. The two bar signals come from the inset of 80 and from
    // suspending, which share navBarChanged.
    inset.setNavBarSuspended(false);
    inset.setNavBarSuspended(true);
    inset.setOverlayHeight(88);
    inset.setOverlayHeight(88);
    EXPECT_EQ(bar.count(), 2);
    EXPECT_EQ(height.count(), 1);
}

TEST(MiniPlayerCard, TheProgressFillIsClampedAndAbsentWithoutADuration)
{
    using D = PlayerDuration;
    // 30000 / 120000 is 0.25. Positions outside the track are held to 0 and 1, and a missing or
    // zero length gives 0 before any division.
    EXPECT_EQ(MiniPlayerCardState::progressFraction(D(30000), D(120000)), 0.25);
    EXPECT_EQ(MiniPlayerCardState::progressFraction(D(130000), D(120000)), 1.0);
    EXPECT_EQ(MiniPlayerCardState::progressFraction(D(-5), D(120000)), 0.0);
    EXPECT_EQ(MiniPlayerCardState::progressFraction(D(30000), std::nullopt), 0.0);
    EXPECT_EQ(MiniPlayerCardState::progressFraction(D(30000), D(0)), 0.0);

    test::FakeMusicPlaybackService service;
    service.durationValue = D(100000);
    service.positionValue = D(10000);
    MiniPlayerCardState card;
    card.setService(&service);
    EXPECT_DOUBLE_EQ(card.progress(), 0.1) << "the service's position before the first event";
    service.emitPosition(D(50000));
    // The position event reaches the card through the event loop; without this pass the card would
    // still answer with 0.1.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(card.progress(), 0.5);
    card.togglePlayPause();
    card.next();
    EXPECT_EQ(service.calls, (QStringList{QStringLiteral("togglePlayPause"), QStringLiteral("next")}));
}

} // namespace
} // namespace zorvan
