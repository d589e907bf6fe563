/*
 * Runs the text dialog in a real scene, with key presses sent to the window and the focus read
 * back by name. The dialog hands its answer over through a task once it closes, so the test draws
 * frames between the steps and then looks at the captured value.
 */
#include "app/i18n/translations.h"
#include "app/widgets/text_input_dialog.h"
#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

constexpr auto homeQml = R"(
import QtQuick
import Zorvan

Item {
    FocusableWrapper { objectName: "homeButton"; width: 80; height: 40 }
}
)";

class TextInputDialogScene : public test::UiScene
{
protected:
    void SetUp() override { loadHome(homeQml); }
    // Sends each character as the text of a key press with an unknown key code, so the field takes
    // the text and no shortcut matches.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&window, &down);
        }
    }
};

TEST_F(TextInputDialogScene, EnterInTheFieldGoesToSaveAndSaveClosesWithTheTypedText)
{
    // The outer optional stays empty while the dialog is open. The inner one is the dialog's own
    // result.
    std::optional<std::optional<QString>> answer;
    auto task =
            test::captureInto(showTextInputDialog(home, locale.currentTranslations(), {.title = u"Name"_s}), &answer);
    frame(2);
    EXPECT_EQ(focusedName(), u"TextInputField"_s);
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(focusedName(), u"TextInputSave"_s);
    press(Qt::Key_Return);
    frame();
    EXPECT_FALSE(answer.has_value()) << "an empty text is refused";
    EXPECT_EQ(item("dialogError")->property("text").toString(), u"Required"_s);

    press(Qt::Key_Left);
    EXPECT_EQ(focusedName(), u"TextInputCancel"_s);
    press(Qt::Key_Up);
    frame();
    ASSERT_EQ(focusedName(), u"TextInputField"_s);
    type(u"Den"_s);
    EXPECT_FALSE(item("dialogError")->isVisible()) << "the error follows the typing";
    // The first Return moves from the field to Save, the second presses it.
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    frame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>(u"Den"_s));
    EXPECT_EQ(navigator->depth(), 1);
}

} // namespace
} // namespace zorvan
