/*
 * Opens the PIN dialog over a small home page and works it with key events, frames and direct
 * calls on its state. A coroutine started by the fixture waits for the dialog and writes its
 * result into answer, which the tests read after letting a frame pass. They cover typing and
 * correcting digits, the delayed submit, both ways to cancel, the highlighted key, the error text
 * with its shake, and the focus that returns to the keypad. A test that opens the dialog twice
 * must close it and reset answer in between.
 */
#include "app/screens/profile/pin_entry_dialog.h"
#include "app/utils/material_icons.h"
#include "tests/app/widgets/ui_scene.h"

#include <QImage>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::homeButtonQml;

class PinEntryDialogScene : public test::UiScene
{
protected:
    void SetUp() override { loadHome(homeButtonQml); }

    // Opens the dialog and lets it take the focus.
    void open(std::optional<QString> error = std::nullopt, bool tvMode = false)
    {
        // The task is kept in a member so that the waiting coroutine lives as long as the dialog
        // does. Opening again replaces the task of the dialog before.
        task.emplace(test::captureInto(showPinEntryDialog(home, u"Den"_s, std::move(error), tvMode), &answer));
        frame(2);
        input = qobject_cast<TvPinInputState *>(item("PinKeypad"));
        ASSERT_TRUE(input);
        ASSERT_EQ(manager->primaryFocus(), FocusNode::of(input));
    }
    void typeDigits(const QString &digits)
    {
        // Works for the characters 0 to 9 only, as it adds the digit's value to the key code of 0:
        // the character 7 gives Qt::Key_7.
        for (const QChar c : digits)
            press(Qt::Key_0 + (c.unicode() - u'0'));
    }
    // Looks at the topmost route, so it must be called while the dialog is open; after a close the
    // top route is the home page.
    PinEntryDialogState *dialogState() const
    {
        QQuickItem *top = navigator->currentRoute()->item();
        return top->property("dialog").value<PinEntryDialogState *>();
    }

    std::optional<QCoro::Task<void>> task;
    // Two levels of optional: the outer one is empty while the dialog is open, the inner one is
    // empty when it was cancelled. A typed PIN fills both.
    std::optional<std::optional<QString>> answer;
    TvPinInputState *input = nullptr;
};

TEST_F(PinEntryDialogScene, FourDigitsSubmitAfterOneFrameAndAFifthIsIgnored)
{
    open();
    typeDigits(u"1234"_s);
    EXPECT_FALSE(answer.has_value()) << "the fourth digit submits only after the next frame";
    press(Qt::Key_5);
    // The fifth digit arrives before the frame that submits, so it could still change the PIN if
    // full boxes accepted input.
    EXPECT_EQ(input->digitSlots(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    frame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>(u"1234"_s));
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(PinEntryDialogScene, EnterWithThreeDigitsAndBackspaceWithNoneDoNothing)
{
    open();
    press(Qt::Key_Backspace);
    EXPECT_EQ(input->cursorIndex(), 0);
    typeDigits(u"987"_s);
    press(Qt::Key_Return);
    frame(2);
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(input->cursorIndex(), 3);
    press(Qt::Key_Backspace);
    EXPECT_EQ(input->digitSlots(), (QStringList{u"9"_s, u"8"_s, QString(), QString()}));
    EXPECT_EQ(input->cursorIndex(), 2);
    // Backspace left 98, so 6 and 5 complete 9865. Enter then comes before the frame of the
    // automatic submit, and the two together must still give one answer.
    typeDigits(u"65"_s);
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(*answer, std::optional<QString>(u"9865"_s));
}

TEST_F(PinEntryDialogScene, BackCancelsOnReleaseAndTheCloseKeyAtOnce)
{
    open();
    // Press and release are sent apart here to show which of them closes the dialog. The depth of
    // 2 is the home page plus the dialog.
    send(Qt::Key_Escape, QEvent::KeyPress);
    frame();
    EXPECT_FALSE(answer.has_value()) << "Back's key-down does not close the dialog";
    EXPECT_EQ(navigator->depth(), 2);
    send(Qt::Key_Escape, QEvent::KeyRelease);
    frame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>());

    // The close key is row 3, column 0: three rows down from 1.
    answer.reset();
    open();
    // Five presses are more than the three rows there are to go, so the extra two would show a
    // selection that wraps or runs off the keypad.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Left);
    EXPECT_EQ(input->selectedRow(), 3) << "arrows stop at the keypad's edge";
    EXPECT_EQ(input->selectedColumn(), 0);
    input->tapKey(3, 0);
    frame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>());
}

TEST_F(PinEntryDialogScene, TheHighlightedKeyIsPressedBySelectAndInTvModeByEnter)
{
    const struct
    {
        const char *name;
        bool tvMode;
        std::optional<QString> pin;
    } cases[] = {{"desktop: Enter only submits", false, std::nullopt}, {"TV: Enter presses", true, u"5555"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer.reset();
        open(std::nullopt, c.tvMode);
        // From the key 1, Down leads to 4 and Right to 5. Four presses of Enter then type 5555 in
        // TV mode, while on the desktop each tries to submit an empty PIN and nothing happens.
        press(Qt::Key_Down);
        press(Qt::Key_Right);
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Return);
        frame();
        EXPECT_EQ(answer.has_value(), c.pin.has_value());
        if (c.pin)
            EXPECT_EQ(*answer, c.pin);
        else
            dialogState()->cancel();
        frame();
    }
}

TEST_F(PinEntryDialogScene, AnErrorTextShowsAndShakesOnceAndTheDialogEndsOnce)
{
    open();
    EXPECT_EQ(dialogState()->shakeCount(), 0) << "no error, no shake";
    EXPECT_FALSE(item("pinError")->isVisible());
    dialogState()->cancel();
    frame();

    answer.reset();
    open(u"Incorrect PIN. Please try again."_s);
    PinEntryDialogState *state = dialogState();
    EXPECT_EQ(state->shakeCount(), 1);
    frame(3);
    EXPECT_EQ(state->shakeCount(), 1) << "once";
    EXPECT_TRUE(item("pinError")->isVisible());
    EXPECT_EQ(item("pinError")->property("text").toString(), u"Incorrect PIN. Please try again."_s);

    // Under Xvfb the test writes what the dialog looks like with its error.
    if (!qEnvironmentVariableIsEmpty("ZORVAN_PIN_SCREENSHOT")) {
        ASSERT_TRUE(registerIconFonts());
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        frame(2);
        window.grabWindow().save(qEnvironmentVariable("ZORVAN_PIN_SCREENSHOT"));
    }

    // The first call decides the answer and returns true. Later calls return false and leave it
    // alone, so the result stays 0000 and only one route is popped.
    EXPECT_TRUE(state->submit(u"0000"_s));
    EXPECT_FALSE(state->submit(u"1111"_s)) << "the first close wins";
    EXPECT_FALSE(state->cancel());
    frame();
    EXPECT_EQ(*answer, std::optional<QString>(u"0000"_s));
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(PinEntryDialogScene, AnErrorStartsEmptyShakesBackToRestAndTheKeypadKeepsTheFocus)
{
    open(u"Incorrect PIN. Please try again."_s);
    EXPECT_EQ(input->digitSlots(), QStringList(4, QString())) << "four empty boxes";
    EXPECT_EQ(input->selectedRow(), 0);
    EXPECT_EQ(input->selectedColumn(), 0) << "the selection on the key 1";

    QQuickItem *dialog = navigator->currentRoute()->item();
    QObject *shake = dialog->findChild<QObject *>(u"pinShake"_s);
    ASSERT_TRUE(shake);
    EXPECT_TRUE(shake->property("running").toBool());
    EXPECT_EQ(shake->property("duration").toInt(), 600);
    // The offset through the sequence 0, 10, -10, 10, -10, 0 in five equal parts.
    const struct
    {
        double at;
        double offset;
    } points[] = {{0.0, 0}, {0.1, 5}, {0.2, 10}, {0.3, 0}, {0.4, -10}, {0.6, 10}, {0.9, -5}, {1.0, 0}};
    // Each part is a fifth of the run. At 0.1 the first part, 0 to 10, is half done and gives 5;
    // at 0.3 the second, 10 to -10, is half done and gives 0; at 0.9 the last, -10 to 0, gives -5.
    for (const auto &point : points) {
        QVariant offset;
        QMetaObject::invokeMethod(dialog, "shakeAt", Q_RETURN_ARG(QVariant, offset), Q_ARG(QVariant, point.at));
        EXPECT_NEAR(offset.toDouble(), point.offset, 1e-9) << "at " << point.at;
    }
    // Jumps to the end of the animation, so the resting place is checked without waiting out its
    // 600 ms.
    QMetaObject::invokeMethod(shake, "complete");
    EXPECT_EQ(dialog->property("shakeOffset").toDouble(), 0.0) << "the dialog is back in place";

    // Focus moved away from the keypad comes back one frame later.
    FocusNode *keypad = FocusNode::of(input);
    // Focusing the route's own scope takes the focus off the keypad. The second move comes before
    // any frame has passed, so one frame must be enough to bring the focus back after both.
    ASSERT_TRUE(manager->focusScope(&navigator->currentRoute()->node()));
    EXPECT_FALSE(keypad->hasFocus());
    EXPECT_TRUE(manager->focusScope(&navigator->currentRoute()->node())) << "a burst of moves";
    frame();
    EXPECT_TRUE(keypad->hasPrimaryFocus());
    EXPECT_EQ(keypad->debugLabel(), u"PinKeypad"_s);
    dialogState()->cancel();
    frame();
}

} // namespace
} // namespace zorvan
