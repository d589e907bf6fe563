/*
 * Drives the shared IPTV controls with mouse and key events and checks what they run, how big they
 * are and where focus goes. The QML scene gives each clickable control a set position and the root
 * a counter for each action, so a test sends an event at known coordinates and reads the counter
 * back. Controls are looked up by objectName, while the sheet is reached through the root's alias
 * as a plain QObject. GoogleTest builds a new fixture for each test, so the counters start at 0
 * and a resize or an open sheet does not carry over.
 */
#include "tests/app/widgets/ui_scene.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The shared IPTV controls side by side, counting what each ran.
constexpr auto controlsQml = R"(
import QtQuick
import Zorvan

Item {
    id: root
    property int primary: 0
    property int secondary: 0
    property int pill: 0
    property int round: 0
    property int searchBar: 0
    property alias sheet: sheet
    width: 1280; height: 720

    IptvClickable {
        objectName: "clickable"
        x: 0; y: 0; width: 200; height: 100
        highlightRadius: 12
        onClicked: root.primary++
        onSecondaryClicked: root.secondary++
        Rectangle { width: 200; height: 100; color: "#202020" }
    }
    IptvPill {
        objectName: "pill"
        x: 0; y: 200
        label: "Guide"
        onClicked: root.pill++
        Text { text: "Guide"; color: "white"; font.pixelSize: 16 }
    }
    IptvRoundButton {
        objectName: "round"
        x: 300; y: 200
        icon: 0xE5D2
        tooltip: "Menu"
        glass: true
        onClicked: root.round++
    }
    IptvSearchBar {
        objectName: "searchBar"
        x: 0; y: 300; width: 400
        hint: "Search channels"
        onClicked: root.searchBar++
    }
    IptvDesktopPage {
        objectName: "page"
        y: 400; width: 1280; height: 200
        Item { objectName: "pageContent"; anchors.fill: parent }
    }
    IptvSheet {
        id: sheet
        FocusableWrapper { objectName: "sheetButton"; width: 100; height: 40 }
    }
}
)";

class IptvControlsScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper only returns from that helper. The macro makes SetUp
        // stop as well, so the lines below do not run on a scene that failed to load.
        ASSERT_NO_FATAL_FAILURE(loadHome(controlsQml));
        // Window and navigator get the same 1280x720 as the QML root, because the tests use
        // literal points and work out centred positions from 1280.
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        frame();
    }
    // A property that does not exist also reads as 0, so a misspelt counter shows up only where a
    // test expects it to rise.
    int count(const char *name) const { return home->property(name).toInt(); }
    // A missing highlight item counts as not highlighted. The EXPECT_TRUE in the hover test is
    // therefore what proves the item is found at all.
    bool highlighted() const
    {
        QQuickItem *highlight = item("iptvClickableHighlight");
        return highlight && highlight->isVisible();
    }
};

TEST_F(IptvControlsScene, TheClickableHighlightsWhileHoveredAndTellsPrimaryFromSecondaryClicks)
{
    // This point lies outside every control, so the next move really enters the clickable, which
    // covers 200x100 from the origin.
    QTest::mouseMove(&window, QPoint(700, 150));
    EXPECT_FALSE(highlighted());
    QTest::mouseMove(&window, QPoint(100, 50));
    EXPECT_TRUE(highlighted()) << "over it";
    EXPECT_EQ(item("clickable")->property("hovered").toBool(), true);
    QTest::mouseMove(&window, QPoint(700, 150));
    EXPECT_FALSE(highlighted()) << "the pointer left";

    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(count("primary"), 1);
    EXPECT_EQ(count("secondary"), 0);
    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(100, 50));
    EXPECT_EQ(count("primary"), 1) << "a right click never runs the primary action";
    EXPECT_EQ(count("secondary"), 1);
}

TEST_F(IptvControlsScene, EveryButtonRunsItsActionOnAClickEnterAndSpace)
{
    struct Case
    {
        const char *control;
        const char *counter;
        QPoint inside;
    };
    // Each point lies inside its control: the round button at (300, 200) is 44x44, so its middle
    // is (322, 222), and the search bar's middle is (200, 324). The pill's width depends on its
    // text, so its point stays near the left edge.
    const Case cases[] = {
            {"clickable", "primary", {100, 50}},
            {"pill", "pill", {20, 222}},
            {"round", "round", {322, 222}},
            {"searchBar", "searchBar", {200, 324}},
    };
    for (const Case &c : cases) {
        QQuickItem *control = item(c.control);
        ASSERT_TRUE(control) << c.control;
        const int before = count(c.counter);
        QTest::mouseClick(&window, Qt::LeftButton, {}, c.inside);
        EXPECT_EQ(count(c.counter), before + 1) << c.control << " clicked";
        // Keys go to the focused item, so each control needs focus before Enter and Space, or they
        // would reach another one.
        ASSERT_TRUE(requestFocusOnItem(control)) << c.control;
        press(Qt::Key_Return);
        EXPECT_EQ(count(c.counter), before + 2) << c.control << " with Enter";
        press(Qt::Key_Space);
        EXPECT_EQ(count(c.counter), before + 3) << c.control << " with Space";
    }
}

TEST_F(IptvControlsScene, ButtonsHaveTheirFixedSizes)
{
    struct Case
    {
        const char *control;
        qreal width;
        qreal height;
    };
    // The scene sets the search bar's width of 400. Its height and both sides of the round button
    // come from the controls themselves.
    const Case cases[] = {
            {"round", 44, 44},
            {"searchBar", 400, 48},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(item(c.control)->width(), c.width) << c.control;
        EXPECT_EQ(item(c.control)->height(), c.height) << c.control;
    }
    QQuickItem *pill = item("pill");
    EXPECT_EQ(pill->height(), 44);
    // Text width varies with the font, so only a lower bound is checked: 2 * 18 = 36 would be a
    // pill with no content.
    EXPECT_GT(pill->width(), 36) << "the content plus 18 on either side";
    EXPECT_EQ(pill->property("semanticLabel").toString(), QStringLiteral("Guide"));
}

TEST_F(IptvControlsScene, APageIsAtMostSevenHundredTwentyWideAtTheTopCentreAndASheetFiveHundredSixty)
{
    QQuickItem *box = item("iptvDesktopPageBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->width(), 720);
    EXPECT_EQ(box->x(), (1280 - 720) / 2);
    EXPECT_EQ(box->y(), 0);
    // Only the page shrinks here, not the window. 500 is below the 720 limit, so the box fills the
    // page and its x falls from 280 to 0.
    item("page")->setWidth(500);
    EXPECT_EQ(box->width(), 500) << "a narrower window gives the full width";
    EXPECT_EQ(box->x(), 0);

    QObject *sheet = home->property("sheet").value<QObject *>();
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "open");
    frame(2);
    EXPECT_EQ(sheet->property("width").toReal(), 560);
    EXPECT_EQ(sheet->property("x").toReal(), (1280 - 560) / 2);
    sheet->setProperty("desktop", false);
    EXPECT_EQ(sheet->property("width").toReal(), 1280) << "off the desktop, the full width";
}

TEST_F(IptvControlsScene, ASheetTakesTheKeysWhileOpenAndBackClosesIt)
{
    // The pill takes focus before the sheet opens because it is the item that must get focus back
    // at the end. Keyboard mode is also set first, since the focus check after opening depends on
    // it.
    ASSERT_TRUE(requestFocusOnItem(item("pill")));
    manager->inputMode().setMode(InputMode::keyboard);
    QObject *sheet = home->property("sheet").value<QObject *>();
    QSignalSpy dismissed(sheet, SIGNAL(dismissed()));
    QMetaObject::invokeMethod(sheet, "open");
    frame(2);
    EXPECT_EQ(focusedName(), QStringLiteral("sheetButton")) << "in keyboard mode the first control";
    // The sheet holds a single focusable control, so Down has no target inside it, and a leak
    // would move focus to the controls behind.
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), QStringLiteral("sheetButton")) << "arrows stay inside";
    press(Qt::Key_Escape);
    frame(2);
    EXPECT_FALSE(sheet->property("visible").toBool());
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(focusedName(), QStringLiteral("pill")) << "focus back where it was";
}

} // namespace
} // namespace zorvan
