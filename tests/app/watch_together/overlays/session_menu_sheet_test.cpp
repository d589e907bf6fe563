/*
 * Tests the session menu's state object without a provider: a snapshot of the room goes in, and
 * its effects come out through hooks that write into the fixture. The close hook and the leave
 * task append to one shared list, so that list proves their order as well as their occurrence. A
 * leave goes through three stages: confirmLeave() asks, the test sets the answer, and draining the
 * event loop lets the rest run. The last test covers the text function that describes the pill's
 * state.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/sheets/session_menu_sheet.h"
#include "app/video_controls/watch_together_session_indicator.h"
#include "tests/support/event_loop.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace zorvan;

namespace {

// The peer id is the name in lower case, so participants with different names get different ids.
Participant participant(const QString &name, bool host = false, bool buffering = false)
{
    return {.peerId = name.toLower(), .displayName = name, .isHost = host, .isBuffering = buffering};
}

// The sheet with its outside reached through the test: the clipboard, the
// snack bar, the confirm dialog (answered by the test) and the sheet's close.
class SessionMenuSheetTest : public ::testing::Test
{
protected:
    SessionMenuSheetTest()
    {
        sheet.setTranslations(&locale.currentTranslations());
        sheet.setHooks({.writeClipboard =
                                [this](const QString &text) {
                                    clipboard = text;
                                    return true;
                                },
                        .showSuccess = [this](const QString &text) { snackBars << text; },
                        .confirm = [this](ConfirmDialogRequest request) -> QCoro::Task<bool> {
                            // The request is kept for the test to inspect, and a new promise is
                            // left in `answer`. The sheet stays suspended on it until the test
                            // sets a value.
                            asked = request;
                            answer = std::make_shared<Promise<bool>>();
                            return answerOf(answer);
                        },
                        .closeSheet = [this] { events << QStringLiteral("close"); }});
    }

    // Holds its own share of the promise, so a later question that replaces `answer` cannot
    // destroy the one being awaited.
    static QCoro::Task<bool> answerOf(std::shared_ptr<Promise<bool>> promise) { co_return co_await promise->future(); }

    void open(bool host, std::function<QCoro::Task<void>()> leave = {})
    {
        // Without a leave function of the test's own, leaving succeeds and is only recorded.
        if (!leave)
            leave = [this]() -> QCoro::Task<void> {
                events << QStringLiteral("leave");
                return done();
            };
        // The `host` argument sets the viewer's own role; the two participants stay the same. Ann
        // is host and not buffering, Bo the reverse, so mixing up the two flags would fail in both
        // rows.
        sheet.setSnapshot({.isHost = host,
                           .sessionCode = QStringLiteral("AB12C"),
                           .controlMode = ControlMode::anyone,
                           .participants = {participant(QStringLiteral("Ann"), true),
                                            participant(QStringLiteral("Bo"), false, true)}},
                          false, std::move(leave));
    }

    static QCoro::Task<void> done() { co_return; }
    static QCoro::Task<void> failingLeave()
    {
        throw StateError(QStringLiteral("relay gone"));
        // Never reached, but the co_return makes this function a coroutine. The error is therefore
        // stored in the returned task and surfaces where that is awaited, instead of being thrown
        // at the call.
        co_return;
    }

    i18n::LocaleSettings locale;
    SessionMenuSheetState sheet;
    QString clipboard;
    QStringList snackBars;
    // Order matters here: the close hook and the leave task both append to this list.
    QStringList events;
    std::optional<ConfirmDialogRequest> asked;
    std::shared_ptr<Promise<bool>> answer;
};

TEST_F(SessionMenuSheetTest, ShowsTheRoomAsItWasWhenOpened)
{
    // Attached while the list is still empty, so that it also checks the change from no rows to
    // two when the snapshot arrives.
    QAbstractItemModelTester tester{sheet.participants(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    EXPECT_FALSE(sheet.hasSession());
    EXPECT_FALSE(sheet.anyoneControls()); // host controls without a session
    open(true);
    EXPECT_TRUE(sheet.hasSession());
    EXPECT_EQ(sheet.sessionCode(), QStringLiteral("AB12C"));
    EXPECT_TRUE(sheet.anyoneControls());
    SessionMenuParticipantsModel &rows = *sheet.participants();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.data(rows.index(0), SessionMenuParticipantsModel::DisplayNameRole).toString(),
              QStringLiteral("Ann"));
    EXPECT_TRUE(rows.data(rows.index(0), SessionMenuParticipantsModel::IsHostRole).toBool());
    EXPECT_FALSE(rows.data(rows.index(0), SessionMenuParticipantsModel::IsBufferingRole).toBool());
    EXPECT_FALSE(rows.data(rows.index(1), SessionMenuParticipantsModel::IsHostRole).toBool());
    EXPECT_TRUE(rows.data(rows.index(1), SessionMenuParticipantsModel::IsBufferingRole).toBool());
}

TEST_F(SessionMenuSheetTest, CopyPutsExactlyTheCodeOnTheClipboardAndSaysSo)
{
    sheet.copySessionCode(); // no session yet: nothing to copy
    EXPECT_TRUE(clipboard.isEmpty());
    EXPECT_TRUE(snackBars.isEmpty());

    open(false);
    sheet.copySessionCode();
    EXPECT_EQ(clipboard, QStringLiteral("AB12C"));
    EXPECT_EQ(snackBars, QStringList{QStringLiteral("Session code copied to clipboard")});
    EXPECT_TRUE(events.isEmpty()); // the sheet stays open
}

TEST_F(SessionMenuSheetTest, ACopyTheClipboardRefusedIsNotReportedAsDone)
{
    open(false);
    // The clipboard hook reports failure, and the success hook stays connected, so a message sent
    // in spite of the failure would be caught.
    SessionMenuSheetState::Hooks hooks{.writeClipboard = [](const QString &) { return false; },
                                       .showSuccess = [this](const QString &text) { snackBars << text; }};
    sheet.setHooks(std::move(hooks));
    sheet.copySessionCode();
    EXPECT_TRUE(snackBars.isEmpty());
}

struct LeaveCase
{
    bool host;
    bool confirmed;
    const char *title;
    const char *message;
    const char *confirmText;
};

// Adds the parameter through WithParamInterface because the base fixture is already a
// ::testing::Test; TestWithParam would bring in a second one.
class SessionMenuLeaveTest : public SessionMenuSheetTest, public ::testing::WithParamInterface<LeaveCase>
{};

TEST_P(SessionMenuLeaveTest, AsksFirstAndOnAYesClosesTheSheetThenLeaves)
{
    const LeaveCase &c = GetParam();
    open(c.host);
    sheet.confirmLeave();
    // Checked without draining first: the question is asked before confirmLeave() returns. The
    // assertion also guards the dereferences below.
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->title, QString::fromUtf8(c.title));
    EXPECT_EQ(asked->message, QString::fromUtf8(c.message));
    EXPECT_EQ(asked->confirmText, QString::fromUtf8(c.confirmText));
    EXPECT_FALSE(asked->cancelText.has_value()); // "Cancel"
    EXPECT_TRUE(asked->isDestructive);
    EXPECT_TRUE(events.isEmpty()); // nothing before the answer

    answer->setValue(c.confirmed);
    test::drainEvents();
    // On a yes the sheet closes before the leave starts, so a slow or failing leave does not hold
    // the sheet open.
    if (c.confirmed)
        EXPECT_EQ(events, QStringList({QStringLiteral("close"), QStringLiteral("leave")}));
    else
        EXPECT_TRUE(events.isEmpty()); // the sheet stays and the session runs on
}

// All four pairings of role and answer: the role alone decides the wording, and the answer alone
// decides whether anything happens.
INSTANTIATE_TEST_SUITE_P(
        Roles, SessionMenuLeaveTest,
        ::testing::Values(LeaveCase{true, true, "End Session?", "This will end the watch session for all participants.",
                                    "End Session"},
                          LeaveCase{true, false, "End Session?",
                                    "This will end the watch session for all participants.", "End Session"},
                          LeaveCase{false, true, "Leave Session?", "You will be disconnected from the watch session.",
                                    "Leave"},
                          LeaveCase{false, false, "Leave Session?", "You will be disconnected from the watch session.",
                                    "Leave"}));

TEST_F(SessionMenuSheetTest, AFailedLeaveIsLoggedAfterTheSheetHasClosed)
{
    QString log;
    // The sink captures the local `log` by reference, so it has to be removed before this test
    // returns. The check in between is an EXPECT, which does not end the test early and so cannot
    // skip the removal.
    setLogConsoleSink([&log](const QByteArray &line) { log += QString::fromUtf8(line) + u'\n'; });
    open(false, [this]() -> QCoro::Task<void> {
        events << QStringLiteral("leave");
        return failingLeave();
    });
    sheet.confirmLeave();
    answer->setValue(true);
    test::drainEvents();
    EXPECT_EQ(events, QStringList({QStringLiteral("close"), QStringLiteral("leave")}));
    setLogConsoleSink({});
    // The error does not escape from confirmLeave(): it ends up in the log, with both the context
    // and the original message.
    EXPECT_TRUE(log.contains(QStringLiteral("WatchTogether: Overlay leave failed"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("relay gone"))) << log.toStdString();
}

TEST(SessionIndicatorTextTest, TheValueNamesTheCountAndWhatElseHolds)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // The arguments after the count are the host flag and the syncing flag. Each adds its own
    // part, and with both set the host part comes first.
    EXPECT_EQ(sessionIndicatorSemanticValue(1, false, false, texts), QStringLiteral("Participants: 1"));
    EXPECT_EQ(sessionIndicatorSemanticValue(3, true, false, texts),
              QStringLiteral("Participants: 3, You are the host"));
    EXPECT_EQ(sessionIndicatorSemanticValue(2, false, true, texts), QStringLiteral("Participants: 2, Syncing..."));
    EXPECT_EQ(sessionIndicatorSemanticValue(2, true, true, texts),
              QStringLiteral("Participants: 2, You are the host, Syncing..."));
}

} // namespace
