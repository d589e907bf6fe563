#include "app/utils/platform/external_launch.h"

#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QRegularExpression>
#include <QUrl>

namespace zorvan {

namespace {

bool openLink(const QUrl &link, const LinkOpener &links)
{
    if (!link.isValid() || !links.canOpen || !links.open)
        return false;
    try {
        if (!links.canOpen(link))
            return false;
        return links.open(link);
    } catch (...) {
        appLogger(lcCore()).warning(QStringLiteral("Failed to open link"), errorText(std::current_exception()));
        return false;
    }
}

// A player reads an argument that begins with "-" as an option of its own:
// such a text is never handed over as the URL.
bool isSafeArgument(const QString &url)
{
    if (!url.startsWith(u'-'))
        return true;
    appLogger(lcCore()).warning(QStringLiteral("Not launching a player with an argument that reads as an option"));
    return false;
}

} // namespace

bool launchCommand(const QString &executable, const QString &url)
{
    if (!isSafeArgument(url))
        return false;
    QString error;
    const std::optional<qint64> pid = startDetachedProcess(executable, {url}, &error);
    if (!pid) {
        appLogger(lcCore()).warning(QStringLiteral("Failed to launch ") + executable, error);
        return false;
    }
    appLogger(lcCore()).debug(QStringLiteral("Launched %1 with PID: %2").arg(executable).arg(*pid));
    return true;
}

bool launchCommandCandidates(const QStringList &candidates, const QString &url)
{
    if (!isSafeArgument(url))
        return false;
    QString lastError;
    for (const QString &candidate : candidates) {
        QString error;
        const std::optional<qint64> pid = startDetachedProcess(candidate, {url}, &error);
        if (pid) {
            appLogger(lcCore()).debug(QStringLiteral("Launched %1 with PID: %2").arg(candidate).arg(*pid));
            return true;
        }
        appLogger(lcCore()).debug(QStringLiteral("Failed to launch ") + candidate, error);
        lastError = error;
    }
    appLogger(lcCore()).warning(QStringLiteral("Failed to launch any of: ") + candidates.join(QStringLiteral(", ")),
                                lastError);
    return false;
}

QString urlSchemeLink(const QString &prefix, const QString &url)
{
    if (!prefix.contains(QStringLiteral("url=")))
        return prefix + url;
    // A URI component: everything but the unreserved characters and
    // "!'()*" is encoded.
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(url, QByteArrayLiteral("!'()*")));
}

bool launchUrlScheme(const QString &prefix, const QString &url, const LinkOpener &links)
{
    return openLink(QUrl(urlSchemeLink(prefix, url), QUrl::StrictMode), links);
}

bool launchWithUrl(const QString &url, const LinkOpener &links)
{
    return openLink(QUrl(url, QUrl::StrictMode), links);
}

bool launchAndroidIntent(const QString &url, const QStringList &packages, const LinkOpener &links)
{
    for (const QString &package : packages) {
        const QString link = QStringLiteral("intent:") + url
                + QStringLiteral("#Intent;action=android.intent.action.VIEW;type=video/*;package=") + package
                + QStringLiteral(";end");
        if (openLink(QUrl(link), links))
            return true;
    }
    return launchWithUrl(url, links);
}

QStringList windowsVlcCommandCandidates(const QProcessEnvironment &environment)
{
    static const QRegularExpression trailingSeparators(QStringLiteral("[\\\\/]+$"));
    QStringList bases;
    for (const char *name : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"})
        bases.append(environment.value(QString::fromLatin1(name)));
    bases.append(QStringLiteral("C:\\Program Files"));
    bases.append(QStringLiteral("C:\\Program Files (x86)"));

    QStringList candidates{QStringLiteral("vlc")};
    for (const QString &raw : bases) {
        QString base = raw.trimmed();
        base.remove(trailingSeparators);
        if (base.isEmpty())
            continue;
        const QString candidate = base + QStringLiteral("\\VideoLAN\\VLC\\vlc.exe");
        if (!candidates.contains(candidate, Qt::CaseInsensitive))
            candidates.append(candidate);
    }
    return candidates;
}

QStringList vlcCommandCandidates(const QProcessEnvironment &environment)
{
#ifdef Q_OS_WIN
    return windowsVlcCommandCandidates(environment);
#else
    Q_UNUSED(environment);
    return {QStringLiteral("vlc")};
#endif
}

} // namespace zorvan
