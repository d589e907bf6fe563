/*
 * Hands a video URL to another program, either as the one argument of a detached process or as a
 * link passed to the callbacks of a LinkOpener. handOverForPlayer prepares what a player gets: a
 * local file URL stays as it is, while any other accepted address goes into a short-lived playlist
 * and only the playlist's location is handed on. The launch functions do not call it themselves,
 * so a caller that wants the address kept out of process arguments must run it first and pass on
 * its result. Failures are logged and turned into false or an empty optional.
 */
#include "app/utils/platform/external_launch.h"

#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"
#include "app/utils/private_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

namespace {

// Both callbacks run inside the try, so an exception from either becomes a logged false and
// launchAndroidIntent can go on to its next package. An empty callback is caught beforehand, since
// calling an empty std::function throws. A plain refusal by canOpen is not logged.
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

// The prefix and suffix both name new playlists and form the pattern of the sweep. If they change,
// files written under the old names are no longer found and removed.
const QString kPlaylistPrefix = QStringLiteral("play-");
const QString kPlaylistSuffix = QStringLiteral(".m3u");

// The playlists in `folder` written before `cutoff` (all of them when none).
void removePlaylistsBefore(const QString &folder, std::optional<QDateTime> cutoff)
{
    const QDir dir(folder);
    // QDir::System also lists dangling symbolic links, which QDir::Files alone leaves out.
    // Removing a link deletes the link itself and not its target.
    for (const QFileInfo &entry : dir.entryInfoList({kPlaylistPrefix + QStringLiteral("*") + kPlaylistSuffix},
                                                    QDir::Files | QDir::System | QDir::Hidden)) {
        if (!cutoff || entry.lastModified().toUTC() < *cutoff)
            QFile::remove(entry.absoluteFilePath());
    }
}

// Writes a playlist of the one address `url` into `folder`: created anew
// (never through a link planted there), readable by this user only.
std::optional<QString> writePlaylist(const QString &folder, const QString &url)
{
    // The name carries 64 random bits from the system generator in hexadecimal, so it cannot be
    // foretold and two playlists practically never share one.
    const QString path = folder + u'/' + kPlaylistPrefix + QString::number(QRandomGenerator::system()->generate64(), 16)
            + kPlaylistSuffix;
    // O_CREAT with O_EXCL fails if the name exists in any form, a link included. O_CLOEXEC keeps
    // the descriptor out of the programs this process starts.
    const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        appLogger(lcCore()).warning(QStringLiteral("Cannot write a player's playlist"),
                                    QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    const QByteArray text = QByteArrayLiteral("#EXTM3U\n") + url.toUtf8() + '\n';
    // The mode given to open() is narrowed by the umask: with 0277, 0600 would become 0400. fchmod
    // sets exactly 0600 whatever the umask is.
    bool written = ::fchmod(fd, 0600) == 0;
    // write() may take only part of the text: if 40 of 60 bytes go out, the next round asks for
    // the remaining 20 from offset 40. An interrupted call is repeated with `done` unchanged; any
    // other error, or a count of zero, ends the loop as a failure.
    for (qsizetype done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n > 0 ? n : 0;
    }
    // close() stands first so that it also runs after a failed write; with the operands swapped,
    // the short circuit would leak the descriptor. Its own failure counts as well, since a write
    // error may show up only there.
    written = ::close(fd) == 0 && written;
    if (!written) {
        QFile::remove(path);
        appLogger(lcCore()).warning(QStringLiteral("Cannot write a player's playlist"));
        return std::nullopt;
    }
    return path;
}

} // namespace

QString playerPlaylistFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Never a folder at the root, where no runtime folder could be had.
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/zorvan-players");
}

void removePlayerPlaylists()
{
    const QString folder = playerPlaylistFolder();
    // isDir() follows symbolic links, so the separate isSymLink() test is what keeps the sweep
    // from emptying a folder elsewhere.
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        removePlaylistsBefore(folder, std::nullopt);
}

std::optional<PlayerHandOver> handOverForPlayer(const QString &url)
{
    // Whatever the player is handed, the address itself is never taken for
    // one of its options, nor handed on in a playlist.
    if (!isSafeArgument(url))
        return std::nullopt;
    // Only the "file" scheme counts as local. A bare path such as "/home/a.mkv" has no scheme and
    // takes the playlist route below.
    if (QUrl(url).isLocalFile())
        return PlayerHandOver{url, url};
    // One line of the playlist: an address that would break it is not handed on.
    if (url.contains(u'\n') || url.contains(u'\r') || url.contains(QChar(0))) {
        appLogger(lcCore()).warning(QStringLiteral("Not launching a player with an address of several lines"));
        return std::nullopt;
    }
    const QString folder = playerPlaylistFolder();
    if (folder.isEmpty()) {
        appLogger(lcCore()).warning(QStringLiteral("No runtime folder for the players' playlists"));
        return std::nullopt;
    }
    try {
        ensureOwnPrivateFolder(folder);
    } catch (...) {
        appLogger(lcCore()).warning(QStringLiteral("Cannot make the players' playlist folder"),
                                    errorText(std::current_exception()));
        return std::nullopt;
    }
    // This catches playlists whose removal timer never fired because their run ended first. With a
    // lifetime of 120,000 ms, a file last modified at 12:00:00 is removed by a hand-over at
    // 12:02:01.
    removePlaylistsBefore(folder, QDateTime::currentDateTimeUtc().addMSecs(-kPlayerPlaylistLifetimeMs));
    const std::optional<QString> path = writePlaylist(folder, url);
    if (!path)
        return std::nullopt;
    // The application object is the timer's context, so the removal is dropped if that object is
    // destroyed first. The path is captured by value because the local is gone by then.
    if (QCoreApplication *app = QCoreApplication::instance())
        QTimer::singleShot(kPlayerPlaylistLifetimeMs, app, [file = *path] { QFile::remove(file); });
    return PlayerHandOver{*path, QString::fromUtf8(QUrl::fromLocalFile(*path).toEncoded(QUrl::FullyEncoded))};
}

bool launchCommand(const QString &executable, const QString &url)
{
    if (!isSafeArgument(url))
        return false;
    QString error;
    // The URL is one element of the argument list, so spaces or shell characters in it neither
    // split it nor run anything. True means the process started, not that it could play the
    // address.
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
    // Only the last candidate's error reaches the final warning; the earlier ones appear at debug
    // level. An empty list also ends in that warning and false.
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
    // Strict mode makes a malformed link an invalid QUrl, which openLink answers with false
    // instead of opening a corrected guess.
    return openLink(QUrl(urlSchemeLink(prefix, url), QUrl::StrictMode), links);
}

bool launchWithUrl(const QString &url, const LinkOpener &links)
{
    return openLink(QUrl(url, QUrl::StrictMode), links);
}

// An empty package list goes straight to the plain URL. The intent text is parsed in QUrl's
// default tolerant mode, unlike the strict parsing of the other links.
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

    // The bare command comes first, so an installation on the search path wins over the fixed
    // folders.
    QStringList candidates{QStringLiteral("vlc")};
    for (const QString &raw : bases) {
        QString base = raw.trimmed();
        base.remove(trailingSeparators);
        if (base.isEmpty())
            continue;
        const QString candidate = base + QStringLiteral("\\VideoLAN\\VLC\\vlc.exe");
        // Several bases often name the same folder: "C:\Program Files" from two variables and from
        // the fixed entry gives one candidate, placed where it first appeared.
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
