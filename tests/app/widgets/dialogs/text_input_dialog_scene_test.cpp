/*
 * Plays through text entry in a real window, first with the text input dialog and then with bare
 * text fields, on the desktop and in the TV layout. Key events go to the window and pad presses go
 * through a fake gamepad source into the gamepad service, so focus moves along the same road for
 * both. Focus then decides what happens: on a TV it opens the on-screen keyboard for a block of
 * text, or makes the bridge report platform input for a line. Frames are drawn by hand, and a test
 * has to draw them before it looks at focus, routes or reports.
 */
#include "app/i18n/translations.h"
#include "app/services/input/gamepad_service.h"
#include "app/widgets/dialogs/text_input_dialog.h"
#include "app/widgets/text_input/focusable_text_field.h"
#include "app/widgets/text_input/native_tv_text_input_bridge.h"
#include "tests/app/services/fake_gamepad_source.h"
#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::homeButtonQml;

// A scene with the TV layout switched by `tv` (the "force_tv_mode" answer),
// a fake gamepad on its key road and the platform input bridge of its window.
class TvSwitchScene : public test::UiScene
{
protected:
    // The order matters: the focus manager must exist before the service can attach to it, and the
    // bridge must exist before the page with the fields is loaded.
    void loadWithPad(const QByteArray &qml)
    {
        // The layout is asked through a callback that reads the member at each call, so a test can
        // switch tv after the scene has been loaded.
        FocusManager &focus = FocusManager::install(window, {.frames = &frames, .tvMode = [this] { return tv; }});
        auto source = std::make_unique<test::FakeGamepadSource>();
        // The source is moved into the service on the next line; pad is a plain pointer kept to
        // press buttons and read counters, and it owns nothing.
        pad = source.get();
        gamepad = std::make_unique<GamepadService>(std::move(source), clock);
        gamepad->attachWindow(focus);
        test::runTask(gamepad->start());
        gamepad->onWindowFocus();
        // The window's fields find the bridge when they come into it.
        bridge = new NativeTvTextInputFocusBridge(
                gamepad.get(), [this] { return tv; }, std::nullopt, &window);
        loadHome(qml);
    }
    void TearDown() override
    {
        // The navigator goes first, while the gamepad service still exists.
        navigator.reset();
        gamepad.reset();
    }

    bool tv = false;
    test::FakeGamepadSource *pad = nullptr;
    std::unique_ptr<GamepadService> gamepad;
    NativeTvTextInputFocusBridge *bridge = nullptr;
};

class TextInputDialogScene : public TvSwitchScene
{
protected:
    void SetUp() override { loadWithPad(homeButtonQml); }
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // The key is unknown and the character travels as the event's text, so the press can
            // only act as typing and not as a navigation key.
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&window, &down);
        }
    }
    // One press of a pad button, each half delivered after its frame.
    void padPress(GamepadButton button, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            pad->button(button, true);
            frame();
            pad->button(button, false);
            frame();
        }
    }
};

TEST_F(TextInputDialogScene, EnterSubmitsALineAndSaveClosesWithTheTypedText)
{
    // The outer optional stays empty while the dialog is open. Once it is filled, the inner one is
    // the dialog's own answer.
    std::optional<std::optional<QString>> answer;
    auto task =
            test::captureInto(showTextInputDialog(home, locale.currentTranslations(), {.title = u"Name"_s}), &answer);
    frame(2);
    EXPECT_EQ(focusedName(), u"TextInputField"_s);
    // Return on the untouched field submits an empty text. The dialog stays open, shows its error
    // and leaves the focus where it was.
    press(Qt::Key_Return);
    frame();
    EXPECT_FALSE(answer.has_value()) << "an empty text is refused";
    EXPECT_EQ(item("dialogError")->property("text").toString(), u"Required"_s);
    EXPECT_EQ(focusedName(), u"TextInputField"_s);

    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"TextInputSave"_s) << "a line's Down leaves it";
    press(Qt::Key_Left);
    EXPECT_EQ(focusedName(), u"TextInputCancel"_s);
    press(Qt::Key_Up);
    frame();
    ASSERT_EQ(focusedName(), u"TextInputField"_s);
    type(u"Den"_s);
    EXPECT_FALSE(item("dialogError")->isVisible()) << "the error follows the typing";
    press(Qt::Key_Return);
    frame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>(u"Den"_s));
    // Depth 1 is the home page alone, so the dialog has left the navigator.
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(TextInputDialogScene, OnATvTheBlockOfTextIsTypedWithThePadOnTheTvKeyboard)
{
    // Set before the dialog opens, as the keyboard comes up when the field receives focus.
    tv = true;
    std::optional<std::optional<QString>> answer;
    auto task = test::captureInto(
            showTextInputDialog(home, locale.currentTranslations(), {.title = u"Note"_s, .multiline = true}), &answer);
    frame(3);
    // The three routes are the home page, the dialog and the keyboard.
    ASSERT_EQ(navigator->depth(), 3) << "focusing the field opened the TV keyboard";
    ASSERT_NE(item("keyboardFocus"), nullptr);
    frame();
    ASSERT_EQ(focusedName(), u"keyboardFocus"_s);

    // From "1" (0,1): down twice to "a", right five times to "h".
    padPress(GamepadButton::dpadDown, 2);
    padPress(GamepadButton::dpadRight, 5);
    padPress(GamepadButton::a);
    // Up to "y", right twice to "i".
    padPress(GamepadButton::dpadUp);
    padPress(GamepadButton::dpadRight, 2);
    padPress(GamepadButton::a);
    auto *field = qobject_cast<FocusableTextFieldBase *>(item("TextInputField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"hi"_s) << "the keyboard edits the field's own text";

    // Down three times to the bottom row, right three times to Done.
    padPress(GamepadButton::dpadDown, 3);
    padPress(GamepadButton::dpadRight, 3);
    padPress(GamepadButton::a);
    frame(2);
    EXPECT_EQ(navigator->depth(), 2) << "Done closed the keyboard";
    EXPECT_EQ(focusedName(), u"TextInputSave"_s) << "Done moves on to Save";
    // Done ends the typing only. The dialog gives no answer until Save is pressed.
    EXPECT_FALSE(answer.has_value());

    padPress(GamepadButton::a);
    frame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>(u"hi"_s));
    EXPECT_EQ(navigator->depth(), 1);
}

// A block of text stands between two lines, so Down can enter it from above and Up can be tried
// inside it. The button is a place to put the focus where no text is edited.
constexpr auto fieldsQml = R"(
import QtQuick
import Zorvan

Column {
    spacing: 20
    FocusableTextField { objectName: "top"; width: 300 }
    FocusableTextField { objectName: "block"; width: 300; multiline: true }
    FocusableTextField { objectName: "bottom"; width: 300 }
    FocusableWrapper { objectName: "button"; width: 80; height: 40 }
}
)";

class TextFieldScene : public TvSwitchScene
{
protected:
    void SetUp() override { loadWithPad(fieldsQml); }
};

TEST_F(TextFieldScene, OnTheDesktopALineLeavesOnDownAndABlockKeepsItsArrows)
{
    frame(2);
    ASSERT_TRUE(qobject_cast<FocusableTextFieldBase *>(item("top"))->requestFocus());
    frame();
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"block"_s);
    // The inner editor holds the text and caret seen on screen, while text() on the outer item
    // reads the controller. Both are checked, since they have to agree.
    auto *block = findItem(item("block"), u"fieldBlock"_s);
    ASSERT_NE(block, nullptr);
    for (const QChar c : u"one"_s) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&window, &key);
    }
    press(Qt::Key_Return);
    EXPECT_EQ(block->property("text").toString(), u"one\n"_s) << "Enter is a new line in a block";
    press(Qt::Key_Up);
    EXPECT_EQ(focusedName(), u"block"_s) << "the block's caret moved instead";
    // After "one" and Return the caret is at 4, at the start of the empty second line. Up takes it
    // to the start of the first line, position 0, and the focus stays in the block.
    EXPECT_EQ(block->property("cursorPosition").toInt(), 0);
    EXPECT_EQ(qobject_cast<FocusableTextFieldBase *>(item("block"))->text(), u"one\n"_s) << "the controller follows";
    EXPECT_FALSE(qobject_cast<FocusableTextFieldBase *>(item("top"))->editorReadOnly());
    EXPECT_EQ(bridge->reportsSent(), 0) << "the desktop reports no platform input";
}

TEST_F(TextFieldScene, OnATvFocusingALineReportsItsInputOnceAndSilencesThePad)
{
    frame(2);
    // The focus is parked on the button before tv is switched on, so no field is focused at that
    // moment and the first report belongs to the line below.
    ASSERT_TRUE(FocusNode::of(item("button"))->requestFocus());
    tv = true;
    frame();
    // Loading the scene may already have moved these counters, so only the difference from here on
    // is compared.
    const int pausesBefore = pad->pauses;
    const int resumesBefore = pad->resumes;
    auto *top = qobject_cast<FocusableTextFieldBase *>(item("top"));
    ASSERT_TRUE(top->requestFocus());
    frame(2);
    EXPECT_FALSE(top->editorReadOnly()) << "focus switched the platform input on";
    EXPECT_TRUE(bridge->anyFocused());
    // Gaining the focus makes one report and one pause of the pad, even though two frames were
    // drawn.
    EXPECT_EQ(bridge->reportsSent(), 1);
    EXPECT_EQ(pad->pauses, pausesBefore + 1);

    ASSERT_TRUE(FocusNode::of(item("button"))->requestFocus());
    frame(2);
    EXPECT_FALSE(bridge->anyFocused());
    // Losing the focus adds the second report, and it resumes the pad once without another pause.
    EXPECT_EQ(bridge->reportsSent(), 2);
    EXPECT_EQ(pad->resumes, resumesBefore + 1);
    EXPECT_EQ(pad->pauses, pausesBefore + 1);
}

} // namespace
} // namespace zorvan
