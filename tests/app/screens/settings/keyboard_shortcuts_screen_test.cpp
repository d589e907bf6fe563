/*
 * Runs the keyboard shortcuts page and its recorder dialog in a real scene, over a shortcut
 * service whose store lives in a temporary directory. A test prepares shortcuts through the
 * service, opens the page, opens the recorder from a row and feeds it keys. It then compares the
 * focus, the dialog state, the snack bar messages and what was stored. Saving and refreshing
 * finish later than the key that caused them, so tests wait with spinUntil() or run the save task
 * to its end.
 */
#include "app/screens/settings/playback/keyboard_shortcuts_screen.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/screens/settings/playback/hot_key_recorder_widget.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QSemaphore>
#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;
using K = PhysicalKey;
using M = HotKeyModifier;

// The page over the shortcut service of a fresh context, pushed over a home
// button inside a snack bar messenger that keeps every message it shows.
class KeyboardShortcutsScene : public test::UiScene
{
public:
    void SetUp() override
    {
        QmlSingletons::provide(engine, translations);
        loadHome(test::homeButtonQml);
        messenger = new SnackBarMessengerState(window.contentItem());
        messenger->setSize(QSizeF(800, 600));
        navigator->setParentItem(messenger);
        QObject::connect(messenger, &SnackBarMessengerState::currentChanged, messenger, [this] {
            // The signal may also come when a bar goes away, so the text is kept only while one is
            // showing.
            if (messenger->isShowing())
                messages << messenger->text();
        });
        // Run to its end here, so the tests can set shortcuts and open the page on a service that
        // is ready.
        runTask(service->initialize());
    }
    void TearDown() override
    {
        while (navigator && navigator->depth() > 1)
            navigator->pop();
        frame();
        UiScene::TearDown();
        if (auto store = context->preferences().openedStore()) {
            // The storage failure test installs a writer that refers to its own local semaphore
            // and flag, which are gone by now. It must be replaced before the flush can write
            // anything.
            store->setFileWriter({});
            runTask(store->flush());
        }
        LogRedactionManager::clearTrackedValues();
    }

    // The page as the settings root opens it; its state.
    void open()
    {
        manager->inputMode().setMode(InputMode::keyboard);
        openKeyboardShortcutsScreen(home, service,
                                    [this]() -> const i18n::Translations & { return locale.currentTranslations(); });
        frame(3);
        // Depth 1 is the home page, 2 this page and 3 the recorder dialog; edit() and
        // dialogShown() count on these numbers.
        ASSERT_EQ(navigator->depth(), 2);
        page = navigator->currentRoute()->item();
        screen = qvariant_cast<KeyboardShortcutsScreenState *>(page->property("screen"));
        ASSERT_TRUE(screen);
    }
    // The recorder for `actionId`, opened from its row; its state.
    HotKeyRecorderWidgetState *edit(const QString &actionId)
    {
        QQuickItem *row = findItem(page, u"KeyboardShortcuts:"_s + actionId);
        // An EXPECT, since an ASSERT returns without a value and does not compile in a function
        // that returns a pointer.
        EXPECT_TRUE(row) << actionId.toStdString();
        screen->editHotkey(row, actionId);
        frame(3);
        EXPECT_EQ(navigator->depth(), 3);
        QQuickItem *dialog = navigator->currentRoute()->item();
        return qvariant_cast<HotKeyRecorderWidgetState *>(dialog->property("dialog"));
    }
    bool dialogShown() const { return navigator->depth() == 3; }

    // A real key with its physical key, as the keyboard reports it.
    void key(KeyEventKind kind, int logical, PhysicalKey physical)
    {
        // Sent to the manager with both codes. A shortcut is recorded by its physical key, so the
        // tests that record use tap(), down() and up(), while plain navigation gets by with
        // press().
        manager->dispatchKey({.kind = kind, .logicalKey = logical, .physicalKey = physical.usbHidUsage});
        frame();
    }
    void down(int logical, PhysicalKey physical) { key(KeyEventKind::down, logical, physical); }
    void up(int logical, PhysicalKey physical) { key(KeyEventKind::up, logical, physical); }
    void tap(int logical, PhysicalKey physical)
    {
        down(logical, physical);
        up(logical, physical);
    }

    // Reads the settings rather than the service, so it shows what was really written and not what
    // the service holds in memory.
    std::optional<HotKey> stored(const QString &actionId)
    {
        return SettingsCatalogue::keyboardHotkeys.readFrom(*settings).hotKey(actionId);
    }
    // The raw text as JSON, for checking the stored format itself; a null value when the setting
    // was never written.
    Json storedJson() const
    {
        const std::optional<QString> raw = settings->readNullableString(u"keyboard_hotkeys"_s);
        return raw ? Json::parse(raw->toStdString()) : Json();
    }
    // Walks from the row to its shortcut box and takes the first child's text. A missing piece
    // gives an empty string, so a caller that polls with spinUntil() simply tries again.
    QString rowShortcut(const QString &actionId) const
    {
        QQuickItem *row = findItem(page, u"KeyboardShortcuts:"_s + actionId);
        QQuickItem *box = row ? findItem(row, u"KeyboardShortcuts:shortcut"_s) : nullptr;
        QQuickItem *text = box && !box->childItems().isEmpty() ? box->childItems().front() : nullptr;
        return text ? text->property("text").toString() : QString();
    }
    // A button that is not found counts as disabled.
    bool saveEnabled() const
    {
        QQuickItem *save = item("HotKeyRecorderSave");
        return save && save->isEnabled();
    }

    // Declared in order of use: the context needs the directory, the settings and the service need
    // the context. They are destroyed in reverse, so the directory outlives what writes to it.
    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    std::shared_ptr<SettingsService> settings = runTask(context->preferences().settings());
    std::shared_ptr<KeyboardShortcutsService> service =
            std::make_shared<KeyboardShortcutsService>(context->preferences());
    i18n::TranslationProvider translations{locale};
    SnackBarMessengerState *messenger = nullptr;
    // Texts in the order shown. Nothing empties the list during a test, so a later message is
    // found with last().
    QStringList messages;
    // This and screen stay null until open() has run, so edit() and rowShortcut() need it first.
    QQuickItem *page = nullptr;
    KeyboardShortcutsScreenState *screen = nullptr;
};

// One row per action in the service's order: the label (seek times
// included) and the shortcut or "No shortcut set"; no row shows an action's
// internal id.
TEST_F(KeyboardShortcutsScene, EveryActionHasARowWithItsShortcut)
{
    // Both changes are made before the page opens: an empty shortcut for the "No shortcut set"
    // row, and 15 seconds to see the seek time in a label.
    runTask(service->setHotkey(u"mute_toggle"_s, std::nullopt));
    runTask(settings->write(SettingsCatalogue::seekTimeSmall, qint64(15)));
    open();
    const auto &rows = screen->rows()->rows();
    ASSERT_EQ(rows.size(), service->hotkeys().entries().size());
    EXPECT_EQ(rows.front().actionId, u"play_pause"_s);
    EXPECT_EQ(rows.back().actionId, u"screenshot"_s);

    QQuickItem *playPause = item("KeyboardShortcuts:play_pause");
    ASSERT_TRUE(playPause);
    EXPECT_EQ(playPause->property("title").toString(), u"Play/Pause"_s);
    for (const auto &row : rows) {
        QQuickItem *shown = item(("KeyboardShortcuts:" + row.actionId).toUtf8().constData());
        ASSERT_TRUE(shown) << row.actionId.toStdString();
        const QString title = shown->property("title").toString();
        // Ids such as play_pause are joined by underscores, so an underscore in a title would mean
        // that the id was shown in place of a label.
        EXPECT_FALSE(title.isEmpty() || title.contains(u'_'))
                << row.actionId.toStdString() << ": " << title.toStdString();
        EXPECT_TRUE(shown->property("subtitle").toString().isEmpty()) << row.actionId.toStdString();
    }
    EXPECT_EQ(rowShortcut(u"play_pause"_s), u"Space"_s);
    EXPECT_EQ(rowShortcut(u"screenshot"_s), u"Shift + S"_s);
    EXPECT_EQ(rowShortcut(u"mute_toggle"_s), u"No shortcut set"_s);
    EXPECT_EQ(item("KeyboardShortcuts:seek_forward")->property("title").toString(), u"Seek Forward (15s)"_s);
    EXPECT_EQ(focusedName(), u"KeyboardShortcuts:reset"_s) << "the page's first control takes the focus";
}

// The walk by keys: the field has the focus, Select starts capturing, Ctrl
// alone stays pending, Ctrl then K is the shortcut, Save takes the focus
// after the next frame and Select on it stores the shortcut.
TEST_F(KeyboardShortcutsScene, RecordingByKeysStoresTheCombination)
{
    open();
    HotKeyRecorderWidgetState *dialog = edit(u"play_pause"_s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), u"Set Shortcut for Play/Pause"_s);
    EXPECT_EQ(focusedName(), u"HotKeyRecorderField"_s);
    EXPECT_EQ(dialog->keyLabels(), QStringList{u"Space"_s});
    EXPECT_TRUE(dialog->canSave()) << "a shortcut is shown";
    EXPECT_EQ(item("HotKeyRecorderHint")->property("text").toString(), u"Select to record a shortcut"_s);

    // This Enter starts the capture and is not itself recorded: below, Save is off and the hint
    // asks for a key.
    tap(Qt::Key_Return, K::enter());
    EXPECT_TRUE(dialog->isCapturing());
    EXPECT_FALSE(dialog->canSave());
    EXPECT_FALSE(saveEnabled()) << "no Save while capturing";
    EXPECT_EQ(item("HotKeyRecorderHint")->property("text").toString(), u"Press the shortcut now"_s);

    down(Qt::Key_Control, K::keyboard(0xe4));
    EXPECT_EQ(dialog->keyLabels(), QStringList{u"Ctrl"_s}) << "a modifier alone is pending";
    EXPECT_TRUE(dialog->isCapturing());
    // K goes down while Ctrl is still held, so the pending modifier joins it. The two releases
    // that follow must not alter the result.
    down(Qt::Key_K, K::letter('k'));
    up(Qt::Key_K, K::letter('k'));
    up(Qt::Key_Control, K::keyboard(0xe4));
    EXPECT_FALSE(dialog->isCapturing());
    EXPECT_TRUE(dialog->hasChanges());
    EXPECT_EQ(dialog->shownText(), u"Ctrl + K"_s);
    frame(2);
    EXPECT_EQ(focusedName(), u"HotKeyRecorderSave"_s);

    tap(Qt::Key_Return, K::enter());
    // The save was started by a key and not awaited, so the test waits for the dialog to go before
    // it reads the store.
    ASSERT_TRUE(test::spinUntil([&] { return !dialogShown(); }));
    EXPECT_EQ(stored(u"play_pause"_s), (HotKey{K::letter('k'), {M::control}}));
    // The key is stored as a physical key in eight hex digits, "0007000e" for the letter K, and
    // not as a character.
    EXPECT_EQ(storedJson()["play_pause"], Json::parse(R"({"key":"0007000e","modifiers":["control"]})"));
    ASSERT_TRUE(test::spinUntil([&] { return rowShortcut(u"play_pause"_s) == u"Ctrl + K"_s; }));
    EXPECT_EQ(messages, QStringList{u"Shortcut updated for Play/Pause"_s});
}

// Recording a key that is Select itself stores it without pressing Save.
TEST_F(KeyboardShortcutsScene, ARecordedSelectKeyDoesNotPressTheNextControl)
{
    open();
    HotKeyRecorderWidgetState *dialog = edit(u"play_pause"_s);
    tap(Qt::Key_Return, K::enter());
    ASSERT_TRUE(dialog->isCapturing());
    // The second Enter is the recorded one. Its release comes after the key has been taken and
    // must not reach a button, because Save gets the focus next and Enter would press it.
    tap(Qt::Key_Return, K::enter());
    frame(2);
    EXPECT_EQ(dialog->shownText(), u"Enter"_s);
    EXPECT_EQ(focusedName(), u"HotKeyRecorderSave"_s);
    EXPECT_TRUE(dialogShown()) << "the release of the recorded Enter pressed nothing";
    // So far the shortcut is held by the dialog alone; without Save the setting still has no
    // value.
    EXPECT_EQ(settings->readNullableString(u"keyboard_hotkeys"_s), std::nullopt);
}

// Another action's shortcut closes the dialog with the message and stores
// nothing; the action's own shortcut saved unchanged is stored again.
TEST_F(KeyboardShortcutsScene, AnotherActionsShortcutIsRefused)
{
    open();
    HotKeyRecorderWidgetState *dialog = edit(u"play_pause"_s);
    tap(Qt::Key_Return, K::enter());
    // Shift is held around the whole tap of S, which makes the combination the screenshot action
    // already has by default.
    down(Qt::Key_Shift, K::keyboard(0xe1));
    tap(Qt::Key_S, K::letter('s'));
    up(Qt::Key_Shift, K::keyboard(0xe1));
    EXPECT_EQ(dialog->shownText(), u"Shift + S"_s);
    // Calling the save directly lets the test wait for its end; the frames afterwards let the
    // dialog leave the navigator.
    runTask(dialog->runSave());
    frame(2);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(messages, QStringList{u"Shortcut already assigned to Take Screenshot"_s});
    EXPECT_EQ(settings->readNullableString(u"keyboard_hotkeys"_s), std::nullopt) << "nothing stored";
    // Takes the first bar away so the next message can show and be recorded.
    messenger->removeCurrentSnackBar();

    // The screenshot action holds Shift + S itself, so this is no conflict, and Save is offered
    // without any change.
    dialog = edit(u"screenshot"_s);
    ASSERT_TRUE(dialog->canSave());
    runTask(dialog->runSave());
    frame(2);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(messages.last(), u"Shortcut updated for Take Screenshot"_s);
    // The store had no value before. Saving writes the shortcut out even though it equals the
    // default.
    EXPECT_EQ(storedJson()["screenshot"], Json::parse(R"({"key":"00070016","modifiers":["shift"]})"));
}

// Right to the clear button, Select clears (the field takes the focus back),
// Down and Select on Save store the action as disabled.
TEST_F(KeyboardShortcutsScene, ClearingAndSavingDisablesTheAction)
{
    open();
    HotKeyRecorderWidgetState *dialog = edit(u"volume_up"_s);
    press(Qt::Key_Right);
    frame();
    EXPECT_EQ(focusedName(), u"HotKeyRecorderClear"_s);
    press(Qt::Key_Return);
    frame();
    EXPECT_FALSE(dialog->hasHotKey());
    EXPECT_TRUE(dialog->canSave()) << "a clear is a change";
    // The clear button hides once there is nothing to clear, so the focus cannot stay on it.
    EXPECT_FALSE(item("HotKeyRecorderClear")->isVisible());
    EXPECT_EQ(focusedName(), u"HotKeyRecorderField"_s);
    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), u"HotKeyRecorderSave"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !dialogShown(); }));
    // Disabled is written as a value of its own. Leaving the entry out would not do, since an
    // action with nothing stored shows its default shortcut.
    EXPECT_EQ(storedJson()["volume_up"], Json::parse(R"({"disabled":true})"));
    ASSERT_TRUE(test::spinUntil([&] { return rowShortcut(u"volume_up"_s) == u"No shortcut set"_s; }));
    // The running service has dropped the shortcut too, not just the store.
    EXPECT_FALSE(service->hotkeys().hotKey(u"volume_up"_s));
}

// An action without a shortcut offers no Save until something is recorded:
// Down from the field goes to Cancel, which closes the dialog.
TEST_F(KeyboardShortcutsScene, NoShortcutAndNoChangeOffersNoSave)
{
    runTask(service->setHotkey(u"zoom_in"_s, std::nullopt));
    open();
    HotKeyRecorderWidgetState *dialog = edit(u"zoom_in"_s);
    EXPECT_FALSE(dialog->canSave());
    EXPECT_FALSE(saveEnabled());
    EXPECT_FALSE(item("HotKeyRecorderClear")->isVisible());
    EXPECT_EQ(dialog->keyLabels(), QStringList());
    // Save is disabled here, so Down lands on Cancel. In the test above, where Save was enabled,
    // the same key from the field reached Save.
    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), u"HotKeyRecorderCancel"_s);
    press(Qt::Key_Right);
    frame();
    EXPECT_EQ(focusedName(), u"HotKeyRecorderCancel"_s) << "Save cannot take the focus";
    press(Qt::Key_Return);
    frame(2);
    EXPECT_FALSE(dialogShown());
    EXPECT_TRUE(messages.isEmpty());
}

// Back cancels, also while capturing: Back keys are never recorded.
TEST_F(KeyboardShortcutsScene, BackCancelsEvenWhileCapturing)
{
    open();
    HotKeyRecorderWidgetState *dialog = edit(u"play_pause"_s);
    tap(Qt::Key_Return, K::enter());
    ASSERT_TRUE(dialog->isCapturing());
    // Escape carries a physical key like any recordable one, so the dialog closes because Back is
    // excluded and not because the key was incomplete.
    tap(Qt::Key_Escape, K::escape());
    frame(2);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(navigator->depth(), 2) << "only the dialog went";
    EXPECT_EQ(settings->readNullableString(u"keyboard_hotkeys"_s), std::nullopt);
}

// A failing store keeps the dialog open with "Error"; Back and Cancel do
// nothing while the write runs.
TEST_F(KeyboardShortcutsScene, AStorageFailureKeepsTheDialogOpen)
{
    open();
    // The store is already open, because the fixture read the settings from it.
    std::shared_ptr<PreferenceStore> store = context->preferences().openedStore();
    ASSERT_TRUE(store);
    // Starts with no permits, so the writer stops at acquire() and the save stays in progress for
    // as long as the test wants.
    QSemaphore release;
    // Atomic because the writer must run on another thread than the test: blocked on the test's
    // own thread, it could never be released.
    std::atomic<bool> fail{true};
    // Each write uses up one permit, so the test has to release once for every write it expects:
    // one that fails and one that succeeds.
    store->setFileWriter([&](const QString &, const QByteArray &) {
        release.acquire();
        if (fail)
            throw PreferenceStoreError(u"could not write the store"_s);
    });
    HotKeyRecorderWidgetState *dialog = edit(u"play_pause"_s);
    tap(Qt::Key_Return, K::enter());
    tap(Qt::Key_F9, K::function(9));
    frame(2);
    ASSERT_EQ(focusedName(), u"HotKeyRecorderSave"_s);
    press(Qt::Key_Return);
    frame();
    EXPECT_TRUE(dialog->isSaving());
    // Back as a key and cancel() as a call are separate ways out, and both are tried while the
    // write is blocked.
    press(Qt::Key_Escape);
    frame();
    dialog->cancel();
    frame();
    EXPECT_TRUE(dialogShown()) << "neither Back nor Cancel closes a saving dialog";

    // Lets the blocked write go on. The flag is still set, so it throws and the save ends with the
    // error.
    release.release();
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->isSaving(); }));
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(messages, QStringList{u"Error"_s});
    EXPECT_TRUE(dialog->canSave()) << "the user may try again";

    // The next try goes through.
    fail = false;
    // The permit is given before the save starts. runTask() does not return until the save is
    // done, so a release after it would never be reached. The flag is cleared first, so this write
    // cannot see the old value.
    release.release();
    runTask(dialog->runSave());
    frame(2);
    EXPECT_FALSE(dialogShown());
    // F9 was recorded once, in the first attempt. The dialog kept it through the failure, and the
    // second save stores it without any modifier.
    EXPECT_EQ(stored(u"play_pause"_s), (HotKey{K::function(9), {}}));
}

// Reset writes every default and says so.
TEST_F(KeyboardShortcutsScene, ResetRestoresTheDefaults)
{
    // One shortcut is replaced and one removed, so the reset has to undo both kinds of change.
    runTask(service->setHotkey(u"play_pause"_s, HotKey{K::letter('p'), {}}));
    runTask(service->setHotkey(u"mute_toggle"_s, std::nullopt));
    open();
    EXPECT_EQ(rowShortcut(u"play_pause"_s), u"P"_s);
    press(Qt::Key_Return); // Reset has the focus
    // The key press just starts the reset; its message is the sign that it has finished.
    ASSERT_TRUE(test::spinUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{u"Shortcuts reset to defaults"_s});
    // Compares the whole stored map with the defaults, which also covers the actions whose rows
    // are not looked at below.
    EXPECT_EQ(SettingsCatalogue::keyboardHotkeys.readFrom(*settings), defaultKeyboardHotkeys());
    ASSERT_TRUE(test::spinUntil([&] { return rowShortcut(u"play_pause"_s) == u"Space"_s; }));
    EXPECT_EQ(rowShortcut(u"mute_toggle"_s), u"M"_s);
}

} // namespace
} // namespace zorvan
