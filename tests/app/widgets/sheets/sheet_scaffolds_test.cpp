/*
 * Loads one QML scene and checks the sheet page scaffold, the scrolling page scaffold, the stat
 * chip and the dimming scrim in it. Pages are components held as properties of the scene's root; a
 * test shows them in the overlay host or pushes them on the navigator, lets a few frames run, and
 * then reads the focus, the page depth or the back counters. The input mode must be set before a
 * page opens, since it decides whether the page places its first focus. The scrim is checked by
 * the grey level of rendered pixels.
 */
#include "app/widgets/sheets/sheet_scaffolds.h"

#include "app/widgets/sheets/overlay_sheet.h"
#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// The scrims are white and stand apart in one column from x 700 to 800, so a pixel's grey level
// shows how opaque the scrim is there. In the swapping page both loaders share one spot, and
// flipping inRoom destroys the focused control while creating its replacement.
constexpr auto sheetScaffoldsSceneQml = R"(
import QtQuick
import Zorvan

Item {
    id: home
    property int backs: 0
    property Component pageWithBack: Component {
        BottomSheetPageScaffold {
            title: "Details"
            implicitHeight: 160
            onBack: home.backs++
            FocusableWrapper { objectName: "inPage"; width: 100; height: 40 }
        }
    }
    property Component plainPage: Component {
        BottomSheetPageScaffold {
            title: "Options"
            implicitHeight: 160
            FocusableWrapper { objectName: "inPlain"; width: 100; height: 40 }
        }
    }
    property Component scrollPage: Component {
        FocusedScrollScaffold {
            title: "Settings"
            actions: [ FocusableWrapper { objectName: "barAction"; width: 40; height: 40 } ]
            FocusableWrapper { objectName: "firstRow"; width: 200; height: 40 }
        }
    }
    property Component scrollPageWithBack: Component {
        FocusedScrollScaffold {
            property int backs: 0
            title: "Playback"
            onBack: backs++
            FocusableWrapper { objectName: "firstSetting"; width: 200; height: 40 }
        }
    }
    property Component swappingPage: Component {
        FocusedScrollScaffold {
            id: swapping
            property bool inRoom: true
            title: "Together"
            Item {
                width: 200; height: 100
                Loader {
                    active: swapping.inRoom
                    sourceComponent: FocusableWrapper { objectName: "endRoom"; width: 200; height: 40 }
                }
                Loader {
                    active: !swapping.inRoom
                    sourceComponent: FocusableWrapper { objectName: "createRoom"; width: 200; height: 40 }
                }
            }
        }
    }
    StatChip { objectName: "chip"; x: 0; y: 500; icon: 0xe02c; label: "4K" }
    StatChip { objectName: "plainChip"; x: 200; y: 500; label: "4K"; backgroundColor: "red" }
    OverlaySheetHost { objectName: "host"; anchors.fill: parent }
    AnimatedDimScrim {
        objectName: "fadingScrim"
        x: 700; y: 0; width: 100; height: 50
        color: "white"; topFadeHeight: 80; active: true
    }
    AnimatedDimScrim {
        objectName: "twoFadeScrim"
        x: 700; y: 200; width: 100; height: 60
        color: "white"; topFadeHeight: 10; bottomFadeHeight: 30; active: true
    }
    AnimatedDimScrim {
        objectName: "flatScrim"
        x: 700; y: 100; width: 100; height: 50
        color: "white"; active: true
    }
}
)";

class SheetScaffolds : public test::UiScene
{
protected:
    void SetUp() override
    {
        loadHome(sheetScaffoldsSceneQml);
        host = qobject_cast<OverlaySheetHostState *>(item("host"));
        ASSERT_TRUE(host);
    }
    // The name must be a component property of the scene's root; with any other name this would
    // dereference null.
    QQmlComponent &page(const char *name) { return *home->property(name).value<QQmlComponent *>(); }
    // Grabs the window anew on each call, so a property changed just before is already in the
    // pixel read.
    int grey(QPoint at) { return qGray(window.grabWindow().pixel(at)); }

    OverlaySheetHostState *host = nullptr;
};

TEST_F(SheetScaffolds, BackOnAPageWithABackActionGoesBackInsteadOfClosing)
{
    manager->inputMode().setMode(InputMode::keyboard);
    // The page without a back action lies underneath, so one stack shows both outcomes: Escape on
    // the top page runs only that page's own action, and after the pop the same key closes the
    // sheet.
    auto first = host->show(page("plainPage"));
    auto second = host->push(page("pageWithBack"));
    frame(2);
    ASSERT_EQ(focusedName(), u"inPage"_s);
    press(Qt::Key_Escape);
    EXPECT_EQ(home->property("backs").toInt(), 1);
    EXPECT_EQ(host->pageCount(), 2) << "the page's back action decides";
    EXPECT_FALSE(host->isClosing());

    host->pop();
    frame(2);
    ASSERT_EQ(focusedName(), u"inPlain"_s);
    press(Qt::Key_Escape);
    EXPECT_TRUE(host->isClosing()) << "no back action: the sheet closes";
}

TEST_F(SheetScaffolds, TheCloseButtonClosesTheWholeStack)
{
    auto first = host->show(page("plainPage"));
    auto second = host->push(page("pageWithBack"));
    QQuickItem *close = nullptr;
    // Several pages of the stack can hold a button of this name, so only one that is visible and
    // in a window is taken.
    for (QQuickItem *candidate : host->findChildren<QQuickItem *>(u"sheetCloseButton"_s)) {
        if (candidate->isVisible() && candidate->window())
            close = candidate;
    }
    ASSERT_TRUE(close);
    // The page is reached as the button's grandparent, so this depends on how deep the button sits
    // in the page. The upper page has a back action, yet closing ends the whole sheet and does not
    // go back one page.
    qobject_cast<SheetPageState *>(close->parentItem()->parentItem())->closeSheet();
    EXPECT_TRUE(host->isClosing());
}

TEST_F(SheetScaffolds, AScrollPagePlacesItsFirstFocusInTheContentAndBackPopsIt)
{
    manager->inputMode().setMode(InputMode::keyboard);
    // This page also has a focusable action in its app bar, a rival for the first focus that must
    // lose to the content row.
    Route *route = navigator->pushComponent(&page("scrollPage"));
    ASSERT_TRUE(route);
    EXPECT_EQ(focusedName(), QString()) << "not before the first frame";
    frame(2);
    EXPECT_EQ(focusedName(), u"firstRow"_s) << "the app bar stays out until the first focus is placed";
    auto *scaffold = qobject_cast<FocusedScrollScaffoldState *>(route->item());
    ASSERT_TRUE(scaffold);
    EXPECT_TRUE(scaffold->firstFocusPlaced());
    EXPECT_FALSE(scaffold->appBarInFocus());
    press(Qt::Key_Escape);
    // The page defines no back action, so Escape falls through to the navigator and only the home
    // page remains.
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(SheetScaffolds, AScrollPageOpenedWithTheMouseWaitsForKeysAndItsBackActionReplacesThePop)
{
    manager->inputMode().setMode(InputMode::pointer);
    Route *route = navigator->pushComponent(&page("scrollPageWithBack"));
    ASSERT_TRUE(route);
    frame(2);
    auto *scaffold = qobject_cast<FocusedScrollScaffoldState *>(route->item());
    ASSERT_TRUE(scaffold);
    EXPECT_FALSE(scaffold->firstFocusPlaced()) << "opened with the mouse: the page places nothing";
    EXPECT_FALSE(scaffold->appBarInFocus());
    EXPECT_EQ(manager->primaryFocus(), &route->node()) << "the page holds the focus, nothing inside it";
    // Works although no control is focused, because the route's own node holds the focus and
    // receives the key.
    press(Qt::Key_Escape);
    EXPECT_EQ(scaffold->property("backs").toInt(), 1) << "keys still reach the page";

    manager->inputMode().setMode(InputMode::keyboard);
    frame(2);
    EXPECT_TRUE(scaffold->firstFocusPlaced()) << "the first switch to keys places it";
    EXPECT_EQ(focusedName(), u"firstSetting"_s) << "in the content, not on the back button";
    press(Qt::Key_Escape);
    EXPECT_EQ(scaffold->property("backs").toInt(), 2);
    EXPECT_EQ(navigator->depth(), 2) << "only the back action runs";
    // A direct call takes the same path as the key: the third count goes up and the page stays on
    // the navigator.
    scaffold->goBack();
    EXPECT_EQ(scaffold->property("backs").toInt(), 3);
    EXPECT_EQ(navigator->depth(), 2);
}

TEST_F(SheetScaffolds, AnArrowOnAScrollPageOpenedWithTheMouseLandsOnItsFirstSetting)
{
    manager->inputMode().setMode(InputMode::pointer);
    Route *route = navigator->pushComponent(&page("scrollPage"));
    ASSERT_TRUE(route);
    frame(2);
    ASSERT_EQ(focusedName(), QString());
    // No mode is set by hand here: the arrow key alone must bring the focus in. It has to land at
    // once, and the frames that follow must not move it elsewhere.
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"firstRow"_s) << "the app bar is still out of focus";
    frame(2);
    EXPECT_EQ(focusedName(), u"firstRow"_s);
    EXPECT_TRUE(qobject_cast<FocusedScrollScaffoldState *>(route->item())->firstFocusPlaced());
}

TEST_F(SheetScaffolds, AScrollPageWhoseFocusedControlGoesPlacesTheFocusAgainAndBackStillLeaves)
{
    manager->inputMode().setMode(InputMode::keyboard);
    Route *route = navigator->pushComponent(&page("swappingPage"));
    ASSERT_TRUE(route);
    frame(2);
    ASSERT_EQ(focusedName(), u"endRoom"_s);
    // The content under the focus is replaced: keys must not fall into the void.
    route->item()->setProperty("inRoom", false);
    // Makes sure the unloaded control is really deleted before the frames run, so the page has to
    // recover from a focus that no longer exists.
    flushDeletes();
    frame(3);
    EXPECT_EQ(focusedName(), u"createRoom"_s);
    press(Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1) << "Back still reaches the page";
}

TEST_F(SheetScaffolds, AScrollPageWithTheMouseKeepsALostFocusUnseenAndBackStillLeaves)
{
    manager->inputMode().setMode(InputMode::keyboard);
    Route *route = navigator->pushComponent(&page("swappingPage"));
    ASSERT_TRUE(route);
    frame(2);
    ASSERT_EQ(focusedName(), u"endRoom"_s);
    // The switch comes after the first focus was placed, so this covers a page that once had a
    // focused control and loses it while the mouse is in use.
    manager->inputMode().setMode(InputMode::pointer);
    route->item()->setProperty("inRoom", false);
    flushDeletes();
    frame(3);
    EXPECT_EQ(focusedName(), QString()) << "with the mouse no control takes the focus until keys are used";
    press(Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1) << "Back still reaches the page";
}

TEST_F(SheetScaffolds, AStatChipIsAPillAroundItsLeadingElementAndLabel)
{
    // 10 + icon + 4 + label + 10 wide; without an icon no gap; the surface
    // colour unless given another.
    QQuickItem *chip = item("chip");
    QQuickItem *plain = item("plainChip");
    ASSERT_TRUE(chip && plain);
    // Both chips carry the same text, so this one label width serves for both. The plain chip adds
    // 10 on each side; the other adds a gap of 4 and its icon as well, hence more than label + 24.
    const qreal label = plain->findChild<QQuickItem *>(u"statChipLabel"_s)->implicitWidth();
    EXPECT_DOUBLE_EQ(plain->implicitWidth(), label + 20);
    EXPECT_GT(chip->implicitWidth(), label + 20 + 4);
    EXPECT_DOUBLE_EQ(chip->property("radius").toReal(), chip->height() / 2);
    EXPECT_EQ(plain->property("color").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(chip->property("color").value<QColor>(), theme.surface());
}

TEST_F(SheetScaffolds, ATopFadeTallerThanTheScrimIsAGradientOverTheWholeBox)
{
    // The fade is 80 high but the box only 50, so the gradient is fitted to the box. Full strength
    // is 0.4 * 255 = 102, and the last row, at 49.5 / 50 of the way, comes to about 101.
    const int top = grey(QPoint(750, 0));
    const int bottom = grey(QPoint(750, 49));
    const int flat = grey(QPoint(750, 125));
    EXPECT_LE(top, 3) << "transparent at the top edge";
    EXPECT_NEAR(bottom, 100, 4) << "nearly the full 0.4 at the bottom edge";
    EXPECT_NEAR(flat, 102, 2) << "without a fade: 0.4 throughout";
    // This box runs from y 200 to 260: the top band ends at 210 and the bottom one starts at 230.
    // Row 245 is half way through the lower band, so about half of 102 is left.
    EXPECT_LE(grey(QPoint(750, 200)), 12) << "a top fade above";
    EXPECT_NEAR(grey(QPoint(750, 225)), 102, 2) << "the full 0.4 between the bands";
    EXPECT_LE(grey(QPoint(750, 259)), 6) << "thinning out to the bottom edge";
    EXPECT_NEAR(grey(QPoint(750, 245)), 51, 8) << "half way down the bottom band";
    // The box is 60 high and the top band keeps its 10, so the bottom band is cut from 200 to 50
    // and starts at y 210. Row 213 is then barely into it: 102 * (1 - 3.5 / 50) is about 95,
    // within the tolerance.
    item("twoFadeScrim")->setProperty("bottomFadeHeight", 200);
    EXPECT_NEAR(grey(QPoint(750, 213)), 98, 6) << "the bottom band takes only what the top one leaves";
    item("flatScrim")->setProperty("active", false);
    EXPECT_EQ(grey(QPoint(750, 125)), 0) << "inactive: nothing drawn";
}

} // namespace
} // namespace zorvan
