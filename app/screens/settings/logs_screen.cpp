/*
 * Turns the in-memory log into the coloured document and the plain text of the logs page, and
 * copies, uploads or clears it. LogsScreen holds its own copy of the entries, newest first, so
 * lines logged later appear after a refresh, not by themselves. The log view is written once the
 * page has a window and a text view is attached, in whichever order they come. Upload and clear
 * are coroutines that can outlast the page, so they check a LifeGuard token after waiting and
 * before they touch members.
 */
#include "app/screens/settings/logs_screen.h"

#include "app/i18n/translations.h"
#include "app/navigation/settings_page.h"
#include "app/screens/settings/settings_log.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/services/startup/startup_diagnostics.h"
#include "app/services/startup/startup_gates.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/log_file.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace zorvan {

namespace {

const QColor kLogGrey(0x9e, 0x9e, 0x9e);
const QColor kLogDeepGrey(0x5c, 0x5c, 0x5c);

// Keeps the leading zero: 7 gives "07". The value must lie in 0 to 99, as each place is one
// character counted up from '0'.
void appendLogTwoDigits(QString &out, int value)
{
    out += QChar(u'0' + value / 10);
    out += QChar(u'0' + value % 10);
}

// Every line break of `text` followed by two blanks.
QString indentLogLines(const QString &text)
{
    QString out = text;
    // The first line gets no blanks, since no break comes before it; writeLogDocument puts them in
    // front itself, so the whole trace ends up indented.
    out.replace(u'\n', QStringLiteral("\n  "));
    return out;
}

} // namespace

QColor logLevelColor(LogLevel level, bool darkBackground)
{
    // Trace, debug and any value outside the named levels leave the switch and get the muted grey.
    switch (level) {
    case LogLevel::info:
        return darkBackground ? QColor(0x21, 0x96, 0xf3) : QColor(0x15, 0x65, 0xc0);
    case LogLevel::warning:
        return darkBackground ? QColor(0xff, 0x98, 0x00) : QColor(0x9a, 0x4b, 0x00);
    case LogLevel::error:
    case LogLevel::fatal:
        return darkBackground ? QColor(0xf4, 0x43, 0x36) : QColor(0xc6, 0x28, 0x28);
    case LogLevel::trace:
    case LogLevel::debug:
        break;
    }
    return logMutedColor(darkBackground);
}

QColor logMutedColor(bool darkBackground)
{
    return darkBackground ? kLogGrey : kLogDeepGrey;
}

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::trace:
        return QStringLiteral("TRACE");
    case LogLevel::debug:
        return QStringLiteral("DEBUG");
    case LogLevel::info:
        return QStringLiteral("INFO");
    case LogLevel::warning:
        return QStringLiteral("WARNING");
    case LogLevel::error:
        return QStringLiteral("ERROR");
    case LogLevel::fatal:
        return QStringLiteral("FATAL");
    }
    return QString();
}

// A local time of 9:05:03 and 45 ms gives "09:05:03.045": the hundreds are 45 / 100 = 0, and the
// remainder 45 follows as two digits. The result's twelve characters are reserved up front.
QString formatLogTime(const QDateTime &timestamp)
{
    const QTime time = timestamp.toLocalTime().time();
    QString out;
    out.reserve(12);
    appendLogTwoDigits(out, time.hour());
    out += u':';
    appendLogTwoDigits(out, time.minute());
    out += u':';
    appendLogTwoDigits(out, time.second());
    out += u'.';
    const int ms = time.msec();
    out += QChar(u'0' + ms / 100);
    appendLogTwoDigits(out, ms % 100);
    return out;
}

void writeLogDocument(QTextDocument &document, const QString &header, const QList<LogEntry> &entries,
                      bool darkBackground)
{
    // Each write rebuilds the whole document, so an undo history would just pile up old copies of
    // the log. The edit block below groups the insertions, so the layout is brought up to date
    // once, at its end.
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    QTextBlockFormat block;
    block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    // The cleared document already has one empty block that no insertBlock call made, so its line
    // height is set here; later blocks get it from insertBlock.
    cursor.setBlockFormat(block);

    QTextCharFormat plain;
    if (!header.isEmpty()) {
        QTextCharFormat headerFormat;
        headerFormat.setForeground(logMutedColor(darkBackground));
        cursor.insertText(header, headerFormat);
        cursor.insertBlock(block, plain);
        cursor.insertText(QStringLiteral("---"), headerFormat);
        cursor.insertBlock(block, plain);
    }

    // One set of formats per level, made once.
    struct LevelFormats
    {
        QTextCharFormat time;
        QTextCharFormat name;
        QTextCharFormat error;
        QString label;
    };
    // Indexed by the level's number, so fatal has to stay the highest one: a level added above it
    // would be clamped to fatal's colours and label below.
    LevelFormats formats[int(LogLevel::fatal) + 1];
    for (int i = 0; i <= int(LogLevel::fatal); ++i) {
        const QColor color = logLevelColor(LogLevel(i), darkBackground);
        formats[i].time.setForeground(color);
        formats[i].name.setForeground(color);
        formats[i].name.setFontWeight(QFont::Bold);
        formats[i].error.setForeground(color);
        formats[i].label = QLatin1Char('[') + logLevelName(LogLevel(i)) + QStringLiteral("] ");
    }
    QTextCharFormat stackFormat;
    stackFormat.setForeground(logMutedColor(darkBackground));

    bool first = true;
    for (const LogEntry &entry : entries) {
        // The break goes before each entry but the first, so the document ends on the last entry's
        // text without an empty line after it.
        if (!first)
            cursor.insertBlock(block, plain);
        first = false;
        const LevelFormats &level = formats[std::clamp(int(entry.level), 0, int(LogLevel::fatal))];
        cursor.insertText(QLatin1Char('[') + formatLogTime(entry.timestamp) + QStringLiteral("] "), level.time);
        cursor.insertText(level.label, level.name);
        cursor.insertText(entry.message, plain);
        if (entry.error) {
            cursor.insertBlock(block, plain);
            cursor.insertText(QStringLiteral("  Error: ") + *entry.error, level.error);
        }
        if (entry.stackTrace) {
            cursor.insertBlock(block, plain);
            cursor.insertText(QStringLiteral("  ") + indentLogLines(*entry.stackTrace), stackFormat);
        }
    }
    cursor.endEditBlock();
}

// No view is attached yet, so this first header describes the display without a window;
// attachView's handler builds it again. It already reads the texts, so the environment and its
// services must be set.
LogsScreen::LogsScreen(SettingsScreensEnvironmentPtr environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment)), m_entries(MemoryLogOutput::getLogs())
{
    buildDeviceHeader();
}

LogsScreen::~LogsScreen()
{
    m_life.end();
}

const i18n::Translations &LogsScreen::texts() const
{
    return m_environment->services->texts();
}

std::optional<StartupFailureRecord> LogsScreen::previousFailure() const
{
    if (!m_environment->startupDiagnostics)
        return std::nullopt;
    return m_environment->startupDiagnostics->current();
}

QString LogsScreen::previousFailureReport() const
{
    const std::optional<StartupFailureRecord> record = previousFailure();
    return record ? record->describe() : QString();
}

void LogsScreen::buildDeviceHeader()
{
    const PackageInfo package = packageInfo();
    const DevicePerformance fallback;
    const DevicePerformance &performance =
            m_environment->devicePerformance ? *m_environment->devicePerformance : fallback;
    const QWindow *window = m_view ? m_view->window() : nullptr;
    QString header = texts().app()->title() + QStringLiteral(" v") + package.version + QStringLiteral(" (")
            + package.buildNumber + QStringLiteral(")\n");
    header += QStringLiteral("Effects: ") + performance.describeSync() + u'\n';
    header += QStringLiteral("Display: ") + performance.describeDisplay(readDisplay(window)) + u'\n';
    while (!header.isEmpty() && header.back().isSpace())
        header.chop(1);
    if (header == m_deviceHeader)
        return;
    m_deviceHeader = header;
    Q_EMIT deviceHeaderChanged();
}

void LogsScreen::attachView(QQuickItem *view)
{
    m_view = view;
    if (!view)
        return;
    // The display line reads the window the page is shown in; the log view
    // is written once it is there, with that header.
    connect(view, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
        if (!window)
            return;
        buildDeviceHeader();
        writeDocument();
    });
    m_keys.attach(view);
}

void LogsScreen::attachLogView(QQuickItem *textEdit)
{
    m_logView = textEdit;
    if (textEdit)
        textEdit->setFlag(QQuickItem::ItemObservesViewport, true);
    writeDocument();
}

// Callers need not check what is attached: without a window or a text document this returns, and
// the call made when the missing piece arrives does the writing.
void LogsScreen::writeDocument()
{
    if (!m_view || !m_view->window())
        return;
    auto *document = m_logView ? m_logView->property("textDocument").value<QQuickTextDocument *>() : nullptr;
    if (!document || !document->textDocument())
        return;
    writeLogDocument(*document->textDocument(), m_deviceHeader, m_entries, m_darkBackground);
}

void LogsScreen::setDarkBackground(bool dark)
{
    if (dark == m_darkBackground)
        return;
    m_darkBackground = dark;
    // The colours sit in the document's character formats, so a new background needs the whole
    // text written again.
    writeDocument();
    Q_EMIT darkBackgroundChanged();
}

void LogsScreen::refresh()
{
    // Taken before the entries are replaced, because hasDiagnostics counts them. Without a
    // previous failure, going from 0 to 5 entries flips it and sends diagnosticsChanged, while 5
    // to 8 sends entriesChanged alone.
    const bool had = hasDiagnostics();
    m_entries = MemoryLogOutput::getLogs();
    writeDocument();
    Q_EMIT entriesChanged();
    if (had != hasDiagnostics())
        Q_EMIT diagnosticsChanged();
}

QString LogsScreen::formatAllLogs(bool withinUploadLimit) const
{
    QStringList parts;
    if (!m_deviceHeader.isEmpty())
        parts << m_deviceHeader;
    if (const std::optional<StartupFailureRecord> record = previousFailure())
        parts << record->describe();
    const QString header = parts.isEmpty() ? QString() : parts.join(QStringLiteral("\n\n")) + QStringLiteral("\n---\n");

    QString body;
    // The entries are kept newest first, so walking them backwards writes the oldest first: C, B,
    // A comes out as A, B, C.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it != m_entries.crbegin())
            body += u'\n';
        body += QLatin1Char('[') + formatLogTime(it->timestamp) + QStringLiteral("] [") + logLevelName(it->level)
                + QStringLiteral("] ") + it->message;
        if (it->error)
            body += QStringLiteral("\nError: ") + *it->error;
        if (it->stackTrace)
            body += QStringLiteral("\nStack trace:\n") + *it->stackTrace;
    }
    return withinUploadLimit ? constrainLogUploadPayload(header, body) : header + body;
}

void LogsScreen::putOnClipboard(const QString &text)
{
    if (m_environment->copyToClipboard) {
        m_environment->copyToClipboard(text);
        return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void LogsScreen::copyLogs()
{
    // Asks for diagnostics, not entries: a previous failure alone can be copied, as formatAllLogs
    // writes it even when the log is empty.
    if (!hasDiagnostics())
        return;
    putOnClipboard(formatAllLogs());
    showSuccessSnackBar(m_view, texts().messages()->logsCopied());
}

void LogsScreen::copyLogId(const QString &logId)
{
    putOnClipboard(logId);
    showSuccessSnackBar(m_view, texts().messages()->logsCopied());
}

void LogsScreen::uploadLogs()
{
    if (!hasDiagnostics())
        return;
    runDetached(runUpload(), QStringLiteral("Settings: the log upload failed"));
}

// Takes what it needs from the page before the first wait: the token, the text as it was when the
// upload began, the failure message and a guarded pointer to the view. The page may be destroyed
// during a wait, so members may be read again only after life.alive() has returned true.
QCoro::Task<void> LogsScreen::runUpload()
{
    const LifeGuard::Token life = m_life.token();
    const QString text = formatAllLogs(true);
    const DiagnosticsUploader upload =
            m_environment->uploadDiagnostics ? m_environment->uploadDiagnostics : diagnosticsUploader();
    const QString failedText = texts().messages()->logsUploadFailed();
    QPointer<QQuickItem> view = m_view;
    ScopedLoadingDialogController loading;
    if (view)
        loading.show(view);
    // Stays empty both when the upload throws and when it returns no id, so the two end in the
    // same message. That message comes after the handler, as co_await is not allowed inside one
    // and the loading dialog has to be dismissed first.
    std::optional<QString> logId;
    try {
        logId = co_await upload(text);
    } catch (...) {
        appLogger(lcSettings())
                .warning(QStringLiteral("Settings: the log upload failed"), errorText(std::current_exception()));
    }
    if (!life.alive() || !view)
        co_return;
    co_await loading.dismiss();
    // Dismissing the dialog waits too, so the page may have gone since the check above.
    if (!life.alive() || !view)
        co_return;
    if (!logId) {
        showErrorSnackBar(view, failedText);
        co_return;
    }
    const i18n::Translations &strings = texts();
    const QVariantMap properties{{QStringLiteral("title"), strings.messages()->logsUploaded()},
                                 {QStringLiteral("label"), strings.messages()->logId() + QStringLiteral(":")},
                                 {QStringLiteral("logId"), *logId},
                                 {QStringLiteral("closeText"), strings.common()->close()},
                                 {QStringLiteral("copier"), QVariant::fromValue<QObject *>(this)}};
    co_await showScopedDialog(view, widgetsFile(QStringLiteral("dialogs/LogUploadedDialog.qml")), properties);
}

void LogsScreen::clearLogs()
{
    if (!hasDiagnostics())
        return;
    runDetached(runClear(), QStringLiteral("Settings: clearing the logs failed"));
}

// Clears the stored failure, then the kept logs, then the page's own copy. The store's step is the
// one that waits, and nothing after it does, so a single check of the token holds to the end.
QCoro::Task<void> LogsScreen::runClear()
{
    const LifeGuard::Token life = m_life.token();
    if (StartupDiagnosticsStore *store = m_environment->startupDiagnostics)
        co_await life.guard(store->clear());
    if (!life.alive())
        co_return;
    // The file on disk goes with the memory log: what a user attaches after
    // a clear holds nothing from before it.
    const bool fileCleared = clearKeptLogs();
    m_entries.clear();
    writeDocument();
    Q_EMIT entriesChanged();
    Q_EMIT diagnosticsChanged();
    if (!fileCleared) {
        appLogger(lcSettings()).warning(QStringLiteral("Settings: the log file could not be emptied"));
        showErrorSnackBar(m_view, texts().common()->error());
        co_return;
    }
    showSuccessSnackBar(m_view, texts().messages()->logsCleared());
}

void openLogsScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment)
{
    // The constructor reads the texts through the services without a check, so both must be there
    // before a LogsScreen is made.
    if (!environment || !environment->services)
        return;
    pushSettingsPage(from, QStringLiteral("qrc:/Zorvan/screens/settings/"), QStringLiteral("LogsScreen.qml"),
                     new LogsScreen(environment), lcSettings(), QStringLiteral("Settings"));
}

} // namespace zorvan
