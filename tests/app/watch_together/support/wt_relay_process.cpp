/*
 * Runs a Python relay as a child process and talks to it in three ways: its standard output gives
 * the address once, a plain HTTP request changes its switches, and its log file is read back as
 * frames or events. Starting and controlling block the calling thread up to a time limit. A failed
 * start leaves the address unset, which is how callers recognise it. Each log query reads the file
 * anew, so a later call can return more.
 */
#include "tests/app/watch_together/support/wt_relay_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrlQuery>

namespace zorvan::test {

namespace wt_relay_process_detail {

// Debian's interpreter: its python3-websockets is the relay's library.
const QString kPython = QStringLiteral("/usr/bin/python3");
constexpr int kStartLimitMs = 15000;
constexpr int kControlLimitMs = 10000;

QString relayScript()
{
    return QStringLiteral(ZORVAN_SOURCE_DIR) + QStringLiteral("/tests/support/wt_relay.py");
}

} // namespace wt_relay_process_detail

WtRelayProcess::WtRelayProcess(const QStringList &switches)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the relay's log");
        return;
    }
    // Keeps error output out of the stream that is parsed for the address. It goes to a file,
    // which is quoted when no address comes.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("relay.stderr")));
    m_process.start(wt_relay_process_detail::kPython,
                    QStringList{wt_relay_process_detail::relayScript(), QStringLiteral("--log"), logPath()} + switches);
    if (!m_process.waitForStarted(wt_relay_process_detail::kStartLimitMs)) {
        m_error = QStringLiteral("the relay did not start: ") + m_process.errorString();
        return;
    }
    // The script prints "listening <base>" once it accepts connections.
    QByteArray out;
    QDeadlineTimer deadline(wt_relay_process_detail::kStartLimitMs);
    // Output can arrive in pieces, so it is gathered until a whole line is there. This wait has
    // its own 15 s, apart from the one for starting the process.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            break;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += m_process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("listening ")) {
        QFile stderrFile(m_dir.filePath(QStringLiteral("relay.stderr")));
        stderrFile.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("the relay did not listen: ") + QString::fromUtf8(out + stderrFile.readAll());
        return;
    }
    m_baseUrl = QUrl(QString::fromUtf8(line.mid(int(qstrlen("listening ")))));
}

WtRelayProcess::~WtRelayProcess()
{
    // The child is ended here, before the members go: the process object is destroyed before the
    // temporary folder that holds the log.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

WatchTogetherRelayEndpoint WtRelayProcess::endpoint() const
{
    // Call it only once started() is true, since the result of parsing the address is
    // dereferenced.
    return *WatchTogetherRelayEndpoint::tryParseCustom(m_baseUrl.toString());
}

QString WtRelayProcess::logPath() const
{
    return m_dir.filePath(QStringLiteral("frames.jsonl"));
}

bool WtRelayProcess::control(const QList<QPair<QString, QString>> &switches)
{
    QUrlQuery query;
    for (const auto &[name, value] : switches)
        query.addQueryItem(name, value);
    // With a base URL that has no path, the pair "drop", "all" asks for /control?drop=all.
    const QByteArray target =
            (m_baseUrl.path() + QStringLiteral("/control?")).toUtf8() + query.toString(QUrl::FullyEncoded).toUtf8();
    // A blocking request: the relay is another process, so nothing of this
    // thread's event loop needs to run meanwhile.
    QTcpSocket socket;
    socket.connectToHost(m_baseUrl.host(), quint16(m_baseUrl.port()));
    if (!socket.waitForConnected(wt_relay_process_detail::kControlLimitMs)) {
        m_error = QStringLiteral("control: ") + socket.errorString();
        return false;
    }
    // "Connection: close" asks the relay to hang up after its answer. The loop below ends on that,
    // as no content length is read.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + m_baseUrl.authority().toUtf8()
                 + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    QDeadlineTimer deadline(wt_relay_process_detail::kControlLimitMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        answer += socket.readAll();
    }
    // Picks up bytes that were buffered when the connection closed.
    answer += socket.readAll();
    // The status line alone decides. An answer that is empty after the time limit counts as
    // refused too.
    if (!answer.startsWith("HTTP/1.1 200")) {
        m_error = QStringLiteral("control refused: ") + QString::fromUtf8(answer);
        return false;
    }
    return true;
}

namespace wt_relay_process_detail {

// Reads one JSON object per line. A log that can't be opened gives an empty list and a line that
// is no object is skipped, so callers see neither as an error.
QList<QJsonObject> logLines(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QList<QByteArray> raw = file.readAll().split('\n');
    // The last piece is empty or a line the relay is still writing.
    for (qsizetype i = 0; i + 1 < raw.size(); ++i) {
        const QJsonDocument doc = QJsonDocument::fromJson(raw[i]);
        if (doc.isObject())
            lines.append(doc.object());
    }
    return lines;
}

} // namespace wt_relay_process_detail

QList<WtRelayProcess::Frame> WtRelayProcess::frames(const QString &direction, const QString &type) const
{
    QList<Frame> out;
    for (const QJsonObject &line : wt_relay_process_detail::logLines(logPath())) {
        if (line.value(QStringLiteral("event")).toString() != QLatin1String("frame"))
            continue;
        Frame frame;
        frame.direction = line.value(QStringLiteral("dir")).toString();
        frame.conn = line.value(QStringLiteral("conn")).toInt();
        frame.peer = line.value(QStringLiteral("peer")).toString();
        // JSON numbers come as doubles; the cast drops a fraction of a millisecond.
        frame.wallMs = qint64(line.value(QStringLiteral("wall_ms")).toDouble());
        frame.monoMs = qint64(line.value(QStringLiteral("mono_ms")).toDouble());
        frame.text = line.value(QStringLiteral("text")).toString();
        // The frame is JSON inside a JSON string, so it is parsed a second time. Text that is no
        // object leaves type() empty and so matches no type filter.
        const QJsonDocument doc = QJsonDocument::fromJson(frame.text.toUtf8());
        if (doc.isObject())
            frame.object = doc.object();
        if (!direction.isEmpty() && frame.direction != direction)
            continue;
        if (!type.isEmpty() && frame.type() != type)
            continue;
        out.append(frame);
    }
    return out;
}

// An empty name is no wildcard here, unlike the filters of frames(): it matches lines without an
// event name.
QList<QJsonObject> WtRelayProcess::events(const QString &event) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &line : wt_relay_process_detail::logLines(logPath()))
        if (line.value(QStringLiteral("event")).toString() == event)
            out.append(line);
    return out;
}

} // namespace zorvan::test
