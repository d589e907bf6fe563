/*
 * Tests the dialog that starts and stops the remote server, first as bare state and then drawn in
 * a window with key presses. The scripted environment notes each request in `calls` and answers
 * starts and confirmations through promises, so a test can look at the dialog while an answer is
 * still out. A promise that has been answered is replaced before the next question. The order
 * matters throughout: the setting is written before the server is started or stopped, and answers
 * that arrive after the dialog has closed must change nothing.
 */
#include "app/companion_remote/screens/remote_session_dialog.h"

#include "app/i18n/translation_provider.h"
#include "app/utils/errors.h"
#include "tests/app/companion_remote/screens/scripted_companion_screens.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/memory_log.h"

#include <QColor>
#include <QFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zorvan;
using namespace zorvan::test;

namespace {

using View = RemoteSessionDialogState::ViewState;

TEST(RemoteSessionDialogTest, StartWritesTheSettingFirstThenShowsTheOutcome)
{
    // `finish` answers the pending start, with true, false or an exception. `sessionError` is what
    // the session reports as its reason; when it is empty, the dialog falls back on its own text.
    struct Case
    {
        const char *name;
        std::function<void(Promise<bool> &)> finish;
        QString sessionError;
        View view;
        QString error;
    };
    const Case cases[] = {
            {"started", [](Promise<bool> &p) { p.setValue(true); }, {}, View::main, {}},
            {"refused with the session's error", [](Promise<bool> &p) { p.setValue(false); },
             u"Failed to start remote server: No network interface found"_s, View::error,
             u"Failed to start remote server: No network interface found"_s},
            {"refused without one (no crypto)",
             [](Promise<bool> &p) { p.setValue(false); },
             {},
             View::error,
             u"Couldn't start secure connection. Sign in to Plex first."_s},
            {"failed, the first \"Exception: \" out even inside a word",
             [](Promise<bool> &p) {
                 // The first "Exception: " sits inside "SocketException: ", so cutting it leaves
                 // "Socket" joined to "refused". The second one, in the brackets, stays.
                 p.setException(
                         std::make_exception_ptr(std::runtime_error("SocketException: refused (Exception: again)")));
             },
             {},
             View::error,
             u"Failed to start remote server: Socketrefused (Exception: again)"_s},
    };
    for (const Case &c : cases) {
        ScriptedRemoteSessionDialogEnvironment env;
        env.sessionError = c.sessionError;
        RemoteSessionDialogState dialog(env);
        EXPECT_EQ(dialog.viewState(), View::main) << c.name;
        // The server is not running, so the toggle means start.
        dialog.toggle();
        // The setting's write reaches the disk before the start is asked for.
        ASSERT_TRUE(spinUntil([&] { return !env.calls.isEmpty(); })) << c.name;
        EXPECT_TRUE(dialog.isStarting()) << c.name;
        EXPECT_EQ(dialog.viewState(), View::starting) << c.name;
        // The entry carries the setting as it stood when the start was requested. "setting on"
        // therefore proves that the write came first.
        EXPECT_EQ(env.calls, QStringList{u"start (setting on)"_s}) << c.name;
        c.finish(env.startResult);
        // The result is not looked at here because the next line checks the same condition and
        // names the case.
        spinUntil([&] { return !dialog.isStarting(); });
        EXPECT_FALSE(dialog.isStarting()) << c.name;
        EXPECT_EQ(dialog.viewState(), c.view) << c.name;
        EXPECT_EQ(dialog.errorMessageText(), c.error) << c.name;
        // Holds for the failed starts too: the setting records what was asked for, not whether it
        // worked.
        EXPECT_EQ(env.basics.serverSetting(), std::optional(true)) << c.name << ": the setting stays on";
    }
}

TEST(RemoteSessionDialogTest, RetryStartsAgainFromTheErrorView)
{
    ScriptedRemoteSessionDialogEnvironment env;
    RemoteSessionDialogState dialog(env);
    // Answered in advance, so the awaited start below runs through to the error without anyone
    // stepping in.
    env.startResult.setValue(false);
    runTask(dialog.startServer());
    ASSERT_EQ(dialog.viewState(), View::error);

    // The old promise already holds false. Without a new one the retry would fail at once and its
    // starting view could not be seen.
    env.startResult = Promise<bool>();
    dialog.start();
    // Two entries: the first start and this one.
    ASSERT_TRUE(spinUntil([&] { return env.calls.size() == 2; }));
    EXPECT_EQ(dialog.viewState(), View::starting);
    EXPECT_TRUE(dialog.errorMessage() == std::nullopt) << "a start clears the last error";
    // A successful answer does not by itself make the scripted server run. This callback sets
    // `running` and announces it, as the real session would on coming up.
    env.onStarted = [&env] {
        env.running = true;
        Q_EMIT env.changed();
    };
    env.startResult.setValue(true);
    spinUntil([&] { return !dialog.isStarting(); });
    EXPECT_EQ(dialog.viewState(), View::main);
    EXPECT_TRUE(dialog.isServerRunning());
    EXPECT_EQ(env.calls.size(), 2);
}

TEST(RemoteSessionDialogTest, TheToggleStopsARunningServerAfterWritingTheSettingOff)
{
    ScriptedRemoteSessionDialogEnvironment env;
    // Set before the dialog exists, so the toggle means stop from the beginning.
    env.running = true;
    RemoteSessionDialogState dialog(env);
    QSignalSpy host(&dialog, &RemoteSessionDialogState::hostChanged);
    dialog.toggle();
    ASSERT_TRUE(spinUntil([&] { return !env.calls.isEmpty(); }));
    // "setting off" inside the entry shows that the write was done before the stop was requested.
    EXPECT_EQ(env.calls, QStringList{u"stop (setting off)"_s});
    EXPECT_FALSE(dialog.isServerRunning());
    EXPECT_EQ(dialog.statusText(), u"Remote server stopped"_s);
    // At least one, because how many notifications a stop raises is left open.
    EXPECT_GE(host.count(), 1);
}

TEST(RemoteSessionDialogTest, TheStatusLineFollowsTheProvider)
{
    struct Case
    {
        bool running;
        QString device;
        QString status;
        bool connected;
    };
    const Case cases[] = {
            {false, {}, u"Remote server stopped"_s, false},
            {true, {}, u"Remote server active"_s, false},
            {true, u"Pixel 8"_s, u"Connected to Pixel 8"_s, true},
    };
    // One dialog goes through all the cases, so each text has to replace the one before it.
    ScriptedRemoteSessionDialogEnvironment env;
    RemoteSessionDialogState dialog(env);
    QSignalSpy host(&dialog, &RemoteSessionDialogState::hostChanged);
    for (const Case &c : cases) {
        env.running = c.running;
        env.device = c.device;
        // Read before the notification so that exactly one signal is demanded for it. This
        // includes the first case, where the state is the same as at the start.
        const qsizetype before = host.count();
        Q_EMIT env.changed();
        EXPECT_EQ(host.count(), before + 1) << "a device connecting while the dialog is open shows at once";
        EXPECT_EQ(dialog.statusText(), c.status);
        EXPECT_EQ(dialog.hasConnectedDevice(), c.connected);
    }
}

TEST(RemoteSessionDialogTest, ClosingDuringAStartRaisesNothingAndLeavesTheServerToFinish)
{
    // The log is searched at the end, so entries left by earlier tests have to go first.
    MemoryLogOutput::clearLogs();
    ScriptedRemoteSessionDialogEnvironment env;
    {
        RemoteSessionDialogState dialog(env);
        QSignalSpy closing(&dialog, &RemoteSessionDialogState::closeRequested);
        dialog.start();
        ASSERT_TRUE(spinUntil([&] { return !env.calls.isEmpty(); }));
        // Closing only asks to be closed; `unmount()` afterwards marks the dialog as gone. The
        // second `close()` must then stay silent.
        dialog.close();
        EXPECT_EQ(closing.count(), 1);
        dialog.unmount();
        dialog.close();
        EXPECT_EQ(closing.count(), 1) << "a closed dialog asks once";
        // Fails the start after closing. `isStarting()` stays true because the outcome is no
        // longer taken into the dialog, and the exception must not end up as an error text or in
        // the log.
        env.startResult.setException(std::make_exception_ptr(std::runtime_error("late")));
        drainEvents();
        EXPECT_TRUE(dialog.isStarting()) << "nothing is shown in a closed dialog";
        EXPECT_TRUE(dialog.errorMessage() == std::nullopt);

        // A stop from a closed dialog writes the setting and stops nothing.
        env.calls.clear();
        dialog.stop();
        // Waits for the write itself, as there is no call to wait for. Draining the events
        // afterwards gives a wrongly requested stop the chance to show up.
        EXPECT_TRUE(spinUntil([&] { return env.basics.serverSetting() == std::optional(false); }));
        drainEvents();
        EXPECT_TRUE(env.calls.isEmpty());
    }
    // The dialog's state gone while the provider still starts: the start ends
    // and nothing is touched.
    env.startResult = Promise<bool>();
    // A bare pointer, so that the state can be deleted between the request and its answer.
    auto *dialog = new RemoteSessionDialogState(env);
    env.calls.clear();
    dialog->start();
    ASSERT_TRUE(spinUntil([&] { return !env.calls.isEmpty(); }));
    // Goes further than `unmount()`: the object itself is gone when the start is answered, so the
    // coroutine must not touch it on resuming.
    delete dialog;
    env.startResult.setValue(true);
    drainEvents();
    // Covers both halves of the test, the late exception as well as the deleted dialog.
    EXPECT_FALSE(loggedContaining(u"failed"_s));
}

TEST(RemoteSessionDialogTest, ANewCodeIsMadeOnlyOnceConfirmed)
{
    ScriptedRemoteSessionDialogEnvironment env;
    env.running = true;
    env.code = u"ABCDE-FGHJK-MNPQR-STVWX-YZ012"_s;
    RemoteSessionDialogState dialog(env);
    EXPECT_EQ(dialog.pairingCode(), env.code);
    // The code is displayed with its hyphens, but the QR text has just the 25 characters of its
    // five groups.
    EXPECT_EQ(dialog.pairingCodeQrText(), u"ABCDEFGHJKMNPQRSTVWXYZ012"_s);

    for (const bool confirmed : {false, true}) {
        env.calls.clear();
        // Each round needs an unanswered promise, or the dialog would stop replacing before it
        // could be observed.
        env.confirmResult = Promise<bool>();
        dialog.replacePairingCode();
        drainEvents();
        EXPECT_TRUE(dialog.isReplacingCode());
        // Pressed again while the first question is open. Were it not ignored, `calls` would hold
        // a second "confirm".
        dialog.replacePairingCode();
        env.confirmResult.setValue(confirmed);
        drainEvents();
        // The flag is released after a no as well as after a yes, so that the button can be used
        // again.
        EXPECT_FALSE(dialog.isReplacingCode());
        const QStringList expected = confirmed ? QStringList{u"confirm"_s, u"new code"_s} : QStringList{u"confirm"_s};
        EXPECT_EQ(env.calls, expected) << "confirmed " << confirmed << "; a second press while asking is ignored";
    }
}

// The dialog drawn: its focus moves, views and texts.
class RemoteSessionDialogScene : public UiScene
{
protected:
    // Focus is put on the home page's button first, so the dialog opens over a page that already
    // holds it, as in real use.
    void SetUp() override
    {
        QmlSingletons::provide(engine, translations);
        loadHome(homeButtonQml);
        ASSERT_TRUE(qobject_cast<FocusableWrapperState *>(item("homeButton"))->requestFocus());
    }
    void TearDown() override
    {
        // Closes whatever is still open with Escape, the user's own way out, so that the dialog's
        // task can end while the environment is still there.
        while (navigator && navigator->depth() > 1) {
            press(Qt::Key_Escape);
            frame();
        }
        drainEvents();
        UiScene::TearDown();
    }
    QString textOf(const char *name) const
    {
        QQuickItem *found = item(name);
        // The marker keeps a missing item apart from one with an empty text.
        return found ? found->property("text").toString() : u"<missing>"_s;
    }
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // Can be called more than once in a test: `done` is reset and the earlier task replaced.
    // `done` becomes true when the dialog's task ends. The depth of 2 is the home page plus the
    // dialog.
    void open()
    {
        done = false;
        task.emplace(markDone(showRemoteSessionDialog(home, env), &done));
        frame(3);
        ASSERT_EQ(navigator->depth(), 2);
    }

    i18n::TranslationProvider translations{locale};
    ScriptedRemoteSessionDialogEnvironment env;
    // Keeps the running dialog's task for as long as the fixture needs it. Declared after `env`,
    // it is destroyed before the environment that the dialog uses.
    std::optional<QCoro::Task<void>> task;
    bool done = false;
};

TEST_F(RemoteSessionDialogScene, AServingDialogStartsOnStopServerAndItsKeysMoveAsWritten)
{
    env.running = true;
    env.code = u"ABCDE FGHJK MNPQR STVWX YZ012"_s;
    open();
    EXPECT_EQ(focusedName(), u"RemoteSessionDialog.toggle"_s);
    EXPECT_EQ(textOf("RemoteSessionDialog.toggle"), u"Stop Server"_s);
    EXPECT_EQ(textOf("RemoteSessionStatusLine"), u"Remote server active"_s);
    EXPECT_EQ(item("RemoteSessionStatusDot")->property("color").value<QColor>(), QColor(u"#34C759"_s));
    EXPECT_EQ(textOf("RemoteSessionPairingCode"), env.code);
    EXPECT_TRUE(shown("RemoteSessionPairingQr"));
    // The code is grouped with spaces here and with hyphens in the state test. Both separators are
    // left out of the QR text, while the label shows the code unchanged.
    EXPECT_EQ(item("RemoteSessionPairingQr")->property("source").toString(),
              u"image://qrcode/ABCDEFGHJKMNPQRSTVWXYZ012"_s);
    EXPECT_FALSE(shown("RemoteSessionDeviceCard"));

    struct Move
    {
        int key;
        const char *to;
    };
    // The moves form one chain, each starting where the last one ended. Down from the close button
    // leads to the toggle even when focus came up from minimize, so the way back is fixed and not
    // remembered.
    const Move moves[] = {
            {Qt::Key_Up, "RemoteSessionDialog.close"},       {Qt::Key_Down, "RemoteSessionDialog.toggle"},
            {Qt::Key_Right, "RemoteSessionDialog.minimize"}, {Qt::Key_Up, "RemoteSessionDialog.close"},
            {Qt::Key_Down, "RemoteSessionDialog.toggle"},    {Qt::Key_Left, "RemoteSessionDialog.newCode"},
            {Qt::Key_Right, "RemoteSessionDialog.toggle"},
    };
    for (const Move &m : moves) {
        press(m.key);
        frame();
        EXPECT_EQ(focusedName(), QString::fromLatin1(m.to)) << "key " << m.key;
    }

    // A remote authenticating while the dialog is open.
    env.device = u"Pixel 8"_s;
    env.devicePlatform = u"android"_s;
    // Setting the fields alone would not reach the open dialog; the signal makes it read them
    // again.
    Q_EMIT env.changed();
    frame();
    EXPECT_EQ(textOf("RemoteSessionStatusLine"), u"Connected to Pixel 8"_s);
    EXPECT_TRUE(shown("RemoteSessionDeviceCard"));
    EXPECT_EQ(textOf("RemoteSessionDeviceName"), u"Pixel 8"_s);

    // Back closes it and leaves the server alone.
    press(Qt::Key_Escape);
    frame(2);
    EXPECT_EQ(navigator->depth(), 1);
    // The task has ended too, not just the page gone from the stack, so a caller awaiting the
    // dialog gets on.
    EXPECT_TRUE(done);
    EXPECT_TRUE(env.calls.isEmpty());
    EXPECT_TRUE(env.running);
}

TEST_F(RemoteSessionDialogScene, MinimizeClosesAndAFailedStartOpensTheErrorViewOnClose)
{
    env.running = true;
    open();
    // Relies on the dialog opening with focus on the toggle, whose right neighbour is minimize.
    press(Qt::Key_Right);
    frame();
    ASSERT_EQ(focusedName(), u"RemoteSessionDialog.minimize"_s);
    press(Qt::Key_Return);
    frame(2);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(env.calls.isEmpty());
    EXPECT_TRUE(env.running);

    // Changed while no dialog is open, so the second one starts out with a stopped server.
    env.running = false;
    open();
    EXPECT_EQ(textOf("RemoteSessionStatusLine"), u"Remote server stopped"_s);
    EXPECT_EQ(textOf("RemoteSessionDialog.toggle"), u"Start Server"_s);
    // The code and its button belong to a running server and are hidden without one.
    EXPECT_FALSE(shown("RemoteSessionPairingCard"));
    EXPECT_FALSE(shown("RemoteSessionDialog.newCode"));
    press(Qt::Key_Return);
    // The setting is written before the start is requested, so the call can come some time after
    // the key press.
    ASSERT_TRUE(spinUntil([&] { return !env.calls.isEmpty(); }));
    frame(2);
    EXPECT_TRUE(shown("RemoteSessionStarting"));
    // Refused with no session error set, which selects the dialog's own sign-in text.
    env.startResult.setValue(false);
    spinUntil([&] { return shown("RemoteSessionErrorText"); });
    // Further frames after the text appears, so that focus has moved into the error view before it
    // is checked.
    frame(3);
    EXPECT_TRUE(shown("RemoteSessionErrorText"));
    EXPECT_EQ(textOf("RemoteSessionErrorText"), u"Couldn't start secure connection. Sign in to Plex first."_s);
    // A message to read, in the dialog's own font (not the monospace of a raw error).
    EXPECT_EQ(item("RemoteSessionErrorText")->property("font").value<QFont>().family(),
              item("RemoteSessionStatusLine")->property("font").value<QFont>().family());
    // The error view opens on its close button, so Return dismisses it. Trying again takes a
    // deliberate move to the right.
    EXPECT_EQ(focusedName(), u"RemoteSessionDialog.errorClose"_s);
    press(Qt::Key_Right);
    frame();
    EXPECT_EQ(focusedName(), u"RemoteSessionDialog.errorRetry"_s);
    press(Qt::Key_Left);
    frame();
    EXPECT_EQ(focusedName(), u"RemoteSessionDialog.errorClose"_s);
    press(Qt::Key_Return);
    frame(2);
    // Closing the error closes the whole dialog; it does not go back to the main view.
    EXPECT_EQ(navigator->depth(), 1);
}

} // namespace
