/*
 * Works out where a download's video, subtitles and pictures are kept, makes the folders on the
 * way, and turns stored paths back into files on this machine. The location read from the settings
 * decides the root, which is then cached until the location is read again. Movies and shows go
 * through titleFolder, which awaits the occupancy answer to keep titles with one name apart; other
 * items get a folder made from their ids, without waiting. File and title folder names go through
 * child, and the chosen folders through checkInside. Asking for a path can therefore create
 * folders and throw, while the document-tree names come from the item alone.
 */
#include "app/downloads/services/download_storage_service.h"

#include "app/downloads/services/download_storage_log.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/utils/download_utils.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/optional_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace zorvan {

namespace {

// The location type that means a plain folder; with another type the custom path is not used as a
// file root.
const QString kFileType = QStringLiteral("file");
const QString kContentScheme = QStringLiteral("content://");
// Room a video name keeps for ".<extension>.part" (extensions are at most 10 characters).
constexpr qsizetype kVideoSuffixBytes = 16;

// Adds the slash only where it is missing, so a root such as "/" does not give "//name".
QString join(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Shortens by UTF-8 bytes, not characters, because that is what the name limit counts: with a
// limit of 2, "aé" (3 bytes) becomes "a". `maxBytes` must not be negative, as the loop ends only
// once the text fits.
QString cutUtf8(const QString &text, qsizetype maxBytes)
{
    QString cut = text;
    while (cut.toUtf8().size() > maxBytes) {
        cut.chop(1);
        // A character outside the basic plane takes two UTF-16 units; when the first chop took the
        // low one, the high one left behind goes too, or the name would end in half a character.
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    // The cut may fall just after a space, which must not end up at the end of a folder name.
    return cut.trimmed();
}

// An id for the taken-folder suffix: its name, or a digest when that is long.
QString suffixId(const QString &id)
{
    const QString name = downloadIdName(id);
    if (name.size() <= 64)
        return name;
    // 16 hex digits after "~" make 17 characters however long the id is. The digest is taken of
    // the id itself, not of the name made from it.
    return QLatin1Char('~')
            + QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// Fails only when there is no title at all; an empty one passes, so callers that build a file name
// from it need their own fallback.
QString requireTitle(const MediaItem &item)
{
    if (!item.title())
        throw StateError(QStringLiteral("A download path needs the item's title: ") + item.id());
    return *item.title();
}

// A blank id is refused, but the id is returned untrimmed: the artwork digest and folder names are
// made from exactly what was given.
QString requireServerId(const QString &serverId)
{
    if (serverId.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("ServerId cannot be empty or blank"), QStringLiteral("value"), serverId);
    return serverId;
}

// The name shared by an episode's video, subtitle folder and thumbnail, such as "S01E02 - Pilot"
// for season 1, episode 2. A missing season or episode number counts as 0, and a title with
// nothing left after sanitizing gives way to the id.
QString episodeName(const MediaItem &episode)
{
    QString title = sanitizeDownloadFileName(requireTitle(episode));
    if (title.isEmpty())
        title = downloadIdName(episode.id());
    return QLatin1Char('S') + twoDigitNumber(episode.parentIndex().value_or(0)) + QLatin1Char('E')
            + twoDigitNumber(episode.index().value_or(0)) + QStringLiteral(" - ") + title;
}

QString canonicalOrClean(const QString &path)
{
    const QFileInfo info(path);
    // Qt answers an empty canonical path for something that does not exist, so such a path is only
    // cleaned as text and its links stay unresolved.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

DownloadStorageException::DownloadStorageException(const QString &message, std::optional<QString> path,
                                                   std::optional<QString> cause)
    : Error(message), m_path(std::move(path)), m_cause(std::move(cause))
{}

QString DownloadStorageException::toString() const
{
    return QStringLiteral("DownloadStorageException: ") + message() + QStringLiteral(" (path: ") + textOrNull(m_path)
            + QStringLiteral(", cause: ") + textOrNull(m_cause) + QLatin1Char(')');
}

// A movie's or show's folder: its name in `parent`, and which downloads count
// as the same title.
struct DownloadStorageService::TitleFolder
{
    // The download root that the finished folder must lie in; `parent` is the "Movies" or "TV
    // Shows" folder below it.
    QString root;
    QString parent;
    // The wanted name at full length; titleFolder cuts it to fit.
    QString name;
    // Empty when the item names no server.
    QString serverId;
    // The movie's id, or for an episode its show's id, so that all episodes of a show ask for one
    // folder.
    QString titleId;
    std::function<bool(const DownloadFolderOccupant &)> sameTitle;
};

DownloadStorageService::DownloadStorageService(AppPaths paths, DownloadFolderOccupancy occupancy)
    : m_paths(std::move(paths)), m_occupancy(std::move(occupancy))
{}

// Keeps a pointer to `settings` for refreshCustomPath, so the settings must outlive this service.
// Before this call no custom folder is known and the default root is used.
void DownloadStorageService::initialize(SettingsService &settings)
{
    m_settings = &settings;
    readLocation();
}

void DownloadStorageService::refreshCustomPath()
{
    if (m_settings)
        readLocation();
}

void DownloadStorageService::readLocation()
{
    const std::optional<QString> path = m_settings->read(SettingsCatalogue::customDownloadPath);
    const std::optional<QString> type = m_settings->read(SettingsCatalogue::customDownloadPathType);
    // An empty preference counts as unset, for the path as for the type.
    m_customDownloadPath = path && !path->isEmpty() ? path : std::nullopt;
    m_customDownloadPathType = type && !type->isEmpty() ? *type : kFileType;
    // Both caches were worked out from the old location and must go before the artwork folder is
    // resolved again. That last call fills the cache getArtworkPathSync depends on, and it may
    // throw when the default folder cannot be made.
    m_cachedDownloadsDirectory.reset();
    m_cachedArtworkDirectoryPath.reset();
    getArtworkDirectory();
}

bool DownloadStorageService::isDirectoryWritable(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    // The clock in the name and NewOnly keep the probe from overwriting a file that is already
    // there; if the name is taken, the open fails and the folder counts as not writable.
    QFile probe(join(folder, QStringLiteral(".write_test_") + QString::number(appClock().nowMs())));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = probe.write("test") == 4;
    probe.close();
    // The removal comes first in the condition so that the probe file is deleted even after a
    // failed write.
    return probe.remove() && written;
}

QString DownloadStorageService::baseAppDirectoryPath() const
{
    // Resolved once and kept for the life of the service; a change of the custom location does not
    // affect it.
    if (!m_base)
        m_base = QDir::cleanPath(m_paths.dataRoot());
    return *m_base;
}

std::optional<QString> DownloadStorageService::customFileRootPath() const
{
    if (m_customDownloadPathType == kFileType)
        return m_customDownloadPath;
    return std::nullopt;
}

QString DownloadStorageService::ensureDirectoryExists(const QString &folder) const
{
    // Also refuses a path where something other than a folder stands. The folder is returned so
    // that calls can be nested.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        const QString cause = QStringLiteral("mkpath failed");
        appLogger(lcDownloadStorage()).error(QStringLiteral("Failed to ensure directory exists: ") + folder, cause);
        throw DownloadStorageException(QStringLiteral("Cannot create directory"), folder, cause);
    }
    return folder;
}

QString DownloadStorageService::getDownloadsDirectory()
{
    if (m_cachedDownloadsDirectory)
        return *m_cachedDownloadsDirectory;
    // An unwritable custom folder falls back to the default root, and that answer is cached too: a
    // drive that comes back later is used only after the location is read again.
    if (const std::optional<QString> custom = customFileRootPath()) {
        if (isDirectoryWritable(*custom)) {
            m_cachedDownloadsDirectory = QDir::cleanPath(QFileInfo(*custom).absoluteFilePath());
            return *m_cachedDownloadsDirectory;
        }
    }
    m_cachedDownloadsDirectory = ensureDirectoryExists(join(baseAppDirectoryPath(), QStringLiteral("downloads")));
    return *m_cachedDownloadsDirectory;
}

// Does not answer from the cache: each call probes the folder again and renews the path
// getArtworkPathSync uses. The probe is of the artwork folder itself, not of the custom folder.
// For a custom folder "/mnt/media/zorvan" the artwork goes to "/mnt/media/artwork".
QString DownloadStorageService::getArtworkDirectory()
{
    if (const std::optional<QString> custom = customFileRootPath()) {
        QDir parent(QDir::cleanPath(QFileInfo(*custom).absoluteFilePath()));
        parent.cdUp();
        const QString sibling = QDir::cleanPath(parent.absoluteFilePath(QStringLiteral("artwork")));
        if (isDirectoryWritable(sibling)) {
            m_cachedArtworkDirectoryPath = sibling;
            return sibling;
        }
    }
    const QString folder = ensureDirectoryExists(join(baseAppDirectoryPath(), QStringLiteral("artwork")));
    m_cachedArtworkDirectoryPath = folder;
    return folder;
}

namespace {

// The server id is part of the digest, so one thumb key on two servers gives two files. The hex
// digits also keep slashes and other characters of the key out of the name.
QString artworkFileName(const QString &serverId, const QString &thumbKey)
{
    const QByteArray key = (requireServerId(serverId) + QLatin1Char(':') + thumbKey).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex()) + QStringLiteral(".jpg");
}

} // namespace

QString DownloadStorageService::getArtworkPathFromThumb(const QString &serverId, const QString &thumbKey)
{
    // The name is made first, so a blank server id fails before a folder is made.
    const QString name = artworkFileName(serverId, thumbKey);
    return join(getArtworkDirectory(), name);
}

std::optional<QString> DownloadStorageService::getArtworkPathSync(const QString &serverId,
                                                                  const QString &thumbKey) const
{
    if (!m_cachedArtworkDirectoryPath)
        return std::nullopt;
    // Must use the same name function as getArtworkPathFromThumb, or pictures stored through one
    // would not be found through the other.
    return join(*m_cachedArtworkDirectoryPath, artworkFileName(serverId, thumbKey));
}

void DownloadStorageService::checkInside(const QString &path, const QString &root) const
{
    // The first test compares the paths as given, the second with links resolved: a link below the
    // root that points elsewhere passes the first and fails the second. Links are resolved only
    // for what exists, so callers that create a folder check again afterwards.
    if (!pathLiesInside(path, root) || !pathLiesInside(canonicalOrClean(path), canonicalOrClean(root)))
        throw DownloadStorageException(QStringLiteral("Path leaves the download folder"), path);
}

// Accepts one plain path component only. The 5 bytes are the length of ".part", so a transfer can
// write its partial file beside the final one without exceeding the name limit.
QString DownloadStorageService::child(const QString &folder, const QString &name) const
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))
        || name.toUtf8().size() + 5 > kMaxNameBytes) // ".part" beside the file
        throw DownloadStorageException(QStringLiteral("Unusable download file name"), join(folder, name));
    return join(folder, name);
}

// Picks the folder in three steps: list the candidate names, ask who occupies each, then choose.
// `folder` is taken by value because the coroutine still needs it after waiting.
QCoro::Task<QString> DownloadStorageService::titleFolder(TitleFolder folder)
{
    // A movie's video repeats the folder name, so the room is kept here: 1 byte for the dot, 10
    // for the extension and 5 for ".part" make 16.
    const qsizetype budget = kMaxNameBytes - kVideoSuffixBytes;
    const QString plain = cutUtf8(folder.name, budget);
    QStringList candidates{plain};
    // A title "Film" with id "42" on server "abcdef123456" gives "Film", "Film [abcdef12-42]" and
    // "Film [abcdef123456-42]" when the ids need no change. The full server id serves when two
    // servers share their first 8 characters.
    for (const QString &server : {folder.serverId.left(8), folder.serverId}) {
        const QString suffix = QStringLiteral(" [") + suffixId(server) + QLatin1Char('-') + suffixId(folder.titleId)
                + QLatin1Char(']');
        // Only the title is shortened to make room; cutting the suffix would lose the ids that
        // tell the folders apart.
        const QString name = cutUtf8(folder.name, budget - suffix.toUtf8().size()) + suffix;
        // A server id of 8 characters or fewer gives the same name twice.
        if (!candidates.contains(name))
            candidates.append(name);
    }
    std::vector<QList<DownloadFolderOccupant>> occupants;
    for (const QString &name : std::as_const(candidates)) {
        const QString path = child(folder.parent, name);
        // Checked before the occupancy is asked, so one candidate outside the root fails the whole
        // request before a title folder is made.
        checkInside(path, folder.root);
        if (m_occupancy) {
            QList<DownloadFolderOccupant> found = co_await m_occupancy(path);
            occupants.push_back(std::move(found));
        } else {
            // Without an occupancy answer each folder counts as empty, which leads to the plain
            // name. The entry is still needed, as `occupants` is read by the candidates' index.
            occupants.emplace_back();
        }
    }
    // A folder already holding this title's video keeps it; else the first
    // that holds no other title's.
    std::optional<qsizetype> chosen;
    // This pass must cover all candidates before the next one starts. If another title had the
    // plain folder and has since been deleted, taking the first empty folder would move this title
    // out of its suffixed folder and split its files.
    for (qsizetype i = 0; i < candidates.size() && !chosen; ++i)
        if (std::any_of(occupants[size_t(i)].begin(), occupants[size_t(i)].end(), folder.sameTitle))
            chosen = i;
    // all_of is true for an empty list, and no list holds this title by now, so this finds the
    // first folder without occupants.
    for (qsizetype i = 0; i < candidates.size() && !chosen; ++i)
        if (std::all_of(occupants[size_t(i)].begin(), occupants[size_t(i)].end(), folder.sameTitle))
            chosen = i;
    if (!chosen)
        throw DownloadStorageException(QStringLiteral("The download folder holds another title"),
                                       join(folder.parent, plain));
    const QString path = ensureDirectoryExists(child(folder.parent, candidates[*chosen]));
    // The folder exists now, so this check sees where its links really lead.
    checkInside(path, folder.root);
    co_return path;
}

QCoro::Task<QString> DownloadStorageService::getMovieDirectory(MediaItem movie)
{
    const QString root = getDownloadsDirectory();
    const QString serverId = movie.serverId().value_or(QString());
    const QString movieId = movie.id();
    TitleFolder folder{
            .root = root,
            .parent = ensureDirectoryExists(join(root, QStringLiteral("Movies"))),
            .name = formatDownloadTitleWithYear(requireTitle(movie), movie.year(), movieId),
            .serverId = serverId,
            .titleId = movieId,
            .sameTitle =
                    [serverId, movieId](const DownloadFolderOccupant &o) {
                        // Both must match: the same movie from two servers counts as two titles
                        // and gets two folders.
                        return o.serverId == serverId && o.ratingKey == movieId;
                    },
    };
    co_return co_await titleFolder(std::move(folder));
}

QCoro::Task<QString> DownloadStorageService::getMovieVideoPath(MediaItem movie, QString extension)
{
    const QString folder = co_await getMovieDirectory(movie);
    // Takes the name from the chosen folder, not from the title, so a suffix added by titleFolder
    // appears in the file name as well.
    co_return child(folder,
                    QFileInfo(folder).fileName() + QLatin1Char('.')
                            + downloadExtension(extension, QStringLiteral("mp4")));
}

QCoro::Task<QString> DownloadStorageService::getMovieSubtitlesDirectory(MediaItem movie)
{
    const QString folder = co_await getMovieDirectory(movie);
    // "_subs" and the 5 bytes child keeps free take 10 of the 16 bytes titleFolder left over, so
    // this name fits whenever the folder's does.
    co_return ensureDirectoryExists(child(folder, QFileInfo(folder).fileName() + QStringLiteral("_subs")));
}

QCoro::Task<QString> DownloadStorageService::getMovieSubtitlePath(MediaItem movie, int subtitleIndex,
                                                                  QString subtitleExtension)
{
    const QString folder = co_await getMovieSubtitlesDirectory(movie);
    // Named by index alone, so the caller must give each subtitle of a movie its own index; an
    // equal index and extension means the same file.
    co_return child(folder,
                    QString::number(subtitleIndex) + QLatin1Char('.')
                            + downloadExtension(subtitleExtension, QStringLiteral("srt")));
}

// Takes an episode or the show itself: an item without a grandparent stands for its own show.
// Without `showYear` the item's own year goes into the name, so callers should pass the same year
// for all episodes of a show to keep them in one folder.
QCoro::Task<QString> DownloadStorageService::getShowDirectory(MediaItem item, std::optional<int> showYear)
{
    const QString root = getDownloadsDirectory();
    const QString serverId = item.serverId().value_or(QString());
    const QString showTitle = item.grandparentTitle() ? *item.grandparentTitle() : requireTitle(item);
    const QString showId = item.grandparentId().value_or(item.id());
    TitleFolder folder{
            .root = root,
            .parent = ensureDirectoryExists(join(root, QStringLiteral("TV Shows"))),
            .name = formatDownloadTitleWithYear(showTitle, showYear ? showYear : item.year(), showId),
            .serverId = serverId,
            .titleId = showId,
            .sameTitle =
                    [serverId, showId](const DownloadFolderOccupant &o) {
                        // An occupant without a grandparent is compared by its own id, matching
                        // how `showId` is chosen above.
                        return o.serverId == serverId && o.grandparentRatingKey.value_or(o.ratingKey) == showId;
                    },
    };
    co_return co_await titleFolder(std::move(folder));
}

// Holds `episode` by reference across a wait, so the caller must keep the item alive until the
// task ends; the public methods do so by taking it by value and awaiting at once.
QCoro::Task<QString> DownloadStorageService::seasonFolder(const MediaItem &episode, std::optional<int> showYear)
{
    // Called only for its error: getShowDirectory is content with the show's title, so an untitled
    // episode would otherwise fail after its folders were made.
    requireTitle(episode);
    const QString show = co_await getShowDirectory(episode, showYear);
    co_return ensureDirectoryExists(
            child(show, QStringLiteral("Season ") + twoDigitNumber(episode.parentIndex().value_or(0))));
}

QCoro::Task<QString> DownloadStorageService::getSeasonDirectory(MediaItem episode, std::optional<int> showYear)
{
    co_return co_await seasonFolder(episode, showYear);
}

QCoro::Task<QString> DownloadStorageService::getEpisodeVideoPath(MediaItem episode, QString extension,
                                                                 std::optional<int> showYear)
{
    const QString season = co_await seasonFolder(episode, showYear);
    // Unlike a title folder's name, this one is not cut here; child throws when it is too long.
    co_return child(season,
                    episodeName(episode) + QLatin1Char('.') + downloadExtension(extension, QStringLiteral("mp4")));
}

QCoro::Task<QString> DownloadStorageService::getEpisodeSubtitlesDirectory(MediaItem episode,
                                                                          std::optional<int> showYear)
{
    const QString season = co_await seasonFolder(episode, showYear);
    // Each episode has its own subtitle folder, since the files inside are named by index and
    // those of two episodes would otherwise collide in the season folder.
    co_return ensureDirectoryExists(child(season, episodeName(episode) + QStringLiteral("_subs")));
}

QCoro::Task<QString> DownloadStorageService::getEpisodeSubtitlePath(MediaItem episode, int subtitleIndex,
                                                                    QString subtitleExtension,
                                                                    std::optional<int> showYear)
{
    const QString folder = co_await getEpisodeSubtitlesDirectory(episode, showYear);
    co_return child(folder,
                    QString::number(subtitleIndex) + QLatin1Char('.')
                            + downloadExtension(subtitleExtension, QStringLiteral("srt")));
}

QCoro::Task<QString> DownloadStorageService::getEpisodeThumbnailPath(MediaItem episode, std::optional<int> showYear)
{
    const QString season = co_await seasonFolder(episode, showYear);
    // Differs from the video's name only in the extension, which keeps the two side by side.
    co_return child(season, episodeName(episode) + QStringLiteral(".jpg"));
}

// Needs no occupancy answer and so no waiting: the folder is named by server and item id instead
// of a title.
QString DownloadStorageService::getMediaDirectory(const QString &serverId, const QString &itemId)
{
    if (itemId.isEmpty())
        throw ArgumentError(QStringLiteral("A download needs the item's id"), QStringLiteral("itemId"), itemId);
    const QString root = getDownloadsDirectory();
    const QString path = child(child(root, downloadIdName(requireServerId(serverId))), downloadIdName(itemId));
    // The first check stops a folder from being made outside the root; the second, after creation,
    // resolves links in the part that did not exist before.
    checkInside(path, root);
    ensureDirectoryExists(path);
    checkInside(path, root);
    return path;
}

QString DownloadStorageService::getVideoFilePath(const QString &serverId, const QString &itemId,
                                                 const QString &extension)
{
    // A fixed name is enough because the folder belongs to a single item.
    return child(getMediaDirectory(serverId, itemId),
                 QStringLiteral("video.") + downloadExtension(extension, QStringLiteral("mp4")));
}

QString DownloadStorageService::getSubtitlesDirectory(const QString &serverId, const QString &itemId)
{
    return ensureDirectoryExists(child(getMediaDirectory(serverId, itemId), QStringLiteral("subtitles")));
}

QString DownloadStorageService::getSubtitlePath(const QString &serverId, const QString &itemId, int subtitleIndex,
                                                const QString &subtitleExtension)
{
    return child(getSubtitlesDirectory(serverId, itemId),
                 QString::number(subtitleIndex) + QLatin1Char('.')
                         + downloadExtension(subtitleExtension, QStringLiteral("srt")));
}

// Joins a relative path to the application-support folder, not to the download root, so a stored
// path includes its "downloads/" part.
QString DownloadStorageService::toAbsolutePath(const QString &stored) const
{
    if (QDir::isAbsolutePath(stored))
        return stored;
    return join(baseAppDirectoryPath(), stored);
}

QString DownloadStorageService::toRelativePath(const QString &path) const
{
    const QString base = baseAppDirectoryPath();
    // With the base "/srv/zv", "/srv/zv/downloads/a.mp4" becomes "downloads/a.mp4", while
    // "/mnt/a.mp4" is returned unchanged.
    if (!QDir::isAbsolutePath(path) || !pathLiesInside(path, base))
        return path;
    return QDir(base).relativeFilePath(QDir::cleanPath(path));
}

// Collects possible places in order of preference, starting with the path as it stands, then
// repairs of it, and answers the first that is a file.
QString DownloadStorageService::ensureAbsolutePath(const QString &stored) const
{
    const bool absolute = QDir::isAbsolutePath(stored);
    appLogger(lcDownloadStorage())
            .debug(QStringLiteral("ensureAbsolutePath: input=\"") + stored + QStringLiteral("\", isAbsolute=")
                   + (absolute ? QStringLiteral("true") : QStringLiteral("false")));
    const QString base = baseAppDirectoryPath();
    QStringList candidates;
    const auto add = [&candidates](const QString &candidate) {
        if (candidate.isEmpty())
            return;
        // Cleaned before the comparison, so two spellings of one path are tried once.
        const QString clean = QDir::cleanPath(candidate);
        if (!clean.isEmpty() && !candidates.contains(clean))
            candidates.append(clean);
    };
    const auto afterBase = [&base](const QString &text, qsizetype at) {
        QString tail = text.mid(at + base.size());
        while (tail.startsWith(QLatin1Char('/')) || tail.startsWith(QLatin1Char('\\')))
            tail.remove(0, 1);
        return join(base, tail);
    };
    if (absolute) {
        add(stored);
        // Repairs a path that had the base put before it twice. With the base "/srv/zv",
        // "/srv/zv/srv/zv/downloads/a.mp4" has its second match at 7, and what follows it gives
        // "/srv/zv/downloads/a.mp4".
        const qsizetype first = stored.indexOf(base);
        const qsizetype second = first < 0 ? -1 : stored.indexOf(base, first + base.size());
        if (second >= 0)
            add(afterBase(stored, second));
    } else {
        add(toAbsolutePath(stored));
        // Covers an absolute path that has something in front of it, such as
        // "x/srv/zv/downloads/a.mp4", where the match is at 1.
        const qsizetype at = stored.indexOf(base);
        if (at > 0)
            add(afterBase(stored, at));
    }
    // Moves a path from another base to this one: "/old/data/downloads/Movies/a.mp4" is also
    // looked for as "downloads/Movies/a.mp4" under the current base. The last match is taken, so
    // an earlier folder of that name is dropped with the old base.
    const qsizetype downloads = stored.lastIndexOf(QStringLiteral("downloads/"));
    if (downloads >= 0)
        add(toAbsolutePath(stored.mid(downloads)));
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo(candidate).isFile()) {
            appLogger(lcDownloadStorage())
                    .debug(QStringLiteral("ensureAbsolutePath: resolved=\"") + candidate + QLatin1Char('"'));
            return candidate;
        }
    }
    const QString fallback = candidates.isEmpty() ? toAbsolutePath(stored) : candidates.front();
    appLogger(lcDownloadStorage())
            .debug(QStringLiteral("ensureAbsolutePath: resolved=\"") + fallback + QStringLiteral("\" (fallback)"));
    return fallback;
}

bool DownloadStorageService::mayRemoveDownloadPath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(kContentScheme))
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The default root counts even while a custom one is in use, because downloads made before the
    // switch may still lie there.
    QStringList roots{getDownloadsDirectory()};
    const QString fallback = join(baseAppDirectoryPath(), QStringLiteral("downloads"));
    if (!roots.contains(fallback))
        roots.append(fallback);
    // All kept folders are tested before a root may allow the path. When the default root lies
    // inside the custom one, its "Movies" folder is inside an allowed root too, and one joint loop
    // would approve it before reaching this test.
    for (const QString &root : std::as_const(roots)) {
        const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
        for (const QString &kept :
             {join(cleanRoot, QStringLiteral("Movies")), join(cleanRoot, QStringLiteral("TV Shows"))})
            if (clean == kept || canonicalOrClean(clean) == canonicalOrClean(kept))
                return false;
    }
    for (const QString &root : std::as_const(roots)) {
        try {
            checkInside(clean, root);
            // One root that contains the path is enough; the exception only means that this root
            // does not, and the next is tried.
            return true;
        } catch (const DownloadStorageException &) {}
    }
    return false;
}

bool DownloadStorageService::storedPathLiesIn(const QString &stored, const QString &folder) const
{
    // Compares text only and does not resolve links, so it also answers for a video not yet on
    // disk.
    return !stored.startsWith(kContentScheme) && pathLiesInside(toAbsolutePath(stored), folder);
}

QString DownloadStorageService::getReadablePath(const QString &stored) const
{
    if (stored.startsWith(kContentScheme))
        return stored;
    // A "file:" URL is turned into a local path first, which also decodes its percent escapes. One
    // that names no local file falls through and is treated as plain text.
    if (stored.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl url(stored);
        if (url.isLocalFile())
            return ensureAbsolutePath(url.toLocalFile());
    }
    return ensureAbsolutePath(stored);
}

TaskDirectory DownloadStorageService::resolveTaskDirectory(const QString &absoluteVideoPath) const
{
    const QString relative = toRelativePath(absoluteVideoPath);
    // toRelativePath returns its input when the path lies outside the base, so equality means that
    // a full path is needed. With the base "/srv/zv", "/srv/zv/downloads/a.mp4" gives the relative
    // directory "downloads".
    if (relative == absoluteVideoPath)
        return {.baseDirectory = TaskBaseFolder::absolute, .directory = QFileInfo(absoluteVideoPath).path()};
    return {.baseDirectory = TaskBaseFolder::appSupportRelative, .directory = QFileInfo(relative).path()};
}

QStringList DownloadStorageService::getMovieSafPathComponents(const MediaItem &movie) const
{
    return {QStringLiteral("Movies"), formatDownloadTitleWithYear(requireTitle(movie), movie.year(), movie.id())};
}

QString DownloadStorageService::getMovieSafFileName(const MediaItem &movie, const QString &extension) const
{
    // Reuses the last folder component so that folder and file carry the same name, as they do
    // under a plain root.
    return getMovieSafPathComponents(movie).back() + QLatin1Char('.')
            + downloadExtension(extension, QStringLiteral("mp4"));
}

QStringList DownloadStorageService::getEpisodeSafPathComponents(const MediaItem &episode,
                                                                std::optional<int> showYear) const
{
    // The show's title, year and id are chosen as in getShowDirectory; change both together, or
    // the two layouts will name a show differently.
    const QString showTitle = episode.grandparentTitle() ? *episode.grandparentTitle() : requireTitle(episode);
    return {QStringLiteral("TV Shows"),
            formatDownloadTitleWithYear(showTitle, showYear ? showYear : episode.year(),
                                        episode.grandparentId().value_or(episode.id())),
            QStringLiteral("Season ") + twoDigitNumber(episode.parentIndex().value_or(0))};
}

QString DownloadStorageService::getEpisodeSafFileName(const MediaItem &episode, const QString &extension) const
{
    return episodeName(episode) + QLatin1Char('.') + downloadExtension(extension, QStringLiteral("mp4"));
}

SafTarget DownloadStorageService::safTarget(const MediaItem &item, const QString &extension,
                                            const std::optional<QString> &serverId, std::optional<int> showYear) const
{
    if (item.isMovie())
        return {getMovieSafPathComponents(item), getMovieSafFileName(item, extension)};
    if (item.isEpisode())
        return {getEpisodeSafPathComponents(item, showYear), getEpisodeSafFileName(item, extension)};
    // Only this branch uses the server id, so a movie or episode is accepted without one.
    if (!serverId)
        throw ArgumentError(QStringLiteral("A document-tree target of this item needs its server id"),
                            QStringLiteral("serverId"), item.id());
    return {{downloadIdName(requireServerId(*serverId)), downloadIdName(item.id())},
            QStringLiteral("video.") + downloadExtension(extension, QStringLiteral("mp4"))};
}

QString DownloadStorageService::getCurrentDownloadPathDisplay()
{
    // Shows what the user chose, without probing it: this can differ from the root in use when the
    // folder is not writable or is not a plain folder.
    if (m_customDownloadPath)
        return *m_customDownloadPath;
    return getDownloadsDirectory();
}

} // namespace zorvan
