/*
 * Asks the system which commands, files and link handlers it has, and starts detached processes
 * for the launchers. The handler query is a coroutine that checks the scheme, finds xdg-mime, runs
 * it and judges its exit and output. Its two main waits are awaited, so the event loop keeps
 * running meanwhile.
 */
#include "app/utils/platform/platform_probe.h"

#include "app/utils/errors.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace zorvan {

namespace {

// The most of the query's answer that is read: an application's desktop file name.
constexpr qint64 kMaxQueryAnswerBytes = 4096;

} // namespace

bool isUrlSchemeName(const QString &scheme)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]{0,63}$"));
    return pattern.match(scheme).hasMatch();
}

bool SystemPlatformProbe::commandExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    return !QStandardPaths::findExecutable(name).isEmpty();
}

bool SystemPlatformProbe::fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// The scheme is taken by value because the coroutine outlives the call's suspension points, where
// a reference could dangle. The exceptions reach the caller when it awaits the task.
QCoro::Task<bool> SystemPlatformProbe::hasUrlSchemeHandler(QString scheme)
{
    if (!isUrlSchemeName(scheme))
        throw ArgumentError(QStringLiteral("Not a URL scheme name"));
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty())
        throw StateError(QStringLiteral("xdg-mime is not installed"));
    auto process = std::make_unique<QProcess>();
    // With separate channels, read() below sees standard output only, so an error message of the
    // tool is not mistaken for a handler's name.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    const QStringList arguments{QStringLiteral("query"), QStringLiteral("default"),
                                QStringLiteral("x-scheme-handler/") + scheme.toLower()};
    // The timeout applies to the start and to the finish separately: with the default of 5 s, a
    // query can take up to about 10 s.
    const bool started = co_await qCoro(process.get()).start(program, arguments, QIODevice::ReadOnly, m_queryTimeout);
    if (!started)
        throw StateError(QStringLiteral("xdg-mime could not be started: ") + process->errorString());
    const bool finished = co_await qCoro(process.get()).waitForFinished(m_queryTimeout);
    if (!finished) {
        process->kill();
        // This wait blocks the thread for up to a second, giving the killed process time to end
        // before its QProcess is destroyed.
        process->waitForFinished(1000);
        throw TimeoutException(QStringLiteral("xdg-mime did not answer"), qint64(m_queryTimeout.count()));
    }
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        co_return false;
    const QByteArray answer = process->read(kMaxQueryAnswerBytes);
    // Only emptiness matters: "vlc.desktop" gives true, a lone line break gives false.
    co_return !answer.trimmed().isEmpty();
}

QProcessEnvironment SystemPlatformProbe::environment()
{
    return QProcessEnvironment::systemEnvironment();
}

// The started process lives on after the local QProcess is destroyed. `error` may be null and is
// left untouched on success.
std::optional<qint64> startDetachedProcess(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (process.startDetached(&pid))
        return pid;
    if (error)
        *error = process.errorString();
    return std::nullopt;
}

} // namespace zorvan
