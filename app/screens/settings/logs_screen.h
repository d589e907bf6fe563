#pragma once

#include "app/screens/settings/page_scroll_keys.h"
#include "app/screens/settings/settings_screens_environment.h"
#include "app/services/startup/startup_diagnostics.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/logging/app_logger.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QTextDocument;

namespace zorvan {

// The colour of a level's time and name: blue for info, orange for warnings,
// red for errors and fatal ones, grey for the rest; shades that read at
// 4.5:1 or more on the page's background, bright ones over a dark theme and
// deep ones over the light theme.
QColor logLevelColor(LogLevel level, bool darkBackground = true);
// The grey of the header, the separator and the stack traces (as readable).
QColor logMutedColor(bool darkBackground = true);
// "TRACE", "DEBUG", "INFO", "WARNING", "ERROR" or "FATAL".
QString logLevelName(LogLevel level);
// The entry's local time as "HH:mm:ss.zzz".
QString formatLogTime(const QDateTime &timestamp);

// What the logs page shows in its log view, written into `document` (its
// previous content replaced): the header and "---" in the muted grey when
// there is one, then every entry of `entries` in their order, one per line:
// "[time] " in the level's colour, "[LEVEL] " in that colour and bold, the
// message in the document's own colour, then "  Error: " and the error in the
// level's colour and the stack trace in the muted grey, each on lines of
// their own indented by two blanks. The colours are those for the page's
// background. The texts are inserted as they are: nothing in them is read as
// markup.
void writeLogDocument(QTextDocument &document, const QString &header, const QList<LogEntry> &entries,
                      bool darkBackground = true);

// The logs page (LogsScreen.qml): the in-memory log as it was when the page
// opened (or was last refreshed), newest first, under the device header and,
// when the previous start failed, a banner with that failure's report. It
// copies, uploads and clears what it shows. Made by openLogsScreen; the page
// owns it. UI thread only.
class LogsScreen : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LogsScreenState)
    QML_UNCREATABLE("made by openLogsScreen")
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY entriesChanged)
    // Entries or a previous failure: upload, copy and clear act.
    Q_PROPERTY(bool hasDiagnostics READ hasDiagnostics NOTIFY diagnosticsChanged)
    Q_PROPERTY(bool hasPreviousFailure READ hasPreviousFailure NOTIFY diagnosticsChanged)
    Q_PROPERTY(QString previousFailureReport READ previousFailureReport NOTIFY diagnosticsChanged)
    Q_PROPERTY(QString deviceHeader READ deviceHeader NOTIFY deviceHeaderChanged)
    // Whether the page's background is dark (the theme's): the log's colours follow.
    Q_PROPERTY(bool darkBackground READ darkBackground WRITE setDarkBackground NOTIFY darkBackgroundChanged)

public:
    explicit LogsScreen(SettingsScreensEnvironmentPtr environment, QObject *parent = nullptr);
    ~LogsScreen() override;

    bool hasEntries() const { return !m_entries.isEmpty(); }
    bool hasDiagnostics() const { return hasEntries() || previousFailure().has_value(); }
    bool hasPreviousFailure() const { return previousFailure().has_value(); }
    QString previousFailureReport() const;
    QString deviceHeader() const { return m_deviceHeader; }
    // Newest first.
    const QList<LogEntry> &entries() const { return m_entries; }
    bool darkBackground() const { return m_darkBackground; }
    void setDarkBackground(bool dark);

    // The page: its keys (PageScrollKeys) and the window the display line
    // of the header reads.
    Q_INVOKABLE void attachView(QQuickItem *view);
    // The log view (a TextEdit), whose document the entries are written
    // into while the page is in a window. It is told to draw only the lines
    // in its viewport, as it tells itself when a long text is set as a whole.
    Q_INVOKABLE void attachLogView(QQuickItem *textEdit);

    // Takes the in-memory log again.
    Q_INVOKABLE void refresh();
    // The full text on the clipboard, then "Logs copied to clipboard".
    Q_INVOKABLE void copyLogs();
    // The text cut to the upload limit, sent to the diagnostics endpoint
    // behind a loading dialog; then the log id's dialog or "Failed to upload logs".
    Q_INVOKABLE void uploadLogs();
    // Forgets the previous failure and empties the in-memory log.
    Q_INVOKABLE void clearLogs();
    // The log id dialog's copy button.
    Q_INVOKABLE void copyLogId(const QString &logId);

    // The header parts (the device header, the previous failure's report)
    // joined by a blank line and followed by "---" on a line of its own, then
    // the entries oldest first, one per line ("[time] [LEVEL] message", then
    // "Error: " and the error, "Stack trace:" and the trace on lines of their
    // own); `withinUploadLimit`, cut to kLogUploadPayloadLimit bytes by
    // constrainLogUploadPayload (the oldest lines go first).
    QString formatAllLogs(bool withinUploadLimit = false) const;
    // The work behind uploadLogs and clearLogs, for whoever waits for it.
    QCoro::Task<void> runUpload();
    QCoro::Task<void> runClear();

Q_SIGNALS:
    void entriesChanged();
    void diagnosticsChanged();
    void deviceHeaderChanged();
    void darkBackgroundChanged();

private:
    std::optional<StartupFailureRecord> previousFailure() const;
    const i18n::Translations &texts() const;
    void buildDeviceHeader();
    void writeDocument();
    void putOnClipboard(const QString &text);

    SettingsScreensEnvironmentPtr m_environment;
    QList<LogEntry> m_entries;
    QString m_deviceHeader;
    bool m_darkBackground = true;
    QPointer<QQuickItem> m_view;
    QPointer<QQuickItem> m_logView;
    PageScrollKeys m_keys;
    LifeGuard m_life;
};

} // namespace zorvan
