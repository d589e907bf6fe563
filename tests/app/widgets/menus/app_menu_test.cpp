/*
 * Checks the app menu from its size and position calculations up to real key handling. The
 * geometry tests call the free functions with tables of cases and need no scene. The scene tests
 * load a home page with a focusable button and a menu button, open a menu as a second route on the
 * navigator, and follow focus, the returned value and the route depth until it closes. Input mode
 * matters: a menu opened by keyboard focuses its first row, one opened by pointer does not.
 */
#include "app/widgets/menus/app_menu.h"
#include "tests/app/widgets/ui_scene.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// Without a value, the label itself becomes the value, so a row made from "a" returns "a" when
// chosen.
AppMenuItem menuItem(const QString &label, QVariant value = {})
{
    AppMenuItem entry;
    entry.label = label;
    entry.value = value.isValid() ? value : QVariant(label);
    return entry;
}

TEST(AppMenuGeometryTest, EstimatesFromTheEntries)
{
    struct Case
    {
        const char *name;
        AppMenuEntries entries;
        qreal height;
        qreal width;
    };
    AppMenuItem withSubtitle = menuItem(u"Play"_s);
    withSubtitle.subtitle = u"From the start"_s;
    AppMenuItem unlabelled;
    // The heights add up from 10 for the menu plus 42 for a plain item, 54 with a subtitle, 9 for
    // a divider and 32 for a header. Three plain items give 10 + 3 * 42 = 136. Widths stay between
    // 220 and 360, so of these cases only the label of 24 characters, at 276, falls in between.
    const Case cases[] = {
            {"three plain items, 12 characters",
             {menuItem(u"Mark watched"_s), menuItem(u"a"_s), menuItem(u"b"_s)},
             136,
             220},
            {"a label of 40 characters is capped", {menuItem(QString(40, u'x'))}, 52, 360},
            {"24 characters", {menuItem(QString(24, u'x'))}, 52, 276},
            {"subtitle, divider, header", {withSubtitle, AppMenuDivider{}, AppMenuHeader{}}, 10 + 54 + 9 + 32, 220},
            {"an item without label counts 0", {unlabelled}, 52, 220},
    };
    for (const Case &c : cases) {
        // Adds the case's name to any failure inside the loop, since the checks below do not print
        // it.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(estimateMenuHeight(c.entries), c.height);
        EXPECT_EQ(estimateMenuWidth(c.entries), c.width);
    }
}

TEST(AppMenuGeometryTest, PlacesTheMenuInsideTheWindow)
{
    using Align = AppMenuAnchorAlignment;
    const QSizeF screen(1280, 720);
    const QSizeF menu(220, 136);
    struct Case
    {
        const char *name;
        QSizeF screen;
        std::optional<QRectF> anchor;
        Align align;
        std::optional<QPointF> position;
        QPointF expected;
    };
    // The menu is 220 by 136, keeps 8 from the window's edges and 4 from its anchor. Below the
    // first anchor: 100 + 40 + 4 = 144. Right edges aligned: 300 + 40 - 220 = 120. Near the bottom
    // it would end at 704 + 136 = 840, past 720, so it goes above at 660 - 4 - 136 = 520. At the
    // right edge it is held at 1280 - 220 - 8 = 1052. In the window 200 wide that sum would be
    // negative, so the left margin of 8 wins.
    const Case cases[] = {
            {"below the anchor, left edges aligned", screen, QRectF(100, 100, 40, 40), Align::start, {}, {100, 144}},
            {"right edges aligned", screen, QRectF(300, 100, 40, 40), Align::end, {}, {120, 144}},
            {"centred on the anchor", screen, QRectF(300, 100, 40, 40), Align::center, {}, {210, 144}},
            {"above an anchor near the bottom", screen, QRectF(100, 660, 40, 40), Align::start, {}, {100, 520}},
            {"pushed left of the right edge", screen, QRectF(1250, 100, 20, 20), Align::start, {}, {1052, 124}},
            {"centred on a point", screen, {}, Align::start, QPointF(400, 300), {290, 232}},
            {"centred on the screen", screen, {}, Align::start, {}, {530, 292}},
            {"a point in a corner is clamped", screen, {}, Align::start, QPointF(0, 0), {8, 8}},
            {"a narrow window keeps the left margin",
             QSizeF(200, 720),
             QRectF(150, 100, 20, 20),
             Align::start,
             {},
             {8, 124}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveMenuPosition(c.screen, menu, c.anchor, c.align, c.position), c.expected);
    }
    // The width never drops below 220, even on a window narrower than 236.
    EXPECT_EQ(appMenuSize({menuItem(u"x"_s)}, QSizeF(200, 720)), QSizeF(220, 52));
    // Both sides lose two margins of 8: the width is capped at 300 - 16 = 284 and the height at 40
    // - 16 = 24. With a window of size zero the height stops at 0 instead of going negative.
    EXPECT_EQ(appMenuSize({menuItem(QString(40, u'x'))}, QSizeF(300, 40)), QSizeF(284, 24));
    EXPECT_EQ(appMenuSize({menuItem(u"x"_s)}, QSizeF(0, 0)).height(), 0);
}

TEST(AppMenuGeometryTest, ScaleOriginIsAnAlignmentOfTheScreen)
{
    const QSizeF screen(1000, 500);
    // Coordinates run from -1 to 1 with the screen's centre at 0: (750 - 500) / 500 = 0.5 and (0 -
    // 250) / 250 = -1. For an anchor its centre counts, so x = 50 gives -0.9. Points outside the
    // screen are clamped to 1.
    EXPECT_EQ(menuScaleOrigin(screen, {}, QPointF(750, 0)), QPointF(0.5, -1));
    EXPECT_EQ(menuScaleOrigin(screen, QRectF(0, 200, 100, 100), {}), QPointF(-0.9, 0));
    EXPECT_EQ(menuScaleOrigin(screen, {}, {}), QPointF(0, 0));
    EXPECT_EQ(menuScaleOrigin(screen, {}, QPointF(2000, 1000)), QPointF(1, 1));
    // A screen without size would mean dividing by zero, so the centre is returned.
    EXPECT_EQ(menuScaleOrigin(QSizeF(0, 0), {}, QPointF(10, 10)), QPointF(0, 0));
}

TEST(AppMenuGeometryTest, EntriesFromQml)
{
    // The keys of each map decide its kind: "divider" and "header" make their own entry types, and
    // the others become items. Left-out fields stay unset, as the missing subtitle of the first
    // item shows.
    const QVariantList list{QVariantMap{{"value", 3}, {"label", "Three"}, {"selected", true}, {"icon", 0xE668}},
                            QVariantMap{{"divider", true}}, QVariantMap{{"header", "Server"}},
                            QVariantMap{{"value", "x"}, {"label", "Delete"}, {"isDestructive", true}}};
    const AppMenuEntries entries = appMenuEntriesFromQml(list);
    ASSERT_EQ(entries.size(), 4u);
    const auto &first = std::get<AppMenuItem>(entries[0]);
    EXPECT_EQ(first.value.toInt(), 3);
    EXPECT_TRUE(first.selected);
    EXPECT_EQ(first.icon, 0xE668u);
    EXPECT_FALSE(first.subtitle.has_value());
    EXPECT_TRUE(std::holds_alternative<AppMenuDivider>(entries[1]));
    EXPECT_EQ(std::get<AppMenuHeader>(entries[2]).text, u"Server"_s);
    EXPECT_TRUE(std::get<AppMenuItem>(entries[3]).isDestructive);
    // On the way back to QML the entries gain a "first" flag, true at index 0 and false for the
    // later row checked here.
    EXPECT_EQ(appMenuEntriesForQml(entries)[0].toMap().value("first").toBool(), true);
    EXPECT_EQ(appMenuEntriesForQml(entries)[3].toMap().value("first").toBool(), false);
}

constexpr auto appMenuSceneQml = R"(
import QtQuick
import Zorvan

Item {
    property var chosen: []
    FocusableWrapper { objectName: "homeButton"; width: 80; height: 40; onSelect: {} }
    AppMenuButton {
        objectName: "menuButton"
        x: 100; y: 100; width: 40; height: 40
        itemBuilder: () => [{value: "a", label: "Alpha"}, {value: "b", label: "Beta", isDestructive: true}]
        onSelected: value => chosen = chosen.concat([value])
    }
}
)";

class AppMenuScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        loadHome(appMenuSceneQml);
        // Gives focus a known owner before the menu opens, so a test can check that it returns
        // there after closing.
        manager->requestFocus(FocusNode::of(item("homeButton")));
        frame();
    }
    // The two levels keep three outcomes apart: outer empty means that the menu is still open,
    // inner empty that it closed without a choice, and a value that a row was chosen.
    std::optional<std::optional<QVariant>> result;
    QCoro::Task<void> open(bool focusFirstItem)
    {
        AppMenuRequest request;
        // Row names count every entry, including the divider at index 1, so the three items are
        // menuItem0, menuItem2 and menuItem3.
        request.entries = {menuItem(u"One"_s, 1), AppMenuDivider{}, menuItem(u"Two"_s, 2), menuItem(u"Three"_s, 3)};
        request.anchorRect = QRectF(100, 100, 40, 40);
        request.focusFirstItem = focusFirstItem;
        return test::captureInto(showAppMenu(*navigator, std::move(request)), &result);
    }
};

TEST_F(AppMenuScene, KeysMoveAmongRowsAndSelectChooses)
{
    // A menu focuses its first row when opened by keys.
    manager->inputMode().setMode(InputMode::keyboard);
    // The task is kept in a variable for the whole test, because the menu's result arrives through
    // it later.
    auto task = open(true);
    frame(2);
    // The rows count for traversal once the menu has faded in.
    QTest::qWaitFor([this] { return item("appMenuSurface")->opacity() >= 1; }, 2000);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(focusedName().toStdString(), "menuItem0");
    QQuickItem *surface = item("appMenuSurface");
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->position(), QPointF(100, 144));
    EXPECT_EQ(surface->width(), 220);

    // The divider cannot take focus, so one step down leads from menuItem0 to menuItem2.
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName().toStdString(), "menuItem2");
    // Left and Right are consumed without moving.
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName().toStdString(), "menuItem2");
    press(Qt::Key_Return);
    frame();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->toInt(), 2);
    EXPECT_EQ(navigator->depth(), 1);
    // The release belongs to the press that chose the row and arrives after the menu has gone. It
    // reaches the home button, which has to keep its focus.
    send(Qt::Key_Return, QEvent::KeyRelease);
    EXPECT_EQ(focusedName().toStdString(), "homeButton");
}

TEST_F(AppMenuScene, BackClosesWithoutAValueOnItsKeyUp)
{
    auto task = open(false);
    frame(2);
    EXPECT_NE(focusedName(), u"menuItem0"_s);
    // The menu was opened without a focused row, so the test puts focus inside it to have the
    // Escape key arrive there.
    manager->requestFocus(FocusNode::of(item("menuItem3")));
    // Two presses without a release resemble a held key. The menu stays open until the release, so
    // that release does not reach the page below and count as a second Back.
    send(Qt::Key_Escape, QEvent::KeyPress);
    send(Qt::Key_Escape, QEvent::KeyPress);
    frame();
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_FALSE(result.has_value());
    send(Qt::Key_Escape, QEvent::KeyRelease);
    frame();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(AppMenuScene, DismissingAndTheButton)
{
    // The barrier (or a right-button press) dismisses.
    auto task = open(false);
    frame(2);
    // The popup is looked up under the current route's item, so the search cannot pick up anything
    // from the home page.
    auto *popup = navigator->currentRoute()->item()->findChild<AppMenuPopupState *>();
    ASSERT_TRUE(popup);
    popup->dismiss();
    frame();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());

    // Opened by the pointer: no row focused; the choice reaches the button's handler.
    auto *button = qobject_cast<AppMenuButtonState *>(item("menuButton"));
    ASSERT_TRUE(button);
    manager->inputMode().setMode(InputMode::pointer);
    button->press();
    frame(2);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_FALSE(focusedName().startsWith(u"menuItem"_s));
    QQuickItem *beta = item("menuItem1");
    ASSERT_TRUE(beta);
    // rgba() puts alpha first, so the leading FF means full opacity. This is the foreground of a
    // row marked isDestructive.
    EXPECT_EQ(beta->property("foreground").value<QColor>().rgba(), 0xFFFF453A);
    // Activates the row directly, without a simulated click, so the check covers the way from the
    // row to the button's onSelected handler.
    QMetaObject::invokeMethod(beta, "activated");
    frame();
    EXPECT_EQ(home->property("chosen").toList(), QVariantList{u"b"_s});

    // By keyboard: the first row takes focus.
    manager->inputMode().setMode(InputMode::keyboard);
    button->press();
    frame(2);
    EXPECT_EQ(focusedName().toStdString(), "menuItem0");
    press(Qt::Key_Escape);
    frame();
    EXPECT_EQ(navigator->depth(), 1);
}

} // namespace
} // namespace zorvan
