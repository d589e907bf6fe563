/*
 * Drives the settings input dialogs through key presses and mouse clicks in a test window, after
 * two plain tests of the parsing, label and pattern helpers. A dialog runs as a coroutine on top
 * of the home route. open() keeps it in task, and done turns true once it has ended, while the
 * option dialog's tests capture the answer in a local instead. Values reach SettingsSaveRecorder
 * through onSave, which notes them before it fails or waits, so a refused save and a failed one
 * can be told apart. The input mode has to be set before a dialog opens, because it decides which
 * control gets the focus and which variant is built. Failures are read back from the snack bar
 * messenger and the in-memory log, and tests with several cases clear both between them.
 */
#include "app/screens/settings/widgets/settings_input_dialogs.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/settings/preference_store.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/text_input/focusable_text_field.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// Surrounding blanks and either sign are accepted, and the sign stands before the hex prefix:
// "-0X1a" is -(1 * 16 + 10) = -26. A prefix or sign without digits, an exponent and a blank
// between digits give nullopt rather than the part that could be read. The last three cases pin
// the qint64 limits: both ends parse, and one above the maximum is refused instead of wrapping
// round.
TEST(SettingsInputValues, NumberFieldsReadSignsHexAndBlanksButNothingElse)
{
    struct Case
    {
        QString text;
        std::optional<qint64> number;
    };
    const Case cases[] = {
            {u"12"_s, 12},
            {u"  7 "_s, 7},
            {u"+5"_s, 5},
            {u"-3"_s, -3},
            {u"0x1A"_s, 26},
            {u"-0X1a"_s, -26},
            {u"007"_s, 7},
            {u"0x"_s, std::nullopt},
            {u"ab"_s, std::nullopt},
            {u"1e3"_s, std::nullopt},
            {u"1 2"_s, std::nullopt},
            {u""_s, std::nullopt},
            {u"-"_s, std::nullopt},
            {u"9223372036854775807"_s, std::numeric_limits<qint64>::max()},
            {u"-9223372036854775808"_s, std::numeric_limits<qint64>::min()},
            {u"9223372036854775808"_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseSettingsInteger(c.text), c.number) << c.text.toStdString();
}

TEST(SettingsInputValues, ThemeModesAndPatternsInTheirSettingsWords)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    EXPECT_EQ(themeModeLabel(texts, ThemeMode::system), u"System"_s);
    EXPECT_EQ(themeModeLabel(texts, ThemeMode::light), u"Light"_s);
    EXPECT_EQ(themeModeLabel(texts, ThemeMode::dark), u"Dark"_s);
    EXPECT_EQ(themeModeLabel(texts, ThemeMode::oled), u"OLED"_s);
    // The empty pattern counts as valid, which the pattern dialog relies on to let a user save a
    // cleared field. The two refused ones are an unclosed group and an unclosed character class.
    EXPECT_TRUE(isValidSettingsPattern(u""_s));
    EXPECT_TRUE(isValidSettingsPattern(u"^(intro|opening)$"_s));
    EXPECT_FALSE(isValidSettingsPattern(u"("_s));
    EXPECT_FALSE(isValidSettingsPattern(u"[a-"_s));
}

// What the dialogs' callers do with a saved value: keep it, or fail as told.
struct SettingsSaveRecorder
{
    // Values in the order the saves were started, including those of saves that then failed or are
    // still waiting.
    std::vector<QVariant> saved;
    std::function<void()> failWith; // throws, when set
    std::optional<Promise<void>> pending; // a save that waits until completed

    // Builds the onSave callback for a dialog whose value type is T. The callback holds a pointer
    // to this recorder, so the recorder has to outlive the dialogs it is given to, and failWith or
    // pending may still be set after the request was built.
    template <typename T>
    std::function<QCoro::Task<void>(T)> action()
    {
        // The value is recorded before failWith runs, so a test can count one attempted save even
        // when it throws. A throw here ends up in the returned task and reaches the dialog when it
        // awaits the save.
        return [this](T value) -> QCoro::Task<void> {
            saved.push_back(QVariant::fromValue(value));
            if (failWith)
                failWith();
            if (pending) {
                // The future is a local of the coroutine, so the wait does not go through the
                // recorder's pending member again once it is suspended.
                const SharedFuture<void> wait = pending->future();
                co_await wait;
            }
        };
    }
};

class SettingsInputDialogScene : public test::UiScene
{
public:
    void SetUp() override
    {
        // The translations have to be with the engine before loadHome() loads QML that may look
        // them up.
        QmlSingletons::provide(engine, translations);
        loadHome(test::homeButtonQml);
        // The dialogs' snack bars go to a messenger around the navigator.
        messenger = new SnackBarMessengerState(window.contentItem());
        messenger->setSize(QSizeF(800, 600));
        navigator->setParentItem(messenger);
        MemoryLogOutput::clearLogs();
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its dialog up. Such dialogs are popped while
        // the recorder and the messenger still exist, down to depth 1, which is the home route.
        // The null check covers a SetUp() that did not get as far as a navigator.
        while (navigator && navigator->depth() > 1)
            navigator->pop();
        frame();
        UiScene::TearDown();
    }

    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    void keyboardMode() { manager->inputMode().setMode(InputMode::keyboard); }
    // A missing item reads as "<missing>", so it cannot be mistaken for one whose text is empty.
    QString textOf(const char *name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : u"<missing>"_s;
    }
    // False both for a hidden item and for one that does not exist, so an error line may be either
    // after its error has gone.
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // Null when the item is missing or is not a text field. Setting text on the returned
    // controller stands in for typing: the dialogs check the new text at once.
    TextEditingController *field(const char *name) const
    {
        auto *found = qobject_cast<FocusableTextFieldBase *>(item(name));
        return found ? found->controller() : nullptr;
    }
    // Clicks the middle of the item in scene coordinates, so the item must already be laid out and
    // not covered by another. A missing item fails the test, but ASSERT_TRUE returns from this
    // helper alone and the caller runs on.
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        ASSERT_TRUE(target) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        frame();
    }
    void focusAndSelect(const char *name)
    {
        auto *target = qobject_cast<FocusableWrapperState *>(item(name));
        ASSERT_TRUE(target && target->requestFocus()) << name;
        press(Qt::Key_Return);
        frame();
    }
    // Starts a dialog and returns while it is still open. The task is moved into the member
    // because destroying it here would drop the running dialog's coroutine. Ends with the home
    // route and one dialog on the navigator, so an earlier dialog must be closed before the next
    // call.
    void open(QCoro::Task<void> dialog)
    {
        // Reset before the new task is made: a coroutine that starts at once could otherwise
        // finish and have its mark overwritten.
        done = false;
        // Items of a dialog closed earlier in the same test carry the same names, so their pending
        // deletions run before the new ones are looked up.
        flushDeletes();
        task.emplace(test::markDone(std::move(dialog), &done));
        frame(2);
        window.grabWindow(); // lays the dialog out at its size
        ASSERT_EQ(navigator->depth(), 2);
    }
    QString snackBar() const { return messenger->isShowing() ? messenger->text() : u"<none>"_s; }

    // Refers to locale, which belongs to the base class and is therefore constructed before this
    // member.
    i18n::TranslationProvider translations{locale};
    SnackBarMessengerState *messenger = nullptr;
    SettingsSaveRecorder recorder;
    std::optional<QCoro::Task<void>> task;
    bool done = false;
};

// A request for 1 to 30 seconds. The current value is passed on as given, without clamping, so a
// test can start outside the range.
NumericInputDialogRequest secondsRequest(SettingsSaveRecorder &recorder, int current)
{
    return {.title = u"Auto Skip Delay"_s,
            .labelText = u"Seconds"_s,
            .suffixText = u"s"_s,
            .currentValue = current,
            .min = 1,
            .max = 30,
            .onSave = recorder.action<int>()};
}

// In pointer mode the dialog offers a text field. Its error follows the text on each change,
// before Save is clicked, and Save neither closes the dialog nor calls onSave while the text is
// refused.
TEST_F(SettingsInputDialogScene, ThePointerNumberFieldShowsItsErrorAndSavesOnlyANumberInRange)
{
    open(showNumericInputDialog(home, texts(), secondsRequest(recorder, 10)));
    EXPECT_EQ(focusedName(), u"NumericInputField"_s);
    EXPECT_FALSE(shown("dialogError"));
    TextEditingController *text = field("NumericInputField");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), u"10"_s);

    struct Case
    {
        QString typed;
        QString error;
    };
    // One below the minimum, one that is no number and one above the maximum. The middle one gets
    // its own message because it fails in parsing, before there is a value to compare with the
    // range.
    const Case refused[] = {
            {u"0"_s, u"Duration must be between 1 and 30 seconds"_s},
            {u"ab"_s, u"Please enter a valid number"_s},
            {u"31"_s, u"Duration must be between 1 and 30 seconds"_s},
    };
    for (const Case &c : refused) {
        text->setText(c.typed);
        EXPECT_EQ(textOf("dialogError"), c.error) << c.typed.toStdString();
        click("SettingsInputSave");
        EXPECT_EQ(navigator->depth(), 2) << "Save with " << c.typed.toStdString() << " keeps the dialog";
        EXPECT_EQ(textOf("dialogError"), c.error);
    }
    EXPECT_TRUE(recorder.saved.empty());

    // The leading blank is dropped by the parser, so an int 25 is stored and not the typed text.
    text->setText(u" 25"_s);
    EXPECT_FALSE(shown("dialogError"));
    click("SettingsInputSave");
    QTRY_VERIFY(done);
    EXPECT_EQ(recorder.saved, (std::vector<QVariant>{25}));
    EXPECT_EQ(navigator->depth(), 1);
}

// The error line is produced by an edit, so a dialog opened with 45 against a maximum of 30 shows
// none. Save still refuses the value, but without bringing the message up: the dialog stays,
// nothing is stored, and Cancel is the way out used here.
TEST_F(SettingsInputDialogScene, AStoredValueOutOfRangeSavedUneditedStaysWithoutAnError)
{
    open(showNumericInputDialog(home, texts(), secondsRequest(recorder, 45)));
    EXPECT_EQ(field("NumericInputField")->text(), u"45"_s);
    // Enter in the field moves on to Save.
    press(Qt::Key_Return);
    EXPECT_EQ(focusedName(), u"SettingsInputSave"_s);
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_FALSE(shown("dialogError")) << "Save does not check again";
    EXPECT_TRUE(recorder.saved.empty());
    click("SettingsInputCancel");
    QTRY_VERIFY(done);
    EXPECT_TRUE(recorder.saved.empty());
}

TEST_F(SettingsInputDialogScene, InKeyboardModeAHeldRightWalksTheSpinnerToMaxAndSaveStoresIt)
{
    keyboardMode();
    open(showNumericInputDialog(home, texts(), secondsRequest(recorder, 24)));
    ASSERT_EQ(focusedName(), u"NumericInputSpinner"_s);
    EXPECT_EQ(textOf("NumericInputHint"), u"Enter duration (1-30)"_s);
    QQuickItem *spinner = item("NumericInputSpinner");
    const auto value = [spinner] { return spinner->property("value").toInt(); };

    // Pairs of elapsed milliseconds and the value then shown, added only when the value changes.
    std::vector<std::pair<qint64, int>> steps;
    const qint64 start = clock.steadyMs();
    send(Qt::Key_Right, QEvent::KeyPress);
    steps.emplace_back(clock.steadyMs() - start, value());
    // The first press steps at once from 24 to 25. The spinner's own repeat starts after 400 ms
    // and goes on every 100 ms, reaching 30 at 800 ms. The loop runs to 1200 ms, so the last four
    // rounds show that the value stops at the maximum and adds no more entries.
    for (int i = 0; i < 12; ++i) {
        clock.advance(100);
        // If these presses counted as steps, the value would already change at 100 ms instead of
        // waiting for the 400 ms delay.
        send(Qt::Key_Right, QEvent::KeyPress); // the platform's own repeat, swallowed
        if (value() != steps.back().second)
            steps.emplace_back(clock.steadyMs() - start, value());
    }
    send(Qt::Key_Right, QEvent::KeyRelease);
    const std::vector<std::pair<qint64, int>> expected{{0, 25}, {400, 26}, {500, 27}, {600, 28}, {700, 29}, {800, 30}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(focusedName(), u"NumericInputSpinner"_s) << "the held key kept the focus";
    EXPECT_EQ(textOf("spinnerValue"), u"30s"_s);

    // Up and Down step too; the platform's repeat of Down keeps the focus.
    press(Qt::Key_Down);
    // The press and release above took 30 to 29, and this press takes it to 28. The next one
    // arrives without a release between them, so it counts as a repeat and the value stays at 28.
    send(Qt::Key_Down, QEvent::KeyPress);
    send(Qt::Key_Down, QEvent::KeyPress);
    send(Qt::Key_Down, QEvent::KeyRelease);
    EXPECT_EQ(value(), 28);
    EXPECT_EQ(focusedName(), u"NumericInputSpinner"_s);
    press(Qt::Key_Up);
    EXPECT_EQ(value(), 29);

    // Select moves on to Save; Save stores the spinner's value.
    press(Qt::Key_Return);
    EXPECT_EQ(focusedName(), u"SettingsInputSave"_s);
    press(Qt::Key_Return);
    QTRY_VERIFY(done);
    EXPECT_EQ(recorder.saved, (std::vector<QVariant>{29}));
}

TEST_F(SettingsInputDialogScene, BackOnTheSpinnerClosesWithoutSaving)
{
    keyboardMode();
    open(showNumericInputDialog(home, texts(), secondsRequest(recorder, 5)));
    ASSERT_EQ(focusedName(), u"NumericInputSpinner"_s);
    // Changes 5 to 6 first, so the empty list at the end shows that a changed value is dropped
    // too, not just an untouched one.
    press(Qt::Key_Right);
    press(Qt::Key_Escape);
    QTRY_VERIFY(done);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(recorder.saved.empty());
}

TEST_F(SettingsInputDialogScene, ThePatternDialogChecksAsTypedResetsToTheDefaultAndSavesAnEmptyPattern)
{
    open(showRegexInputDialog(home, texts(),
                              {.title = u"Intro Marker Pattern"_s,
                               .currentPattern = u"intro"_s,
                               .defaultPattern = u"^(intro|opening)$"_s,
                               .onSave = recorder.action<QString>()}));
    EXPECT_EQ(focusedName(), u"RegexInputField"_s);
    // Positions are taken in scene coordinates, because the buttons' own x values depend on their
    // parents and could not be compared directly.
    const qreal reset = item("RegexResetToDefault")->mapToScene(QPointF()).x();
    const qreal cancel = item("SettingsInputCancel")->mapToScene(QPointF()).x();
    const qreal save = item("SettingsInputSave")->mapToScene(QPointF()).x();
    EXPECT_LT(reset, cancel);
    EXPECT_LT(cancel, save) << "Reset to Default, Cancel, Save";

    TextEditingController *text = field("RegexInputField");
    ASSERT_TRUE(text);
    text->setText(u"("_s);
    EXPECT_EQ(textOf("dialogError"), u"Invalid regular expression"_s);
    click("SettingsInputSave");
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_TRUE(recorder.saved.empty());

    // Reset writes the default into the same controller, and the check runs on that change as it
    // does for typing, which clears the error left by "(".
    click("RegexResetToDefault");
    EXPECT_EQ(text->text(), u"^(intro|opening)$"_s);
    EXPECT_FALSE(shown("dialogError"));

    text->setText(u""_s);
    EXPECT_FALSE(shown("dialogError")) << "an empty pattern is a valid one";
    click("SettingsInputSave");
    QTRY_VERIFY(done);
    // An empty text is stored as an empty string; it is neither skipped nor replaced by the
    // default pattern.
    EXPECT_EQ(recorder.saved, (std::vector<QVariant>{u""_s}));
}

// The two storage errors are caught by the dialog, logged and shown in a snack bar. A StateError
// is not among them: it leaves the save handler, gets no snack bar and shows up in the log of the
// detached run instead. In all three cases the dialog stays open.
TEST_F(SettingsInputDialogScene, AStorageFailureOnSaveIsReportedAndKeepsTheDialogOpen)
{
    struct Case
    {
        const char *name;
        std::function<void()> fail;
        bool reported;
    };
    const Case cases[] = {
            {"the preference store", [] { throw PreferenceStoreError(u"could not write the store"_s); }, true},
            {"the file system", [] { throw FileSystemError(u"disk full"_s); }, true},
            {"anything else", [] { throw StateError(u"not ready"_s); }, false},
    };
    for (const Case &c : cases) {
        // Log, snack bar and saved values all outlive a case, so a leftover from the previous one
        // would satisfy or spoil the checks below.
        MemoryLogOutput::clearLogs();
        messenger->removeCurrentSnackBar();
        recorder.saved.clear();
        recorder.failWith = c.fail;
        open(showRegexInputDialog(home, texts(),
                                  {.title = u"Credits Marker Pattern"_s,
                                   .currentPattern = u"credits"_s,
                                   .defaultPattern = u"credits"_s,
                                   .onSave = recorder.action<QString>()}));
        click("SettingsInputSave");
        frame();
        EXPECT_EQ(recorder.saved.size(), 1u) << c.name;
        EXPECT_EQ(navigator->depth(), 2) << c.name << ": the dialog stays";
        EXPECT_EQ(test::logged(LogLevel::error, u"Settings input save failed"_s), c.reported) << c.name;
        EXPECT_EQ(snackBar(), c.reported ? u"Could not save changes. Try again."_s : u"<none>"_s) << c.name;
        EXPECT_EQ(test::loggedContaining(u"The settings input dialog could not save"_s), !c.reported)
                << c.name << ": passed on to the detached run";
        // The failed save left the dialog up, and open() expects to start from the home route
        // alone.
        navigator->pop();
        QTRY_VERIFY(done);
    }
}

TEST_F(SettingsInputDialogScene, ASecondSaveWaitsForTheFirstAndAClosedDialogOnlyLogsItsFailure)
{
    // With a pending promise the first save suspends inside onSave, which gives the second click a
    // running save to meet. That click is dropped, not queued: one value is recorded, and
    // completing the promise closes the dialog.
    recorder.pending.emplace();
    open(showRegexInputDialog(home, texts(),
                              {.title = u"Pattern"_s,
                               .currentPattern = u"x"_s,
                               .defaultPattern = u"x"_s,
                               .onSave = recorder.action<QString>()}));
    click("SettingsInputSave");
    click("SettingsInputSave");
    EXPECT_EQ(recorder.saved.size(), 1u) << "one save at a time";
    EXPECT_EQ(navigator->depth(), 2) << "open until the save completes";
    recorder.pending->setValue();
    QTRY_VERIFY(done);
    EXPECT_EQ(navigator->depth(), 1);

    // The dialog dismissed while its save still runs: the failure is only logged.
    recorder.saved.clear();
    // A fresh promise is needed, since the first is already completed and a save waiting on it
    // would finish at once.
    recorder.pending.emplace();
    open(showRegexInputDialog(home, texts(),
                              {.title = u"Pattern"_s,
                               .currentPattern = u"x"_s,
                               .defaultPattern = u"x"_s,
                               .onSave = recorder.action<QString>()}));
    click("SettingsInputSave");
    press(Qt::Key_Escape);
    QTRY_VERIFY(done);
    // The dialog has already ended here, as done is true, yet its save still has an owner that
    // takes the exception. There is no dialog left to keep open, so the user sees no snack bar.
    recorder.pending->setException(std::make_exception_ptr(PreferenceStoreError(u"late"_s)));
    frame();
    EXPECT_TRUE(test::logged(LogLevel::error, u"Settings input save failed"_s));
    EXPECT_EQ(snackBar(), u"<none>"_s);
}

// The current value is matched against the lower-case option values, not the labels, and may match
// none of them, as "oled" does.
SelectionDialogRequest themeRequest(const QVariant &current)
{
    return {.title = u"Theme"_s,
            .options = {{.label = u"System"_s, .value = u"system"_s},
                        {.label = u"Light"_s, .value = u"light"_s},
                        {.label = u"Dark"_s, .value = u"dark"_s}},
            .currentValue = current};
}

TEST_F(SettingsInputDialogScene, TheOptionDialogFocusesTheCurrentOptionOnlyWhenOpenedByDpad)
{
    struct Case
    {
        bool keyboard;
        QVariant current;
        QString focused; // empty: no option has the focus
        int checked;
    };
    const Case cases[] = {
            {true, u"light"_s, u"option1"_s, 1},
            {false, u"light"_s, QString(), 1},
            {true, u"oled"_s, u"option0"_s, -1}, // nothing current: the first, for the remote user
    };
    for (const Case &c : cases) {
        manager->inputMode().setMode(c.keyboard ? InputMode::keyboard : InputMode::pointer);
        // The outer optional tells whether the dialog has ended, the inner one whether it gave an
        // answer. A dismissed dialog therefore sets the outer and leaves the inner empty.
        std::optional<std::optional<QVariant>> chosen;
        auto dialog = test::captureInto(showSelectionDialog(home, themeRequest(c.current)), &chosen);
        frame(2);
        ASSERT_EQ(navigator->depth(), 2);
        if (c.focused.isEmpty()) {
            EXPECT_FALSE(focusedName().startsWith(u"option"_s)) << focusedName().toStdString();
        } else {
            EXPECT_EQ(focusedName(), c.focused);
        }
        // The radio mark and the selected state follow the current value in both input modes, even
        // where no option is focused. With checked at -1 no index matches, so all three rows must
        // look unselected although the first has the focus.
        for (int i = 0; i < 3; ++i) {
            const QByteArray mark = "optionMark" + QByteArray::number(i);
            const QByteArray selected = "optionSelected" + QByteArray::number(i);
            EXPECT_EQ(item(mark.constData())->property("icon").toInt(), i == c.checked ? 0xE837 : 0xE836) << i;
            EXPECT_EQ(shown(selected.constData()), i == c.checked) << i;
        }
        navigator->pop();
        QTRY_VERIFY(chosen.has_value());
        EXPECT_FALSE(chosen->has_value()) << "dismissed";
    }

    // The current option chosen again is still an answer.
    keyboardMode();
    std::optional<std::optional<QVariant>> chosen;
    auto dialog = test::captureInto(showSelectionDialog(home, themeRequest(u"dark"_s)), &chosen);
    frame(2);
    EXPECT_EQ(focusedName(), u"option2"_s);
    press(Qt::Key_Return);
    QTRY_VERIFY(chosen.has_value());
    EXPECT_EQ(*chosen, std::optional<QVariant>(u"dark"_s));
}

// Up and Down move between the rows here, unlike in the number dialog, where they step the
// spinner. The hex field shows the colour without its "#" and in upper case, and saving puts the
// "#" back.
TEST_F(SettingsInputDialogScene, TheDpadColourDialogMovesRowByRowAndSavesTheUpperCaseText)
{
    keyboardMode();
    open(showColorInputDialog(
            home, texts(),
            {.title = u"Text Color"_s, .currentColor = u"#ffffff"_s, .onSave = recorder.action<QString>()}));
    ASSERT_EQ(focusedName(), u"hueSpinner"_s);
    EXPECT_EQ(field("hexField")->text(), u"FFFFFF"_s);
    EXPECT_EQ(item("spinnerIncrement")->property("accessibleName").toString(), u"Increase Hue"_s)
            << "the hue row's plus button";
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"saturationSpinner"_s);
    press(Qt::Key_Up);
    EXPECT_EQ(focusedName(), u"hueSpinner"_s) << "Up moves to the hue row, saturation unchanged";
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"valueSpinner"_s);
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"hexField"_s);
    press(Qt::Key_Up);
    EXPECT_EQ(focusedName(), u"valueSpinner"_s);
    // White has saturation 0, and it is still 0 after Up and Down were pressed on that row, so
    // those keys did not step it.
    EXPECT_EQ(item("saturationSpinner")->property("value").toInt(), 0);

    // Select on a spinner moves on to Save; saved unchanged, the text comes out upper case.
    press(Qt::Key_Return);
    EXPECT_EQ(focusedName(), u"SettingsInputSave"_s);
    press(Qt::Key_Return);
    QTRY_VERIFY(done);
    EXPECT_EQ(recorder.saved, (std::vector<QVariant>{u"#FFFFFF"_s}));
}

TEST_F(SettingsInputDialogScene, TheDpadColourDialogSavesTheColourTheSpinnersMade)
{
    keyboardMode();
    open(showColorInputDialog(
            home, texts(),
            {.title = u"Border Color"_s, .currentColor = u"#FF0000"_s, .onSave = recorder.action<QString>()}));
    ASSERT_EQ(focusedName(), u"hueSpinner"_s);
    // Hue 0 to 120 in steps of 5: green.
    send(Qt::Key_Right, QEvent::KeyPress);
    // The press itself makes one step, the repeat at 400 ms a second, and the 22 further intervals
    // of 100 ms one each: 24 steps of 5 give hue 120.
    clock.advance(400 + 22 * 100);
    send(Qt::Key_Right, QEvent::KeyRelease);
    EXPECT_EQ(item("hueSpinner")->property("value").toInt(), 120);
    EXPECT_EQ(field("hexField")->text(), u"00FF00"_s);
    // The first Return moves the focus from the spinner to Save, the second one saves.
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    QTRY_VERIFY(done);
    EXPECT_EQ(recorder.saved, (std::vector<QVariant>{u"#00FF00"_s}));
}

TEST_F(SettingsInputDialogScene, ThePointerColourDialogSavesOnlyAnotherColour)
{
    struct Case
    {
        const char *name;
        std::vector<const char *> clicks;
        std::vector<QVariant> saved;
    };
    // OK with the starting colour untouched stores nothing, just as Cancel does after a pick. Only
    // a colour that differs from the current one reaches onSave.
    const Case cases[] = {
            {"OK at once", {"ColorPickerOk"}, {}},
            {"Cancel after a pick", {"colorPrimary2", "ColorPickerCancel"}, {}},
            {"a pick, then OK", {"colorPrimary7", "ColorPickerOk"}, {u"#0000FF"_s}},
    };
    for (const Case &c : cases) {
        recorder.saved.clear();
        open(showColorInputDialog(
                home, texts(),
                {.title = u"Background Color"_s, .currentColor = u"#000000"_s, .onSave = recorder.action<QString>()}));
        ASSERT_TRUE(item("ColorPickerDialog")) << c.name << ": the pointer variant";
        for (const char *name : c.clicks)
            click(name);
        QTRY_VERIFY(done);
        EXPECT_EQ(recorder.saved, c.saved) << c.name;
    }

    // A storage failure of the save is reported under its own label.
    recorder.saved.clear();
    // The pick is recorded before the throw, and the task still comes to its end, whereas the text
    // dialogs stay open after a failed save.
    recorder.failWith = [] { throw PreferenceStoreError(u"could not write the store"_s); };
    open(showColorInputDialog(
            home, texts(),
            {.title = u"Background Color"_s, .currentColor = u"#000000"_s, .onSave = recorder.action<QString>()}));
    click("colorPrimary0");
    click("ColorPickerOk");
    QTRY_VERIFY(done);
    EXPECT_EQ(recorder.saved, (std::vector<QVariant>{u"#FFFFFF"_s}));
    EXPECT_TRUE(test::logged(LogLevel::error, u"Color setting save failed"_s));
    EXPECT_EQ(snackBar(), u"Could not save changes. Try again."_s);
}

// An error type that is neither of the storage errors, so the guard can report it only because it
// is named as the template argument.
class SettingsExportTestFailure : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(SettingsExportTestFailure)
};

// Being a coroutine, it stores what work throws in the returned task. The guard then meets the
// exception when it awaits, instead of the throw happening while the guard's arguments are still
// being evaluated. The function is taken by value so that it lives in the coroutine's frame.
QCoro::Task<int> settledWith(std::function<int()> work)
{
    co_return work();
}

TEST_F(SettingsInputDialogScene, TheGuardReportsExpectedAndStorageFailuresAndPassesOthersOn)
{
    struct Case
    {
        const char *name;
        std::function<int()> work;
        std::optional<int> answer;
        bool reported;
        bool passedOn;
    };
    // Reported and passed on exclude each other: a reported failure ends the guard normally with
    // an empty answer, while any other exception goes through to the caller without a log line or
    // a snack bar.
    const Case cases[] = {
            {"a result", [] { return 7; }, 7, false, false},
            {"the expected failure", []() -> int { throw SettingsExportTestFailure(u"bad file"_s); }, std::nullopt,
             true, false},
            {"a storage failure", []() -> int { throw FileSystemError(u"read-only"_s); }, std::nullopt, true, false},
            {"another failure", []() -> int { throw StateError(u"no profile"_s); }, std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        MemoryLogOutput::clearLogs();
        messenger->removeCurrentSnackBar();
        std::optional<int> answer;
        std::exception_ptr failure;
        try {
            answer = test::runTask(guardSettingsOperation<SettingsExportTestFailure>(home, texts(), settledWith(c.work),
                                                                                     u"Settings export"_s));
        } catch (...) {
            failure = std::current_exception();
        }
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(bool(failure), c.passedOn) << c.name;
        EXPECT_EQ(test::logged(LogLevel::error, u"Settings export failed"_s), c.reported) << c.name;
        EXPECT_EQ(snackBar(), c.reported ? u"Could not save changes. Try again."_s : u"<none>"_s) << c.name;
    }

    // The screen gone before the failure: only the log line.
    MemoryLogOutput::clearLogs();
    messenger->removeCurrentSnackBar();
    // Stands in for the screen that started the operation. The messenger above it stays alive, so
    // the missing snack bar at the end comes from this item being gone and not from having nowhere
    // to show one.
    auto *gone = new QQuickItem(messenger);
    Promise<void> write;
    // Takes the future as a parameter and captures nothing, so the coroutine keeps its own copy
    // while it is suspended.
    auto waiting = [](SharedFuture<void> wait) -> QCoro::Task<void> { co_await wait; };
    // For an operation without a result the guard answers with a bool, false after a reported
    // failure. The optional around it shows that the guard has finished.
    std::optional<bool> answer;
    auto guarded = test::captureInto(
            guardSettingsOperation(gone, texts(), waiting(write.future()), u"Download location"_s), &answer);
    // Deleted while the guard is suspended on the write, so the exception set next resumes it with
    // its context item already destroyed.
    delete gone;
    write.setException(std::make_exception_ptr(PreferenceStoreError(u"could not write the store"_s)));
    QTRY_VERIFY(answer.has_value());
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(test::logged(LogLevel::error, u"Download location failed"_s));
    EXPECT_EQ(snackBar(), u"<none>"_s);
}

} // namespace
} // namespace zorvan
