/*
 * Loads a small QML scene and checks that a card draws the focus border on behalf of the wrapper
 * around it. The test moves focus between wrappers and switches the input mode, then reads both
 * the state objects and the pixels of a grabbed window, so the flag and the picture have to agree.
 */
#include "app/focus/card_focus_border.h"

#include "tests/app/widgets/ui_scene.h"

namespace zorvan {
namespace {

constexpr auto cardFocusBorderSceneQml = R"(
import QtQuick
import Zorvan

Item {
    FocusableWrapper {
        objectName: "card"
        x: 10; y: 10; width: 100; height: 150
        delegateFocusBorder: true
        disableScale: true
        Column {
            CardFocusBorder {
                objectName: "poster"
                width: 100; height: 100
                radius: 6
                Rectangle { anchors.fill: parent; color: "#303030" }
            }
        }
    }
    FocusableWrapper { objectName: "other"; x: 200; y: 10; width: 100; height: 100 }
    CardFocusBorder { objectName: "loose"; x: 400; y: 10; width: 50; height: 50 }
}
)";

class CardFocusBorderScene : public test::UiScene
{
protected:
    void SetUp() override { loadHome(cardFocusBorderSceneQml); }
    CardFocusBorderState *border(const char *name) { return qobject_cast<CardFocusBorderState *>(item(name)); }
    QColor pixel(QPoint at) { return QColor::fromRgb(window.grabWindow().pixel(at)); }
};

TEST_F(CardFocusBorderScene, ACardDrawsTheBorderOfTheWrapperThatDelegatesIt)
{
    CardFocusBorderState *poster = border("poster");
    CardFocusBorderState *loose = border("loose");
    ASSERT_TRUE(poster && loose);
    EXPECT_TRUE(poster->inScope());
    EXPECT_FALSE(loose->inScope()) << "outside a delegating wrapper: the content alone";
    EXPECT_FALSE(loose->findChild<QQuickItem *>(QStringLiteral("cardFocusBorder"))->isVisible());

    manager->inputMode().setMode(InputMode::keyboard);
    ASSERT_TRUE(qobject_cast<FocusableWrapperState *>(item("card"))->requestFocus());
    EXPECT_TRUE(poster->isFocused());
    // The wrapper starts at (10, 10). Point (11, 60) is one pixel inside the poster's left edge
    // and halfway down it; (11, 135) is below the poster, which ends at y 110, but still inside
    // the wrapper, which ends at 160.
    const QPoint insidePoster(10 + 1, 10 + 50);
    const QPoint belowPoster(10 + 1, 10 + 125);
    EXPECT_EQ(pixel(insidePoster), QColor(0xED, 0xED, 0xED)) << "the card's border";
    EXPECT_EQ(pixel(belowPoster), QColor(0, 0, 0)) << "no chrome of the wrapper's own";

    ASSERT_TRUE(qobject_cast<FocusableWrapperState *>(item("other"))->requestFocus());
    EXPECT_FALSE(poster->isFocused());
    EXPECT_EQ(pixel(insidePoster), QColor(0x30, 0x30, 0x30));

    ASSERT_TRUE(qobject_cast<FocusableWrapperState *>(item("card"))->requestFocus());
    // Focus stays on the wrapper here; the mode change alone has to clear the card's flag.
    manager->inputMode().setMode(InputMode::pointer);
    EXPECT_FALSE(poster->isFocused()) << "focus is drawn in keyboard mode only";
}

} // namespace
} // namespace zorvan
