/*
 * Runs the logs page in a live QML scene and checks that logged entries and a recorded start-up
 * failure come out right as text, on the clipboard, in an upload and after a clear. The memory log
 * is shared by the whole process, so the fixture empties it before and after a test. The page
 * shows a snapshot, so tests log first and then call `open`, or refresh afterwards. `open` also
 * sets `page` and `screen`, which the other helpers and the tests rely on. Upload results are read
 * from the snack bar and from the navigator's depth, which shows whether a dialog is still up.
 */
#include "app/screens/settings/logs_screen.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/diagnostics/diagnostics_upload.h"
#include "app/services/startup/startup_diagnostics.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/logging/log_file.h"
#include "app/widgets/controls/focusable_controls.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickTextDocument>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::ScriptedResponse;

LogEntry logsTestEntry(int n, LogLevel level = LogLevel::info, const QString &message = {})
{
    LogEntry entry;
    // n is added in milliseconds, so a higher n is a later entry: n = 1 gives 09:08:07.007.
    entry.timestamp = QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7, 6)).addMSecs(n);
    entry.level = level;
    // Only a null message, the default, is replaced by "entry n"; an empty string that is not null
    // is kept.
    entry.message = message.isNull() ? u"entry %1"_s.arg(n) : message;
    return entry;
}

// All values are fixed, so a test can call this again and compare its `describe()` with what the
// page shows.
StartupFailureRecord logsTestFailure()
{
    return StartupFailureRecord(u"id-1"_s, StartupPhase::database, u"DatabaseException"_s, u"the database is locked"_s,
                                std::nullopt, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), u"1.2.3+4"_s,
                                u"linux"_s, false);
}

// The logs page on a navigator inside a snack-bar messenger, over a home
// route, with a start-up store of its own and a recording clipboard.
class LogsScreenScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        loadHome(test::homeButtonQml);
        // What the scene logged while it was made.
        MemoryLogOutput::clearLogs();
        // The messenger has to contain the navigator, so that pages opened later sit inside it.
        // `setParentItem` changes just the visual parent; the fixture's `navigator` still owns the
        // object.
        messenger = new SnackBarMessengerState(window.contentItem());
        messenger->setSize(QSizeF(800, 600));
        navigator->setParentItem(messenger);
        QmlSingletons::provide(engine, texts);
        auto services = std::make_shared<TrackerScreensEnvironment>();
        services->texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); };
        environment = std::make_shared<SettingsScreensEnvironment>();
        environment->services = services;
        // A raw pointer to the fixture's own store, which is why TearDown removes the pages first.
        environment->startupDiagnostics = &store;
        // Copies are appended to a list, so a test sees their number as well as their text and the
        // system clipboard stays out of it.
        environment->copyToClipboard = [this](const QString &text) { clipboard << text; };
    }
    void TearDown() override
    {
        // Members of this class are destroyed before those of its base. Without the reset, pages
        // on the navigator would outlive the store and texts they use.
        navigator.reset();
        MemoryLogOutput::clearLogs();
    }

    // Returns void because gtest's fatal assertions can be used only in functions that do.
    void open()
    {
        openLogsScreen(home, environment);
        frame(3);
        page = item("LogsScreen");
        ASSERT_TRUE(page);
        screen = qobject_cast<LogsScreen *>(page->property("screen").value<QObject *>());
        ASSERT_TRUE(screen);
    }
    // Matches the `actionId` property among all descendants of the page, so `open` must have run.
    // Null if there is no such action.
    FocusableAction *action(const QString &id) const
    {
        for (FocusableAction *found : page->findChildren<FocusableAction *>()) {
            if (found->property("actionId").toString() == id)
                return found;
        }
        return nullptr;
    }
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // Empty while no snack bar shows, so the text of an earlier message is not taken for a current
    // one.
    QString snackText() const { return messenger->isShowing() ? messenger->text() : QString(); }
    // The text item exposes a QQuickTextDocument, which wraps the QTextDocument wanted here. A
    // missing item or property gives null.
    QTextDocument *logDocument() const
    {
        auto *text = item("Logs:Text");
        auto *document = text ? text->property("textDocument").value<QQuickTextDocument *>() : nullptr;
        return document ? document->textDocument() : nullptr;
    }
    // Searches depth first for an item whose text is exactly `text`. Qt reports an item as not
    // visible when a parent is hidden, so text in a hidden subtree does not match.
    static bool holdsText(QQuickItem *at, const QString &text)
    {
        if (!at)
            return false;
        if (at->isVisible() && at->property("text").toString() == text)
            return true;
        const QList<QQuickItem *> children = at->childItems();
        return std::any_of(children.begin(), children.end(), [&](QQuickItem *child) { return holdsText(child, text); });
    }

    i18n::TranslationProvider texts{locale};
    test::TempDataRoot root;
    // Declared after `root`, whose paths it is built from; members are initialised in the order of
    // their declaration.
    StartupDiagnosticsStore store{root.paths()};
    SettingsScreensEnvironmentPtr environment;
    SnackBarMessengerState *messenger = nullptr;
    QStringList clipboard;
    QQuickItem *page = nullptr;
    LogsScreen *screen = nullptr;
};

TEST_F(LogsScreenScene, AnEmptyBufferLeavesOnlyRefreshAndSaysSo)
{
    open();
    EXPECT_FALSE(screen->hasDiagnostics());
    EXPECT_TRUE(action(u"Logs:Refresh"_s)->isEnabled());
    for (const QString &id : {u"Logs:Upload"_s, u"Logs:Copy"_s, u"Logs:Clear"_s})
        EXPECT_FALSE(action(id)->isEnabled()) << id.toStdString();
    EXPECT_TRUE(shown("Logs:Empty"));
    EXPECT_EQ(item("Logs:Empty")->property("text").toString(), u"No logs available"_s);
    EXPECT_FALSE(shown("Logs:Text"));
    EXPECT_FALSE(shown("logs-previous-startup-failure"));
    // Called directly, past the disabled button: the screen itself must refuse, and not copy a
    // device header with nothing under it.
    screen->copyLogs();
    EXPECT_TRUE(clipboard.isEmpty());

    // Refresh takes what was logged since.
    MemoryLogOutput::add(logsTestEntry(1));
    // The frame after the refresh lets the buttons and texts take up the new state before they are
    // read.
    screen->refresh();
    frame();
    EXPECT_TRUE(action(u"Logs:Copy"_s)->isEnabled());
    EXPECT_TRUE(shown("Logs:Text"));
    EXPECT_FALSE(shown("Logs:Empty"));
}

TEST_F(LogsScreenScene, APreviousFailureAloneShowsItsBannerAndCopiesTheHeader)
{
    // Recorded before the page opens, so the failure is already in the store when the page first
    // reads it.
    test::runTask(store.record(logsTestFailure()));
    open();
    EXPECT_TRUE(shown("logs-previous-startup-failure"));
    EXPECT_TRUE(holdsText(item("logs-previous-startup-failure"), u"Zorvan failed to start last time"_s));
    EXPECT_EQ(item("Logs:FailureReport")->property("text").toString(), logsTestFailure().describe());
    for (const QString &id : {u"Logs:Upload"_s, u"Logs:Copy"_s, u"Logs:Clear"_s})
        EXPECT_TRUE(action(id)->isEnabled()) << id.toStdString();
    // The failure enables the buttons but is no log entry, so the empty message stays beside the
    // banner.
    EXPECT_TRUE(shown("Logs:Empty"));

    screen->copyLogs();
    ASSERT_EQ(clipboard.size(), 1);
    const QString header = screen->deviceHeader();
    EXPECT_TRUE(header.startsWith(u"Zorvan v"_s)) << header.toStdString();
    EXPECT_TRUE(header.contains(u"\nEffects: unknown\nDisplay: "_s)) << header.toStdString();
    // With no entries the copied text ends right after the "---" line.
    EXPECT_EQ(clipboard[0], header + u"\n\n"_s + logsTestFailure().describe() + u"\n---\n"_s);
    EXPECT_EQ(snackText(), u"Logs copied to clipboard"_s);
}

TEST_F(LogsScreenScene, TheTextListsEntriesOldestFirstAndTheViewNewestFirst)
{
    // The message carries markup and an ampersand to show that neither is interpreted; the error
    // and stack trace add lines under the entry.
    LogEntry failed = logsTestEntry(2, LogLevel::error, u"<b>not bold</b> & more"_s);
    failed.error = u"boom"_s;
    failed.stackTrace = u"#0 a\n#1 b"_s;
    MemoryLogOutput::add(logsTestEntry(1, LogLevel::debug));
    MemoryLogOutput::add(failed);
    open();
    const QString time1 = formatLogTime(logsTestEntry(1).timestamp);
    const QString time2 = formatLogTime(failed.timestamp);
    EXPECT_EQ(time1, u"09:08:07.007"_s);

    // In this text the error and the trace start at the margin. In the view below they are
    // indented by two spaces, and %2 comes before %1 because the order is reversed.
    EXPECT_EQ(screen->formatAllLogs(),
              screen->deviceHeader()
                      + u"\n---\n[%1] [DEBUG] entry 1\n[%2] [ERROR] "
                        "<b>not bold</b> & more\nError: boom\nStack trace:\n"
                        "#0 a\n#1 b"_s.arg(time1, time2));

    // The view: the header, then the newest entry first; markup stays text.
    QTextDocument *document = logDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->toPlainText(),
              screen->deviceHeader()
                      + u"\n---\n[%2] [ERROR] <b>not bold</b> & more\n  Error: boom\n  #0 a\n  #1 b\n"
                        "[%1] [DEBUG] entry 1"_s.arg(time1, time2));
    // The level's name in its colour and bold; the message in the view's own colour.
    const QTextBlock entryBlock = document->findBlockByNumber(screen->deviceHeader().count(u'\n') + 2);
    // The block number counts from 0. A header with 3 line breaks fills blocks 0 to 3, the "---"
    // line is block 4 and the newest entry block 5, which is breaks + 2.
    const QString blockText = entryBlock.text();
    ASSERT_TRUE(blockText.startsWith(u'[' + time2)) << blockText.toStdString();
    QTextCursor cursor(entryBlock);
    // `charFormat` describes the character before the cursor, so the + 1 makes it read the opening
    // bracket itself.
    cursor.setPosition(entryBlock.position() + blockText.indexOf(u"[ERROR]"_s) + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), logLevelColor(LogLevel::error));
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(entryBlock.position() + blockText.indexOf(u"not bold"_s) + 1);
    // Tests that no foreground is set at all, since an explicit colour would override the view's
    // own.
    EXPECT_FALSE(cursor.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST(LogLevelColors, FollowTheLevel)
{
    EXPECT_EQ(logLevelColor(LogLevel::info), QColor(0x21, 0x96, 0xf3));
    EXPECT_EQ(logLevelColor(LogLevel::warning), QColor(0xff, 0x98, 0x00));
    // Fatal shares its colour with error and trace with debug; the last check rules out one colour
    // for everything.
    EXPECT_EQ(logLevelColor(LogLevel::error), logLevelColor(LogLevel::fatal));
    EXPECT_EQ(logLevelColor(LogLevel::trace), logLevelColor(LogLevel::debug));
    EXPECT_NE(logLevelColor(LogLevel::debug), logLevelColor(LogLevel::info));
}

TEST_F(LogsScreenScene, TwoMebibytesUploadAsTheirNewestMebibyteUnderTheWholeHeader)
{
    // 20,000 entries of about 105 bytes: over 2 MiB of text.
    const QString padding(80, u'x');
    for (int i = 0; i < 20'000; ++i)
        MemoryLogOutput::add(logsTestEntry(i, LogLevel::info, u"line %1 "_s.arg(i, 5, 10, QChar(u'0')) + padding));
    test::runTask(store.record(logsTestFailure()));
    FakeHttpServer server(FakeHttpServer::Mode::https);
    server.on("POST", u"/logs"_s, ScriptedResponse::json(R"({"id":"abc123"})"));
    // Uses the server's address and matching TLS settings. It is set before the page opens.
    environment->uploadDiagnostics =
            diagnosticsUploader({.endpoint = server.baseUrl(), .ssl = server.clientSslConfiguration()});
    open();
    // Guards the premise: a text within the limit would not be cut, and the checks below would
    // prove nothing.
    ASSERT_GT(screen->formatAllLogs().toUtf8().size(), 2 * 1'048'576);

    screen->uploadLogs();
    ASSERT_TRUE(test::spinUntil([&] { return item("logId") != nullptr; }));
    frame(2);
    const QList<test::RecordedRequest> posts = server.requestsTo(u"/logs"_s);
    ASSERT_EQ(posts.size(), 1);
    const QByteArray body = posts[0].body;
    // The limit is 1024 × 1024 and applies to encoded bytes, not to characters.
    EXPECT_LE(body.size(), 1'048'576);
    // Encoded as UTF-8 because it is compared with the raw request body.
    const QByteArray header =
            (screen->deviceHeader() + u"\n\n"_s + logsTestFailure().describe() + u"\n---\n"_s).toUtf8();
    ASSERT_TRUE(body.startsWith(header));
    // The first line after the header is a whole entry, the last the newest.
    EXPECT_TRUE(body.mid(header.size()).startsWith("[")) << body.mid(header.size(), 40).toStdString();
    EXPECT_TRUE(body.mid(header.size()).split('\n').front().contains("] [INFO] line "));
    EXPECT_TRUE(body.endsWith("line 19999 " + padding.toUtf8()));
    // Dropping whole entries may leave a gap of less than one entry, a little over 100 bytes. A
    // gap of 200 or more would mean that too much was cut.
    EXPECT_GT(body.size(), 1'048'576 - 200);

    EXPECT_TRUE(holdsText(window.contentItem(), u"Logs uploaded"_s));
    EXPECT_EQ(item("logId")->property("text").toString(), u"abc123"_s);
    // The id's copy button.
    QMetaObject::invokeMethod(item("copyLogId"), "select");
    // `value(0)` gives an empty string if nothing was copied, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(clipboard.value(0), u"abc123"_s);
    EXPECT_EQ(snackText(), u"Logs copied to clipboard"_s);
}

TEST_F(LogsScreenScene, AFailedUploadClosesTheLoadingDialogBeforeSayingSo)
{
    MemoryLogOutput::add(logsTestEntry(1));
    // Stays empty until the uploader is called, so it also tells whether the upload began. The
    // test settles the promise itself and can look at the page in between.
    std::optional<Promise<QString>> pending;
    environment->uploadDiagnostics = [&pending](QString) -> QCoro::Task<QString> {
        pending.emplace();
        // A named local lives in the coroutine's frame, so the future lasts through the wait.
        const SharedFuture<QString> result = pending->future();
        co_return co_await result;
    };
    open();
    const int pageDepth = navigator->depth();
    int depthAtMessage = -1;
    // Records the depth at the moment the first message appears; -1 means none yet. Reading it
    // after the wait could not tell whether the dialog closed before or after the message.
    QObject::connect(messenger, &SnackBarMessengerState::currentChanged, messenger, [&] {
        if (messenger->isShowing() && depthAtMessage < 0)
            depthAtMessage = navigator->depth();
    });

    screen->uploadLogs();
    frame(2);
    ASSERT_TRUE(pending);
    EXPECT_EQ(navigator->depth(), pageDepth + 1); // the loading dialog
    pending->setException(std::make_exception_ptr(DiagnosticsUploadError(u"refused"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return messenger->isShowing(); }));
    EXPECT_EQ(snackText(), u"Failed to upload logs"_s);
    // Back at the page's own depth: the dialog was already gone when the message came.
    EXPECT_EQ(depthAtMessage, pageDepth);
    EXPECT_TRUE(screen->hasEntries());
}

TEST_F(LogsScreenScene, WithoutAnEndpointTheUploadFailsAtOnce)
{
    // This build has no diagnostics endpoint: the uploader of the build refuses.
    ASSERT_TRUE(defaultDiagnosticsEndpoint().isEmpty());
    // The environment's uploader is left as it was, so the upload goes through the default one.
    MemoryLogOutput::add(logsTestEntry(1));
    open();
    const int pageDepth = navigator->depth();
    screen->uploadLogs();
    ASSERT_TRUE(test::spinUntil([&] { return messenger->isShowing(); }));
    frame(2);
    EXPECT_EQ(snackText(), u"Failed to upload logs"_s);
    // No loading dialog may be left over from the refused upload.
    EXPECT_EQ(navigator->depth(), pageDepth);
}

TEST_F(LogsScreenScene, ClearForgetsThePreviousFailureAndEmptiesTheBuffer)
{
    test::runTask(store.record(logsTestFailure()));
    MemoryLogOutput::add(logsTestEntry(1));
    open();
    // Kept from before the clear to show that clearing leaves the device header alone.
    const QString header = screen->deviceHeader();
    test::runTask(screen->runClear());
    frame();
    EXPECT_FALSE(store.current());
    EXPECT_FALSE(shown("logs-previous-startup-failure"));
    EXPECT_TRUE(screen->entries().isEmpty());
    EXPECT_FALSE(test::logged(u"entry 1"_s));
    EXPECT_TRUE(shown("Logs:Empty"));
    EXPECT_FALSE(action(u"Logs:Copy"_s)->isEnabled());
    EXPECT_EQ(snackText(), u"Logs cleared"_s);
    EXPECT_EQ(screen->deviceHeader(), header);

    // What is logged after the clear shows on the next refresh.
    MemoryLogOutput::add(logsTestEntry(2));
    // The new entry is in the buffer but not on the page, which keeps its snapshot until the
    // refresh.
    EXPECT_TRUE(screen->entries().isEmpty());
    screen->refresh();
    ASSERT_FALSE(screen->entries().isEmpty());
    EXPECT_EQ(screen->entries()[0].message, u"entry 2"_s);
    // The "] " before the text ties the match to the start of an entry's message.
    EXPECT_FALSE(screen->formatAllLogs().contains(u"] entry 1"_s));
}

// A file that cannot be opened reads as empty, so checks that a text is absent also hold for a
// removed file.
QByteArray logsTestFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clear empties the log file on disk as well: its older files go (a link
// planted among them is removed, never what it points at) and the entries
// logged after the clear start the current file afresh.
TEST_F(LogsScreenScene, ClearEmptiesTheLogFileAndItsOlderFiles)
{
    // Hides the fixture's `root`, so the log files get a folder apart from the start-up store's.
    test::TempDataRoot root;
    const QString folder = root.paths().logDir();
    // The limit is small enough to force a rollover: the 20 messages below hold 370 characters
    // even without time and level.
    ASSERT_TRUE(startLogFile(folder, LogFile::Limits{.maxBytes = 300, .olderFiles = 2}));
    // Runs on every way out, a failed ASSERT included, and before `root` is destroyed, because it
    // was declared later.
    const auto stop = qScopeGuard([] { stopLogFile(); });
    for (int i = 0; i < 20; ++i)
        appLogger().info(u"before the clear %1"_s.arg(i));
    const QString current = folder + u"/zorvan.log"_s;
    ASSERT_TRUE(QFile::exists(current + u".1"_s));
    const QString outside = root.path() + u"/outside.txt"_s;
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not the log's");
    }
    // A link cannot be made under a name that is taken, so any older file there goes first.
    QFile::remove(current + u".2"_s);
    ASSERT_TRUE(QFile::link(outside, current + u".2"_s));
    open();
    test::runTask(screen->runClear());
    frame();
    EXPECT_EQ(snackText(), u"Logs cleared"_s);
    EXPECT_FALSE(QFile::exists(current + u".1"_s));
    // `exists` follows a link to its target, whereas `isSymLink` looks at the link itself.
    EXPECT_FALSE(QFileInfo(current + u".2"_s).isSymLink());
    EXPECT_EQ(logsTestFile(outside), QByteArray("not the log's"));
    EXPECT_FALSE(logsTestFile(current).contains("before the clear")) << logsTestFile(current).constData();

    appLogger().info(u"after the clear"_s);
    // Read straight after logging, with no events run, so the line must already have reached the
    // file.
    const QByteArray after = logsTestFile(current);
    EXPECT_TRUE(after.contains("after the clear")) << after.constData();
    EXPECT_FALSE(after.contains("before the clear")) << after.constData();
}

TEST_F(LogsScreenScene, DownAndUpScrollThePageWhileTheFocusStays)
{
    // Enough entries to make the page much taller than its 600 pixel frame; the steps below need
    // 240 pixels of travel.
    for (int i = 0; i < 400; ++i)
        MemoryLogOutput::add(logsTestEntry(i));
    open();
    frame(2);
    const QString focused = focusedName();
    EXPECT_EQ(focused, u"Logs:Refresh"_s);
    auto *flickable = page->property("flickable").value<QQuickItem *>();
    ASSERT_TRUE(flickable);
    ASSERT_GT(flickable->property("contentHeight").toReal(), 1000);

    press(Qt::Key_Down);
    // One press scrolls by 80. The scroll is animated, so its end position is waited for.
    ASSERT_TRUE(test::spinUntil([&] { return flickable->property("contentY").toReal() == 80; }));
    send(Qt::Key_Down, QEvent::KeyPress);
    send(Qt::Key_Down, QEvent::KeyPress); // a repeat goes on from where the scroll heads
    send(Qt::Key_Down, QEvent::KeyRelease);
    // Two presses with no release between them: 80 + 80 + 80 = 240. Were the second counted from
    // the position reached so far, the scroll would stop short of that.
    ASSERT_TRUE(test::spinUntil([&] { return flickable->property("contentY").toReal() == 240; }));
    press(Qt::Key_Up);
    ASSERT_TRUE(test::spinUntil([&] { return flickable->property("contentY").toReal() == 160; }));
    EXPECT_EQ(focusedName(), focused);
}

} // namespace
} // namespace zorvan
