/*
 * Tests the screen shown when start-up fails and the repair it offers, first over a state object
 * with hand-made props, then over real files in a data folder. In the first scene the QML view
 * reads a StartupFailureViewState, key presses reach its callbacks, and counters show which of
 * them ran. In the second, repairStartupStorage() runs as a coroutine that stops at a consent
 * dialog and again at an outcome dialog, so the test starts it, draws frames, answers with keys
 * and then reads the result. Uploads finish when the test fulfils their promise, which keeps the
 * in-between state observable.
 */
#include "app/widgets/account/startup_failure_view.h"

#include "app/database/app_database.h"
#include "app/i18n/translations.h"
#include "app/services/profiles/credential_vault.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/services/startup/startup_gates.h"
#include "app/services/startup/startup_phase_exception.h"
#include "app/widgets/dialogs/storage_repair.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/widgets/context_scene.h"
#include "tests/support/event_loop.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// The phase, error type and repairable flag are what the tests vary. The rest is fixed, so the
// report text is the same on each run.
StartupFailureRecord failureRecord(std::optional<StartupPhase> phase, const QString &type, bool repairable)
{
    return StartupFailureRecord(u"id-1"_s, phase, type, u"the store could not be parsed"_s, u"#0 main"_s,
                                QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), u"1.2.3+4"_s, u"windows 10"_s,
                                repairable);
}

// An upload the test finishes by hand.
struct PendingUpload
{
    // Empty until the uploader has been called, so a test may touch it only after uploadDetails().
    std::optional<Promise<QString>> promise;
    QStringList texts;

    // The returned function captures this object, which must stay in place while an upload can
    // still start or finish.
    DiagnosticsUploader uploader()
    {
        return [this](QString text) -> QCoro::Task<QString> {
            texts << text;
            promise.emplace();
            // The future is taken before the coroutine suspends. From then on the upload ends
            // exactly when the test sets a value or an exception on the promise.
            const SharedFuture<QString> result = promise->future();
            co_return co_await result;
        };
    }
};

// The failure view in a snack-bar messenger on a navigator's first route, over
// a state the test drives like the start-up shell does.
class StartupFailureScene : public test::UiScene
{
protected:
    const i18n::Translations &texts() const { return locale.currentTranslations(); }

    void show(StartupFailureViewProps props)
    {
        // Created before the QML, which receives it as a required property.
        state = std::make_unique<StartupFailureViewState>(std::move(props), texts(), upload.uploader());
        engine.addImportPath(u"qrc:/"_s);
        QmlSingletons::provide(engine, theme);
        manager = &FocusManager::install(window, {.frames = &frames});
        window.resize(800, 600);
        navigator = std::make_unique<Navigator>();
        navigator->setParentItem(window.contentItem());
        navigator->setSize(QSizeF(800, 600));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Zorvan
SnackBarMessenger {
    id: shell
    required property StartupFailureViewState failure
    objectName: "messenger"
    width: 800
    height: 600
    StartupFailureView { objectName: "view"; width: 800; height: 600; failure: shell.failure }
}
)",
                          QUrl(u"qrc:/test/failure.qml"_s));
        // A required property has to be given at creation; setting it afterwards would be too late
        // and the component would not be created.
        home = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{u"failure"_s, QVariant::fromValue<QObject *>(state.get())}}));
        ASSERT_TRUE(home) << component.errorString().toStdString();
        navigator->pushRoute(home);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frame(3);
    }
    StartupFailureViewProps props(bool repairable, bool busy = false, bool restartRequired = false)
    {
        // Each callback does nothing but count, so a test can tell which button acted and how
        // often.
        StartupFailureViewProps p{
                .failure = failureRecord(StartupPhase::preferences, u"CorruptPreferenceStoreException"_s, repairable),
                .onRetry = [this] { ++retries; },
                .busy = busy,
                .restartRequired = restartRequired,
                .onQuit = [this]() -> QCoro::Task<bool> {
                    ++quits;
                    co_return true;
                }};
        // Without this the repair callback stays empty, which together with the flag in the record
        // describes a failure that cannot be repaired.
        if (repairable)
            p.onRepair = [this] { ++repairs; };
        return p;
    }
    // False both for an item that does not exist and for one that is hidden, so tests need not
    // care which way the view leaves a button out.
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // A missing item counts as disabled here and as not filled below, so neither helper
    // dereferences null.
    bool enabled(const char *name) const { return item(name) && item(name)->isEnabled(); }
    bool filled(const char *name) const { return item(name) && item(name)->property("filled").toBool(); }
    // Reads the messenger that is the root of the scene. An empty string means that no message is
    // showing.
    QString messengerText() const
    {
        auto *messenger = qobject_cast<SnackBarMessengerState *>(home);
        return messenger && messenger->isShowing() ? messenger->text() : QString();
    }

    // Declared before state so that it outlives it: the state holds an uploader that points here.
    PendingUpload upload;
    std::unique_ptr<StartupFailureViewState> state;
    int retries = 0;
    int repairs = 0;
    int quits = 0;
};

TEST_F(StartupFailureScene, ARepairableFailureOffersRepairFirstAndRetryOutlined)
{
    show(props(true));
    EXPECT_EQ(state->title(), u"Zorvan could not start"_s);
    EXPECT_EQ(state->stepLine(), u"Step: preferences · CorruptPreferenceStoreException"_s);
    EXPECT_TRUE(state->body().startsWith(u"Zorvan's saved settings file is damaged"_s));
    // The focus lands on the repair button without a key press, so the first Return acts on it.
    EXPECT_EQ(focusedName(), u"startup-failure-repair"_s);
    EXPECT_TRUE(filled("startup-failure-repair"));
    EXPECT_TRUE(shown("startup-bootstrap-retry"));
    EXPECT_FALSE(filled("startup-bootstrap-retry"));
    EXPECT_FALSE(shown("startup-failure-quit"));
    EXPECT_EQ(item("startup-failure-repair")->property("text").toString(), u"Repair storage"_s);

    press(Qt::Key_Return);
    EXPECT_EQ(repairs, 1);
    // Moves from the repair button to the one beside it. The second Return must then reach the
    // retry callback and leave repairs alone.
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), u"startup-bootstrap-retry"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(retries, 1);
}

TEST_F(StartupFailureScene, AFailureWithoutRepairOffersOnlyAFilledFocusedRetry)
{
    show(props(false));
    EXPECT_EQ(state->body(), u"Something went wrong during startup. The details below identify what failed."_s);
    EXPECT_EQ(focusedName(), u"startup-bootstrap-retry"_s);
    EXPECT_TRUE(filled("startup-bootstrap-retry"));
    EXPECT_FALSE(shown("startup-failure-repair"));
    EXPECT_FALSE(shown("startup-failure-quit"));
    // Both detail actions are offered but stay unfilled, which leaves retry as the one emphasised
    // button.
    for (const char *name : {"startup-failure-copy", "startup-failure-upload"}) {
        EXPECT_TRUE(shown(name)) << name;
        EXPECT_FALSE(filled(name)) << name;
    }
    // Without a phase the step says so.
    StartupFailureViewProps unknown = props(false);
    // The record is replaced on a copy of the props and handed to the live state, so the step line
    // has to follow the new props without a new view.
    unknown.failure = failureRecord(std::nullopt, u"StateError"_s, false);
    state->setProps(std::move(unknown));
    EXPECT_EQ(state->stepLine(), u"Step: unknown · StateError"_s);
}

TEST_F(StartupFailureScene, AfterARepairThatNeedsARestartOnlyQuitRemainsAndHasTheFocus)
{
    show(props(true));
    // The third argument asks for a restart. The view is already on screen with the focus on
    // repair, a button this change removes, so the focus has to move to quit by itself.
    state->setProps(props(true, false, true));
    frame(3);
    EXPECT_EQ(state->title(), u"Storage repaired — restart required"_s);
    EXPECT_TRUE(shown("startup-failure-restart"));
    EXPECT_FALSE(shown("startup-failure-repair"));
    EXPECT_FALSE(shown("startup-bootstrap-retry"));
    EXPECT_EQ(focusedName(), u"startup-failure-quit"_s);
    EXPECT_EQ(item("startup-failure-quit")->property("text").toString(), u"Quit Zorvan"_s);
    // No focus key is pressed first: quit has to react to Return straight away.
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(quits, 1);
}

TEST_F(StartupFailureScene, WhileBusyNoButtonActs)
{
    show(props(true, true));
    for (const char *name :
         {"startup-failure-repair", "startup-bootstrap-retry", "startup-failure-copy", "startup-failure-upload"})
        EXPECT_FALSE(enabled(name)) << name;
    // The calls go to the state directly, past the disabled buttons, so the state itself has to
    // refuse them while busy.
    state->repair();
    state->retry();
    state->uploadDetails(home);
    // Both counters only go up, so a sum of zero means neither callback ran.
    EXPECT_EQ(repairs + retries, 0);
    EXPECT_TRUE(upload.texts.isEmpty());
}

TEST_F(StartupFailureScene, DetailsShowTheReportAndCopyPutsItOnTheClipboard)
{
    show(props(false));
    // The details start collapsed; the toggle is needed before they are visible.
    EXPECT_FALSE(shown("startup-failure-details"));
    state->toggleDetails();
    frame();
    EXPECT_TRUE(shown("startup-failure-details"));
    // The panel, the clipboard and the upload all carry the text of describe(), so what a user
    // reads is what gets passed on.
    EXPECT_EQ(state->details(), state->props().failure.describe());
    EXPECT_TRUE(state->details().startsWith(u"Ombrix startup failure\n"_s));

    // The item passed in lies inside the messenger, which is where the confirmation then appears.
    state->copyDetails(item("view"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), state->props().failure.describe());
    EXPECT_EQ(messengerText(), u"Details copied to clipboard"_s);
}

TEST_F(StartupFailureScene, AnUploadDisablesTheButtonsAndShowsTheLogId)
{
    show(props(true));
    state->uploadDetails(item("view"));
    frame();
    // A list with a single entry checks two things at once: the text, and that the upload started
    // once.
    ASSERT_EQ(upload.texts, QStringList{state->props().failure.describe()});
    EXPECT_TRUE(state->uploading());
    for (const char *name :
         {"startup-failure-repair", "startup-bootstrap-retry", "startup-failure-copy", "startup-failure-upload"})
        EXPECT_FALSE(enabled(name)) << name;

    // Lets the waiting upload finish. The continuation opens the dialog, so the event loop has to
    // run before the depth changes.
    upload.promise->setValue(u"abc123"_s);
    test::spinUntil([&] { return navigator->depth() == 2; });
    frame(2);
    // The wait above gives up silently after its limit; this is the check that reports it and
    // keeps the next line from reading the wrong route.
    ASSERT_EQ(navigator->depth(), 2);
    QQuickItem *dialog = navigator->currentRoute()->item();
    EXPECT_EQ(dialog->property("title").toString(), u"Logs uploaded"_s);
    EXPECT_EQ(item("logId")->property("text").toString(), u"abc123"_s);
    EXPECT_EQ(focusedName(), u"closeButton"_s);
    EXPECT_TRUE(state->uploading()) << "until the dialog closes";
    press(Qt::Key_Return);
    frame(3);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_FALSE(state->uploading());
    EXPECT_TRUE(enabled("startup-failure-upload"));
    // The buttons were disabled during the upload and so could not keep the focus. Once the dialog
    // closes it has to be back on the repair button.
    EXPECT_EQ(focusedName(), u"startup-failure-repair"_s);
}

TEST_F(StartupFailureScene, AFailedUploadSaysSoAndTheButtonsActAgain)
{
    show(props(false));
    state->uploadDetails(item("view"));
    // The promise already exists on the line after the call, so the uploader is reached before
    // uploadDetails() first suspends. The exception comes out of the upload where it is awaited.
    upload.promise->setException(std::make_exception_ptr(DiagnosticsUploadError(u"no endpoint"_s)));
    test::spinUntil([&] { return !state->uploading(); });
    frame();
    // A failure is told by a snack bar and not by a dialog, so the home page is still the top
    // route.
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(messengerText(), u"Failed to upload logs"_s);
    EXPECT_TRUE(enabled("startup-bootstrap-retry"));
}

TEST_F(StartupFailureScene, AViewGoneDuringAnUploadIsLeftAlone)
{
    show(props(false));
    state->uploadDetails(item("view"));
    // The view goes before the state it reads from. When the promise is fulfilled afterwards, the
    // rest of the upload runs with both gone and must touch neither.
    delete item("view");
    state.reset();
    upload.promise->setValue(u"abc123"_s);
    // Runs whatever the fulfilled promise has scheduled, so a dialog would have had its chance to
    // open before the depth is checked.
    test::drainEvents();
    frame(2);
    EXPECT_EQ(navigator->depth(), 1) << "no dialog for a screen that went away";
}

TEST(RepairConsent, NamesWhatIsLostAndWhatMayStay)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    const auto *s = texts.startup();
    struct Case
    {
        bool oneCredential;
        bool signInsKept;
        QStringList paragraphs;
    };
    // The four combinations of the two flags. The first flag picks the opening paragraph, the
    // second picks whether sign-ins are kept or lost, and the sentence on sessions is the same in
    // each.
    const std::vector<Case> cases = {
            {true, true, {s->repairBodyOneCredential(), s->repairBodySignInsKept(), s->repairBodySessionsUncertain()}},
            {true, false, {s->repairBodyOneCredential(), s->repairBodySignInsLost(), s->repairBodySessionsUncertain()}},
            {false, true, {s->repairBodyCommon(), s->repairBodySignInsKept(), s->repairBodySessionsUncertain()}},
            {false, false, {s->repairBodyCommon(), s->repairBodySignInsLost(), s->repairBodySessionsUncertain()}},
    };
    // The paragraphs are joined by a blank line, in the order given in the table.
    for (const Case &c : cases)
        EXPECT_EQ(repairConsentMessage(texts, c.oneCredential, c.signInsKept), c.paragraphs.join(u"\n\n"_s));
}

// The repair over a real preference store in a fresh data folder.
class StorageRepairScene : public test::ContextScene
{
protected:
    PreferenceServices &prefs() { return context->preferences(); }
    void writeStoreFile(const QByteArray &bytes)
    {
        // Replaces the store's whole content. The file is closed when the function returns, so the
        // bytes are on disk before the store is opened.
        QFile file(prefs().recovery().storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The error of the preference gate as the start-up gates raise it.
    std::exception_ptr preferencesGateError()
    {
        // Opening the store is expected to fail, and the failure is kept as a value, because the
        // repair takes the error itself and not just its text.
        const std::exception_ptr opening = test::failureOf(prefs().settings());
        return std::make_exception_ptr(StartupPhaseException(StartupPhase::preferences, opening));
    }
    QString dialogText(const char *name) const
    {
        QQuickItem *found = item(name);
        // A visible placeholder, so a failed comparison tells a missing item from one whose text
        // is empty.
        return found ? found->property("text").toString() : u"<missing>"_s;
    }
};

TEST_F(StorageRepairScene, ADamagedStoreIsRepairedAfterConsentKeepingAPrivateCopy)
{
    // Has to come before the store is first opened, which happens in the next call.
    writeStoreFile("{not json");
    const std::exception_ptr error = preferencesGateError();
    const StartupFailureRecord record =
            StartupFailureRecord::fromError(error, u"1.0"_s, u"windows"_s, true, std::nullopt);
    // The record names the inner error and not the StartupPhaseException wrapped around it.
    ASSERT_EQ(record.errorType(), u"CorruptPreferenceStoreException"_s);

    std::optional<StartupRepairResult> result;
    // The repair runs up to its first dialog and waits there. Until the coroutine has ended result
    // stays empty, and task must be kept alive for that long.
    auto task = test::captureInto(repairStartupStorage(home, prefs(), texts(), record, error), &result);
    frame(2);
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(), u"Repair stored data?"_s);
    EXPECT_EQ(dialogText("dialogMessage"), repairConsentMessage(texts(), false, false));
    // Cancel has the focus at first, so a Return pressed by habit changes nothing. Consent takes
    // Right and then Return.
    EXPECT_EQ(focusedName(), u"cancelButton"_s);
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    // The depth is 2 for the consent dialog as well, so it cannot tell the two apart. The item
    // repairSignIns exists in the outcome dialog and marks its arrival.
    test::spinUntil([&] { return navigator->depth() == 2 && item("repairSignIns"); });
    frame(2);

    EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(), u"Storage repaired"_s);
    const QString backup = dialogText("repairBackupPath");
    EXPECT_TRUE(backup.contains(u".corrupt-"_s)) << backup.toStdString();
    struct stat info
    {};
    // A plain stat call is used to read the mode bits, with the name first converted to the
    // encoding of the file system.
    ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &info), 0);
    // The mask 0777 drops the file type and leaves the permissions. 0600 means the owner may read
    // and write, and group and others have no access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile copy(backup);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy must hold the damaged bytes unchanged, since it is what remains of the old
    // settings.
    EXPECT_EQ(copy.readAll(), "{not json");
    EXPECT_FALSE(result.has_value()) << "the outcome dialog is still open";

    EXPECT_EQ(focusedName(), u"closeButton"_s);
    press(Qt::Key_Return);
    frame(2);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, StartupRepairResult::retry);
    EXPECT_NO_THROW(test::runTask(prefs().settings())) << "the store opens again";
}

TEST_F(StorageRepairScene, ADamagedDatabaseIsSetAsideAfterConsentAndTheNextOpenStartsAfresh)
{
    // The same path the application resolves for itself, so the damaged file is the one the open
    // below finds.
    const QString file = AppDatabase::resolveProductionDatabaseFile(root.paths());
    // In a fresh data folder the parent directory may not exist yet, and opening a file does not
    // create it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        // The inner block closes the file, and so flushes it, before the database open reads it.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'z'));
    }
    const std::exception_ptr opening = test::failureOf(context->openDatabase(false));
    // Wrapped by hand in the database phase, as the preference helper above does for its own
    // phase.
    const std::exception_ptr error = std::make_exception_ptr(StartupPhaseException(StartupPhase::database, opening));
    // The flag is worked out from the error here, where the preference test simply passes true, so
    // the classification of a damaged database is tested too.
    EXPECT_TRUE(isRepairable(error));
    const StartupFailureRecord record =
            StartupFailureRecord::fromError(error, u"1.0"_s, u"linux"_s, isRepairable(error), std::nullopt);
    ASSERT_EQ(record.errorType(), u"DamagedDatabaseError"_s);
    ASSERT_TRUE(record.repairable());
    // A state without any window: just the body text for a database failure is wanted, so the
    // upload function is left empty.
    StartupFailureViewState view(StartupFailureViewProps{.failure = record, .onRepair = [] {}}, texts(), {});
    EXPECT_EQ(view.body(), texts().startup()->failedBodyDatabase());

    std::optional<StartupRepairResult> result;
    auto task = test::captureInto(repairStartupStorage(home, prefs(), texts(), record, error), &result);
    frame(2);
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(), u"Repair stored data?"_s);
    EXPECT_EQ(dialogText("dialogMessage"), databaseRepairConsentMessage(texts()));
    // Consent has to name the loss beforehand, so this sentence is checked literally as well as
    // through the message function.
    EXPECT_TRUE(dialogText("dialogMessage").contains(u"you will have to sign in to each of them again"_s));
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    test::spinUntil([&] { return navigator->depth() == 2 && item("repairSignIns"); });
    frame(2);

    EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(), u"Storage repaired"_s);
    // The sign-ins were rows of the database set aside: the dialog does not
    // claim they were kept.
    EXPECT_EQ(
            dialogText("repairSignIns"),
            u"Your servers and profiles were kept in the damaged database. You will have to sign in to each of them again."_s);
    EXPECT_TRUE(item("repairBackupWarning")->isVisible()) << "the copy holds the protected sign-ins";
    const QString backup = dialogText("repairBackupPath");
    EXPECT_TRUE(backup.contains(u"quilby_downloads.corrupt-"_s)) << backup.toStdString();
    QFile copy(backup);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // All 8192 bytes are compared, so the damaged database was set aside whole and not cut short
    // or rewritten.
    EXPECT_EQ(copy.readAll(), QByteArray(8192, 'z'));
    press(Qt::Key_Return);
    frame(2);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, StartupRepairResult::retry);
    // Opening the same path now succeeds, which shows that the damaged file no longer stands in
    // the way of a new one.
    const AppDatabaseBootstrap opened = test::runTask(context->openDatabase(false));
    test::runTask(opened.database->close());
}

TEST_F(StorageRepairScene, DecliningOrAScreenGoneBeforehandChangesNothing)
{
    writeStoreFile("{not json");
    const std::exception_ptr error = preferencesGateError();
    const StartupFailureRecord record = StartupFailureRecord::fromError(error, u"1.0"_s, u"windows"_s, true, {});
    std::optional<StartupRepairResult> result;
    auto task = test::captureInto(repairStartupStorage(home, prefs(), texts(), record, error), &result);
    frame(2);
    press(Qt::Key_Return); // Cancel has the focus
    frame();
    ASSERT_TRUE(result.has_value());
    // Declining gives none, not retry, so the caller can tell that nothing was repaired.
    EXPECT_EQ(*result, StartupRepairResult::none);

    // A bare item outside the navigator stands for a screen that disappears. It is deleted before
    // the next frame, so the repair finds its screen gone and must not open a dialog.
    auto *gone = new QQuickItem;
    auto vanished = test::captureInto(repairStartupStorage(gone, prefs(), texts(), record, error), &result);
    delete gone;
    frame(2);
    EXPECT_EQ(navigator->depth(), 1);
    QFile file(prefs().recovery().storeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // This holds for both halves of the test: neither the refusal nor the vanished screen may move
    // or rewrite the store.
    EXPECT_EQ(file.readAll(), "{not json") << "the damaged file is left where it was";
}

TEST_F(StorageRepairScene, AnUnreadableCredentialIsDroppedAlone)
{
    struct Case
    {
        QString key;
        bool signInsKept;
    };
    // Losing the session entry leaves the sign-ins usable, while losing the entry named by
    // keyPreference() costs them. The flag is the expected outcome and drives both text checks
    // below.
    for (const Case &c : {Case{u"seerr_session"_s, true}, Case{CredentialVault::keyPreference(), false}}) {
        // The error is nested twice, as at start-up: the unreadable entry inside, the storage
        // phase around it. The repair has to look through the outer one to find the key.
        const std::exception_ptr error = std::make_exception_ptr(StartupPhaseException(
                StartupPhase::storage,
                std::make_exception_ptr(UnreadableSensitivePreferenceException(c.key, u"int"_s))));
        const StartupFailureRecord record = StartupFailureRecord::fromError(error, u"1.0"_s, u"windows"_s, true, {});
        // The store itself must be readable here, so that the one entry named in the error is all
        // there is to repair. It runs on each pass, because the previous repair has changed the
        // store.
        test::runTask(prefs().settings()); // an empty, readable store
        std::optional<StartupRepairResult> result;
        auto task = test::captureInto(repairStartupStorage(home, prefs(), texts(), record, error), &result);
        frame(2);
        // The first flag is true this time: the consent speaks of a single credential and not of
        // the whole settings file.
        EXPECT_EQ(dialogText("dialogMessage"), repairConsentMessage(texts(), true, c.signInsKept));
        press(Qt::Key_Right);
        press(Qt::Key_Return);
        // The consent dialog has no item of this name, so finding it means the repair has run and
        // its outcome is on screen.
        test::spinUntil([&] { return item("repairSignIns") != nullptr; });
        frame(2);
        EXPECT_EQ(dialogText("repairSignIns"),
                  c.signInsKept ? texts().startup()->repairKeptSignIns() : texts().startup()->repairLostSignIns());
        EXPECT_TRUE(item("repairBackupWarning")->isVisible()) << "the copy holds credentials";
        press(Qt::Key_Return);
        frame(2);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, StartupRepairResult::retry);
    }
}

TEST_F(StorageRepairScene, TheOutcomeDialogDeletesTheCopyAndSaysSo)
{
    const QString backup = root.paths().supportDir() + u"/preferences.backup-x.json"_s;
    {
        QFile file(backup);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    // Filled in by hand, with no repair run, so that each part of the dialog can be matched to one
    // field: two lost sessions show their line, and a copy without credentials shows no warning.
    PrefsRepairOutcome outcome{.backupPath = backup,
                               .backupHasCredentials = false,
                               .signInsKept = true,
                               .lostSessions = 2,
                               .restartRequired = true};
    bool closed = false;
    // closed turns true when the dialog's coroutine ends, which is how the test sees that the
    // dialog is still waiting.
    auto task = test::markDone(showRepairOutcomeDialog(home, texts(), outcome), &closed);
    frame(2);
    EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(),
              u"Storage repaired — restart required"_s);
    EXPECT_TRUE(item("repairLostSessions")->isVisible());
    EXPECT_FALSE(item("repairBackupWarning")->isVisible());
    // The section with the copy and the note that it was deleted take turns: one is visible before
    // the deletion, the other after it.
    EXPECT_TRUE(item("repairBackup")->isVisible());
    EXPECT_FALSE(item("repairBackupDeleted")->isVisible());

    QMetaObject::invokeMethod(item("deleteBackupButton"), "pressed");
    frame();
    // Checked on the disk and not just in the dialog, since the note below must not appear for a
    // file that is still there.
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_FALSE(item("repairBackup")->isVisible());
    EXPECT_TRUE(item("repairBackupDeleted")->isVisible());
    EXPECT_EQ(dialogText("repairBackupDeleted"), u"Copy deleted."_s);
    // Deleting the copy leaves the dialog open, so the user can read the note. It takes the close
    // button to end it.
    EXPECT_FALSE(closed);
    QMetaObject::invokeMethod(item("closeButton"), "pressed");
    frame();
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace zorvan
