/*
 * Opens dialogs over a small home screen and ends them by key, tap, controller or navigator. A
 * show call pushes a route, and captureInto or markDone stores the outcome of its task in a local
 * that is still empty or false while the dialog is open. Frames are run between steps because
 * focus and layout settle there. The navigator depth tells what is up: 1 is the home screen alone,
 * 2 one dialog, 3 a second one above it.
 */
#include "app/widgets/dialogs/dialogs.h"

#include "app/i18n/translations.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/widgets/ui_scene.h"

#include <QPointer>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// idleAction has no onPressed, liveAction counts its presses on the root item, and homeButton
// gives the focus a place to return to when a dialog closes.
constexpr auto dialogsSceneQml = R"(
import QtQuick
import Zorvan

Item {
    property int actionPresses: 0
    FocusableWrapper { objectName: "homeButton"; width: 80; height: 40 }
    DialogActionButton { objectName: "idleAction"; y: 100; text: "Idle" }
    DialogActionButton { objectName: "liveAction"; x: 200; y: 100; text: "Go"; isPrimary: false; onPressed: actionPresses++ }
}
)";

class Dialogs : public test::UiScene
{
protected:
    void SetUp() override { loadHome(dialogsSceneQml); }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    // A missing item answers a text of its own, so a comparison fails with a readable value
    // instead of reading through a null pointer.
    QString textOf(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : u"<missing>"_s;
    }
};

TEST_F(Dialogs, AConfirmationStartsOnCancelAndAnswersFalseUnlessConfirmed)
{
    struct Case
    {
        const char *name;
        std::function<void(Dialogs &)> answer;
        bool expected;
    };
    // Cancel holds the first focus, so a plain Return answers false. Right moves to confirm, and
    // Left arrives there too because the row of two buttons wraps round.
    const Case cases[] = {
            {"Select on the first focus", [](Dialogs &t) { t.press(Qt::Key_Return); }, false},
            {"Escape", [](Dialogs &t) { t.press(Qt::Key_Escape); }, false},
            {"Right, then Select",
             [](Dialogs &t) {
                 t.press(Qt::Key_Right);
                 EXPECT_EQ(t.focusedName(), u"confirmButton"_s);
                 t.press(Qt::Key_Return);
             },
             true},
            {"Left loops to confirm",
             [](Dialogs &t) {
                 t.press(Qt::Key_Left);
                 EXPECT_EQ(t.focusedName(), u"confirmButton"_s);
                 t.press(Qt::Key_Return);
             },
             true},
    };
    // Needed once only: each round ends with the focus back on homeButton, which is where the next
    // one starts.
    ASSERT_TRUE(qobject_cast<FocusableWrapperState *>(item("homeButton"))->requestFocus());
    for (const Case &c : cases) {
        std::optional<bool> answer;
        auto task = test::captureInto(
                showConfirmDialog(home, texts(),
                                  {.title = u"Remove?"_s, .message = u"It goes."_s, .confirmText = u"Remove"_s}),
                &answer);
        // Already 2 before any frame: the route is pushed within the show call, while the focus on
        // Cancel is looked at after two frames.
        EXPECT_EQ(navigator->depth(), 2) << c.name;
        frame(2);
        EXPECT_EQ(focusedName(), u"cancelButton"_s) << c.name;
        EXPECT_EQ(textOf("cancelButton"), u"Cancel"_s);
        c.answer(*this);
        frame();
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(*answer, c.expected) << c.name;
        EXPECT_EQ(navigator->depth(), 1) << c.name;
        EXPECT_EQ(focusedName(), u"homeButton"_s) << c.name << ": focus back where it was";
        // The rest of a press that closed the dialog does not reach the screen.
        send(Qt::Key_Escape, QEvent::KeyRelease);
    }
}

TEST_F(Dialogs, DeleteConfirmationIsRedAndNamedDeleteAndAWarningShowsUnderTheMessage)
{
    std::optional<bool> answer;
    auto task = test::captureInto(
            showDeleteConfirmation(
                    home, texts(),
                    {.title = u"Delete item?"_s, .message = u"Gone for good."_s, .warning = u"Also on disk."_s}),
            &answer);
    frame(2);
    EXPECT_EQ(textOf("confirmButton"), u"Delete"_s);
    EXPECT_EQ(item("confirmButton")->property("backgroundColor").value<QColor>(), QColor(0xFF, 0x45, 0x3A));
    QQuickItem *message = item("dialogMessage");
    QQuickItem *warning = item("dialogWarning");
    ASSERT_TRUE(message && warning);
    EXPECT_TRUE(warning->isVisible());
    // The warning must start below the message's lower edge; the 1 leaves room for less than a
    // pixel of overlap.
    EXPECT_GT(warning->mapToScene({0, 0}).y(), message->mapToScene({0, 0}).y() + message->height() - 1);

    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
    frame();
    ASSERT_TRUE(answer.has_value()) << "a barrier tap dismisses";
    EXPECT_FALSE(*answer);

    // A long warning scrolls inside the dialog instead of pushing it off the window.
    std::optional<bool> longer;
    auto second = test::captureInto(
            showDeleteConfirmation(
                    home, texts(),
                    {.title = u"Delete item?"_s, .message = u"Gone."_s, .warning = u"Also on disk.\n"_s.repeated(80)}),
            &longer);
    frame(2);
    QQuickItem *scroll = item("dialogScroll");
    ASSERT_TRUE(scroll);
    // Content taller than the viewport is what makes the 80 lines scroll, while the panel's own
    // height stays within 600 - 48 = 552. The panel is looked up below the current route's item,
    // so it is this dialog's and not that of the one just closed.
    EXPECT_GT(scroll->property("contentHeight").toReal(), scroll->height());
    EXPECT_LE(navigator->currentRoute()->item()->findChild<QQuickItem *>(u"dialogPanel"_s)->height(), 600 - 48);

    // Closed here: the answer must not outlive the test's `longer`.
    press(Qt::Key_Escape);
    frame();
    ASSERT_TRUE(longer.has_value());
    EXPECT_FALSE(*longer);
}

TEST_F(Dialogs, ErrorNoticesIgnoreTapsOutsideAndCloseWithTheirButton)
{
    using Show = QCoro::Task<void> (*)(QQuickItem *, const i18n::Translations &);
    const std::pair<Show, QString> notices[] = {
            {&showServerBusyDialog, u"Stream unavailable"_s},
            {&showServerLimitDialog, u"Playback failed"_s},
            {&showMediaUnreadableDialog, u"File unavailable"_s},
    };
    for (const auto &[show, title] : notices) {
        bool closed = false;
        auto task = test::markDone(show(home, texts()), &closed);
        frame(2);
        EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(), title);
        // The same tap that dismissed the delete confirmation must not close a notice; only then
        // is Return pressed on its focused Close button.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
        frame();
        EXPECT_FALSE(closed) << title.toStdString();
        EXPECT_EQ(focusedName(), u"closeButton"_s);
        EXPECT_EQ(textOf("closeButton"), u"Close"_s);
        press(Qt::Key_Return);
        frame();
        EXPECT_TRUE(closed) << title.toStdString();
    }
}

TEST_F(Dialogs, ALoadingDialogIgnoresBackAndItsControllerNeverPopsARouteAboveIt)
{
    showLoadingDialog(home);
    frame(2);
    press(Qt::Key_Escape);
    frame();
    EXPECT_EQ(navigator->depth(), 2) << "Escape leaves the loading dialog";
    navigator->pop();

    int disposed = 0;
    {
        ScopedLoadingDialogController controller;
        controller.show(home, nullptr, [&disposed] { ++disposed; });
        EXPECT_TRUE(controller.isShowing());
        test::runTask(controller.dismiss());
        EXPECT_FALSE(controller.isShowing());
        EXPECT_EQ(navigator->depth(), 1);
        EXPECT_EQ(disposed, 1);
    }
    {
        ScopedLoadingDialogController controller;
        controller.show(home);
        bool answered = false;
        auto above = test::markDone(showServerBusyDialog(home, texts()), &answered);
        EXPECT_EQ(navigator->depth(), 3);
        // The controller's route is at depth 2 and not on top, so dismiss gives up its claim
        // without popping: a pop here would take the busy notice instead. Both routes remain and
        // the two pops below remove them, first the notice, whose task then ends, then the loading
        // dialog.
        test::runTask(controller.dismiss());
        EXPECT_FALSE(controller.isShowing());
        EXPECT_EQ(navigator->depth(), 3) << "both stay";
        navigator->pop();
        EXPECT_TRUE(answered);
        navigator->pop();
    }
}

TEST_F(Dialogs, TheOptionPickerClosesWithTheChosenValueOrWhatItsHandlerAnswers)
{
    // The first option gets the focus in keyboard mode, and the key presses below count their way
    // from there.
    manager->inputMode().setMode(InputMode::keyboard);
    std::vector<bool> flips;
    std::optional<QVariant> chosen;
    auto task = test::captureInto(
            showOptionPickerDialog(home,
                                   {.title = u"Pick"_s,
                                    .options = {{.label = u"One"_s, .value = 1}, {.label = u"Two"_s, .value = 2}},
                                    .toggle = DialogToggle{.label = u"Remember"_s,
                                                           .onChanged = [&flips](bool on) { flips.push_back(on); }}}),
            &chosen);
    frame(2);
    EXPECT_EQ(focusedName(), u"option0"_s) << "keyboard mode: the first option";
    // The toggle sits above the options. Return on it reports true and leaves the dialog open; two
    // Downs then go by option0 to option1, whose value is 2.
    press(Qt::Key_Up);
    EXPECT_EQ(focusedName(), u"optionToggle"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(flips, std::vector<bool>{true});
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    frame();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toInt(), 2);

    std::optional<QVariant> mapped;
    // Runs between the choice and the closing, and its answer replaces the chosen value: 1 becomes
    // 1 * 10 = 10. As it is a coroutine, the result is waited for.
    auto before = [](QVariant value) -> QCoro::Task<QVariant> { co_return value.toInt() * 10; };
    auto second = test::captureInto(
            showOptionPickerDialog(
                    home, {.title = u"Pick"_s, .options = {{.label = u"One"_s, .value = 1}}, .onBeforeClose = before}),
            &mapped);
    frame(2);
    press(Qt::Key_Return);
    QTRY_VERIFY(mapped.has_value());
    EXPECT_EQ(mapped->toInt(), 10);
}

TEST_F(Dialogs, AFailingCloseHandlerIsLoggedAndLeavesThePickerOpenAndNullClosesWithNull)
{
    MemoryLogOutput::clearLogs();
    int calls = 0;
    auto failing = [&calls](QVariant) -> QCoro::Task<QVariant> {
        // Counted before the throw, so the test knows that the handler was really asked. The
        // co_return after the throw is not reached but makes the lambda a coroutine.
        ++calls;
        throw StateError(u"The rule could not be saved"_s);
        co_return QVariant();
    };
    std::optional<QVariant> chosen;
    auto task = test::captureInto(
            showOptionPickerDialog(
                    home, {.title = u"Pick"_s, .options = {{.label = u"One"_s, .value = 1}}, .onBeforeClose = failing}),
            &chosen);
    frame(2);
    ASSERT_TRUE(item("option0"));
    // This test does not switch to keyboard mode, so it places the focus itself instead of relying
    // on the first option having it.
    qobject_cast<FocusableWrapperState *>(item("option0"))->requestFocus();
    press(Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // No answer at all is not the same as a null one: the optional stays empty while the picker is
    // open.
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(navigator->depth(), 2) << "the dialog stays open";
    bool logged = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        logged = logged || entry.message.contains(u"Option picker close handler failed"_s);
    EXPECT_TRUE(logged);
    navigator->pop();
    frame();

    // A handler answering null closes with null; a toggle flipped before a
    // dismissal is still reported.
    std::vector<bool> flips;
    std::optional<QVariant> nulled;
    auto toNull = [](QVariant) -> QCoro::Task<QVariant> { co_return QVariant(); };
    auto second = test::captureInto(
            showOptionPickerDialog(home,
                                   {.title = u"Pick"_s,
                                    .options = {{.label = u"One"_s, .value = 1}},
                                    .onBeforeClose = toNull,
                                    .toggle = DialogToggle{.label = u"Specials"_s,
                                                           .onChanged = [&flips](bool on) { flips.push_back(on); }}}),
            &nulled);
    frame(2);
    qobject_cast<FocusableWrapperState *>(item("optionToggle"))->requestFocus();
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    frame();
    // Escape fills the optional with an invalid QVariant: the dialog has ended, with no choice.
    // The flip was reported when it happened and is not taken back.
    ASSERT_TRUE(nulled.has_value());
    EXPECT_FALSE(nulled->isValid()) << "dismissed";
    EXPECT_EQ(flips, std::vector<bool>{true});

    std::optional<QVariant> third;
    auto last = test::captureInto(
            showOptionPickerDialog(
                    home, {.title = u"Pick"_s, .options = {{.label = u"One"_s, .value = 1}}, .onBeforeClose = toNull}),
            &third);
    frame(2);
    qobject_cast<FocusableWrapperState *>(item("option0"))->requestFocus();
    press(Qt::Key_Return);
    QTRY_VERIFY(third.has_value());
    // The option's value 1 went through toNull, and a null answer closes the dialog, unlike the
    // handler that threw and left it open.
    EXPECT_FALSE(third->isValid());
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(Dialogs, TheCancellableLoadingDialogCancelsOnceAndNeverAfterItsWorkIsDone)
{
    struct Case
    {
        const char *name;
        std::function<void(Dialogs &, CancellableLoadingDialog &)> end;
        // How often the cancel callback must run: once for whatever ends the dialog while the work
        // is going on, not at all once finish has been called.
        int cancels;
    };
    const Case cases[] = {
            {"Cancel, then Back",
             [](Dialogs &t, CancellableLoadingDialog &) {
                 qobject_cast<FocusableWrapperState *>(t.item("loadingCancelButton"))->requestFocus();
                 t.press(Qt::Key_Return);
                 // Sent with no frame in between, while the first cancel may still be closing the
                 // dialog; it must neither cancel again nor pop the home screen.
                 t.press(Qt::Key_Escape);
             },
             1},
            {"Back",
             [](Dialogs &t, CancellableLoadingDialog &) {
                 t.press(Qt::Key_Escape);
                 QCoreApplication::processEvents();
             },
             1},
            {"a tap outside",
             [](Dialogs &t, CancellableLoadingDialog &) {
                 QTest::mouseClick(&t.window, Qt::LeftButton, {}, QPoint(5, 5));
                 QCoreApplication::processEvents();
             },
             1},
            {"repeated cancels",
             [](Dialogs &, CancellableLoadingDialog &d) {
                 d.cancelAndDismiss();
                 d.cancelAndDismiss();
             },
             1},
            {"removed from outside", [](Dialogs &t, CancellableLoadingDialog &) { t.navigator->pop(); }, 1},
            {"the work finished first", [](Dialogs &, CancellableLoadingDialog &d) { d.finish(); }, 0},
    };
    for (const Case &c : cases) {
        int cancels = 0;
        // Held weakly, as the dialog is not owned by the test and can be deleted once its route is
        // gone.
        QPointer<CancellableLoadingDialog> dialog =
                CancellableLoadingDialog::show(home, texts(), u"Preparing"_s, [&cancels] { ++cancels; });
        ASSERT_TRUE(dialog);
        EXPECT_EQ(navigator->depth(), 2) << c.name;
        EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(), u"Preparing"_s);
        frame(2);
        c.end(*this, *dialog);
        frame();
        EXPECT_EQ(cancels, c.cancels) << c.name;
        EXPECT_EQ(navigator->depth(), 1) << c.name << ": closed once";
        send(Qt::Key_Escape, QEvent::KeyRelease);
    }

    // Another dialog above: cancelling pops nothing that is not its own.
    int cancels = 0;
    QPointer<CancellableLoadingDialog> below =
            CancellableLoadingDialog::show(home, texts(), u"Preparing"_s, [&cancels] { ++cancels; });
    bool answered = false;
    auto above = test::markDone(showServerBusyDialog(home, texts()), &answered);
    // The callback runs, but the notice is on top, so nothing is popped and the depth stays 3. The
    // second pop later removes the loading dialog, which counts as a removal from outside and yet
    // adds no cancel, since it was cancelled already.
    below->cancelAndDismiss();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(navigator->depth(), 3);
    navigator->pop();
    navigator->pop();
    EXPECT_EQ(cancels, 1) << "its removal cancels nothing more";
}

TEST_F(Dialogs, ATapInsideThePanelReachesItsControlAndOnlyATapBesideItDismisses)
{
    // A control of the panel whose own tap handler takes the tap.
    QQmlComponent dialog(&engine);
    dialog.setData(R"(
import QtQuick
import Zorvan
DialogShell {
    property int taps: 0
    title: "Taps"
    Item {
        objectName: "tapControl"
        width: 40; height: 40
        TapHandler { onTapped: taps++ }
    }
}
)",
                   QUrl(u"qrc:/test/tap_dialog.qml"_s));
    ASSERT_FALSE(dialog.isError()) << dialog.errorString().toStdString();
    std::optional<QVariant> answer;
    auto task = test::captureInto(showScopedDialog(home, dialog), &answer);
    frame(2);
    QPointer<QQuickItem> shell = navigator->currentRoute()->item();
    QPointer<QQuickItem> panel = item("dialogPanel");
    QPointer<QQuickItem> control = item("tapControl");
    ASSERT_TRUE(shell && panel && control);
    // The panel's column is laid out on the window's next polish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->height() > control->height(); }));
    QTest::mouseClick(&window, Qt::LeftButton, {}, control->mapToScene(QPointF(20, 20)).toPoint());
    frame();
    ASSERT_FALSE(answer.has_value()) << "a tap on the panel's control keeps the dialog";
    // 10 from the right edge and 30 down is inside the panel but beside the control: the dialog
    // stays open and taps stays at 1.
    QTest::mouseClick(&window, Qt::LeftButton, {}, panel->mapToScene(QPointF(panel->width() - 10, 30)).toPoint());
    frame();
    ASSERT_FALSE(answer.has_value()) << "a tap on the panel keeps the dialog";
    EXPECT_EQ(shell->property("taps").toInt(), 1);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
    frame();
    EXPECT_TRUE(answer.has_value());
}

TEST_F(Dialogs, AnActionButtonWithoutAHandlerIsDisabled)
{
    auto *idle = qobject_cast<FocusableWrapperState *>(item("idleAction"));
    auto *live = qobject_cast<FocusableWrapperState *>(item("liveAction"));
    ASSERT_TRUE(idle && live);
    EXPECT_FALSE(idle->isEnabled());
    // Without a handler the button is disabled and refuses the focus, so key navigation has
    // nothing to land on here.
    EXPECT_FALSE(idle->requestFocus());
    EXPECT_TRUE(live->isEnabled());
    EXPECT_TRUE(live->requestFocus());
    // Return goes to liveAction, which took the focus just before; its handler counts on the
    // scene's root item, read here as home.
    press(Qt::Key_Return);
    EXPECT_EQ(home->property("actionPresses").toInt(), 1);
    EXPECT_FALSE(live->property("filled").toBool()) << "not primary: a text button";
}

TEST_F(Dialogs, WithoutANavigatorADialogFailsClearly)
{
    // An item with no parent and no window has no navigator above it. The failure comes as a
    // StateError when the task is run, not as a task that never ends.
    QQuickItem orphan;
    EXPECT_THROW(test::runTask(showConfirmDialog(&orphan, texts(), {.title = u"x"_s})), StateError);
}

} // namespace
} // namespace zorvan
