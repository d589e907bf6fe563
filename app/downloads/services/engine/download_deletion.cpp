/*
 * Removes a download from disk, from the response cache and from the records, in that order,
 * because finding the files needs the metadata and the record. deleteDownload drives the run:
 * deleteMediaFilesWithMetadata picks a routine by media kind, and shows, seasons, artists and
 * albums are worked through one recorded item at a time. Before a video or a folder tree goes,
 * storage is asked whether the path may be removed and holdsOtherVideo whether another download
 * uses it. Errors while removing files are logged rather than passed up, so the run still reaches
 * the cache and the record.
 */
#include "app/downloads/services/engine/download_deletion.h"

#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/engine/download_engine_log.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/downloads/services/saf_storage_service.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/media_server_client.h"
#include "app/services/servers/api_cache.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace zorvan {

namespace {

// A stored video path is either a document URI with this prefix, handled by saf(), or a filesystem
// path, handled through storage(). The two must not be mixed: a URI means nothing to QFile.
const QString kDownloadDeletionContentScheme = QStringLiteral("content://");

AppLogger downloadDeletionLog()
{
    return appLogger(lcDownloadEngine());
}

// The key split into server id and rating key; none when it does not parse
// (no colon, a colon first, or a blank server id).
std::optional<std::pair<QString, QString>> downloadDeletionParseKey(const QString &key)
{
    try {
        const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(key);
        if (!parsed)
            return std::nullopt;
        return std::pair<QString, QString>{parsed->serverId.value(), parsed->id};
    } catch (const ArgumentError &) {
        return std::nullopt;
    }
}

// Makes a path absolute and drops "." and ".." parts, so two spellings of one place compare equal
// as strings: "/d/a/../b" becomes "/d/b". It works on the text alone and does not resolve links.
QString downloadDeletionCleanPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// An existing entry, also a link whose target is gone.
bool downloadDeletionEntryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Extensions are lower case and keep their dot. A partial file such as "x.mp4.part" does not
// match, since its last extension is ".part"; it is removed by adding ".part" to the video's own
// path.
const QStringList &downloadDeletionVideoExtensions()
{
    static const QStringList extensions{QStringLiteral(".mp4"), QStringLiteral(".ogv"), QStringLiteral(".mkv"),
                                        QStringLiteral(".m4v"), QStringLiteral(".avi")};
    return extensions;
}

} // namespace

// --- the operation ---

QCoro::Task<void> DownloadDeletion::deleteDownload(QString globalKey)
{
    // The token is taken before the first wait, and the waits that follow go through its guard.
    // Keep to this in new steps, because the engine is used again after each of them.
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadEngineState &state = m_engine.state();
    // The key is in the set before the transfers are stopped and stays there until the last step
    // has ended, so other engine code reading this state can see the deletion for its whole
    // length.
    state.cancellingKeys.insert(globalKey);
    std::exception_ptr failure;
    try {
        // Transfers are stopped before anything is removed, so that none goes on writing to a file
        // this run deletes.
        co_await life.guard(m_engine.stopTransfersForKey(globalKey, QStringLiteral("delete download")));
        const std::optional<std::pair<QString, QString>> parsed = downloadDeletionParseKey(globalKey);
        // A key that does not parse names no server or item, so there are no files or cached
        // responses to look up and just the row is removed.
        if (!parsed) {
            co_await life.guard(deleteDownloadRowAndRelease(globalKey));
        } else {
            const QString serverId = parsed->first;
            const QString ratingKey = parsed->second;
            const std::optional<db::DownloadedMediaItem> record =
                    co_await life.guard(m_engine.records().getDownloadedMedia(globalKey));
            std::optional<QString> clientScopeId;
            if (record)
                clientScopeId = record->clientScopeId;
            const std::optional<MediaItem> item =
                    co_await life.guard(m_engine.metadata()._lookupMetadata(serverId, ratingKey, clientScopeId));
            // Stays empty when no metadata is found: there is then no title to show and no count,
            // and this method reports no progress.
            std::optional<DeletionProgress> last;
            if (item) {
                const int total = co_await life.guard(getTotalItemsToDelete(*item, serverId));
                m_engine.emitDeletionProgress(DeletionProgress{.globalKey = globalKey,
                                                               .itemTitle = item->displayTitle(),
                                                               .currentItem = 0,
                                                               .totalItems = total});
                // Built here but sent after the row is gone, so the final report means the work is
                // over. A season with 3 recorded episodes gives 0 of 3 now, 1 to 3 of 3 from the
                // episode loop, and 3 of 3 again at the end.
                last = DeletionProgress{.globalKey = globalKey,
                                        .itemTitle = item->displayTitle(),
                                        .currentItem = total,
                                        .totalItems = total};
            }
            // The order matters. Removing files looks up the metadata and reads the record, so the
            // cache is cleared after it and the row goes last.
            co_await life.guard(deleteMediaFilesWithMetadata(serverId, ratingKey, clientScopeId));
            co_await life.guard(deleteForItemByServer(serverId, ratingKey, clientScopeId));
            co_await life.guard(deleteDownloadRowAndRelease(globalKey));
            if (last)
                m_engine.emitDeletionProgress(*last);
        }
    } catch (...) {
        // The exception is kept rather than left to escape, so that the key is taken out of
        // cancellingKeys on both paths before the caller sees the error.
        failure = std::current_exception();
    }
    state.cancellingKeys.erase(globalKey);
    if (failure)
        std::rethrow_exception(failure);
}

// Counts recorded downloads, not what the server lists: a show with 20 episodes of which 3 are
// downloaded gives 3. A container without recorded items gives 0, and any other kind counts as 1.
QCoro::Task<int> DownloadDeletion::getTotalItemsToDelete(MediaItem item, QString serverId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadDatabaseOperations &records = m_engine.records();
    std::vector<db::DownloadedMediaItem> found;
    switch (item.kind()) {
    case MediaKind::show:
        found = co_await life.guard(records.getEpisodesByShow(item.id(), serverId));
        break;
    case MediaKind::season:
        found = co_await life.guard(records.getEpisodesBySeason(item.id(), serverId));
        break;
    case MediaKind::artist:
        found = co_await life.guard(records.getTracksByArtist(item.id(), serverId));
        break;
    case MediaKind::album:
        found = co_await life.guard(records.getTracksByAlbum(item.id(), serverId));
        break;
    default:
        co_return 1;
    }
    co_return int(found.size());
}

// Looks the item up again and hands it to the routine for its kind, falling back to the recorded
// file path when no metadata is found. It catches its own errors, so deleteDownload carries on to
// the cache and the row after a failure here.
QCoro::Task<void> DownloadDeletion::deleteMediaFilesWithMetadata(QString serverId, QString ratingKey,
                                                                 std::optional<QString> clientScopeId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString globalKey = buildGlobalKey(serverId, ratingKey);
    try {
        const std::optional<db::DownloadedMediaItem> record =
                co_await life.guard(m_engine.records().getDownloadedMedia(globalKey));
        // The caller's scope wins; the one saved with the download fills in when the caller has
        // none, so the lookup below asks under the scope the item was downloaded with.
        if (!clientScopeId && record)
            clientScopeId = record->clientScopeId;
        const std::optional<MediaItem> found =
                co_await life.guard(m_engine.metadata()._lookupMetadata(serverId, ratingKey, clientScopeId));
        if (!found) {
            // Without metadata the folder layout cannot be worked out, so the stored path is the
            // one remaining way to the file. With neither, nothing on disk is touched.
            if (!record || !record->videoFilePath) {
                downloadDeletionLog().warning(QStringLiteral("Cannot delete - no metadata for %1").arg(globalKey));
                co_return;
            }
            co_await life.guard(deleteByFilePath(*record));
            co_return;
        }
        // The server id is set on the copy because globalKey() of this item is later compared with
        // keys built from server id and rating key, to tell the item's own files from those of
        // other downloads.
        const MediaItem item = found->copyWith({.serverId = serverId});
        switch (item.kind()) {
        case MediaKind::movie:
            co_await life.guard(deleteMovieFiles(item, serverId, clientScopeId));
            break;
        case MediaKind::show:
            co_await life.guard(deleteShowFiles(item, serverId, clientScopeId));
            break;
        case MediaKind::season:
            co_await life.guard(deleteSeasonFiles(item, serverId, clientScopeId));
            break;
        case MediaKind::episode:
            co_await life.guard(deleteEpisodeFiles(item, serverId, clientScopeId));
            break;
        case MediaKind::artist: {
            // The tracks are read from the records, so tracks that were not downloaded do not take
            // part. The same goes for albums below.
            std::vector<db::DownloadedMediaItem> tracks =
                    co_await life.guard(m_engine.records().getTracksByArtist(item.id(), serverId));
            co_await life.guard(deleteTracksInContainer(clientScopeId, item.id(), item.displayTitle(), serverId,
                                                        std::move(tracks)));
            break;
        }
        case MediaKind::album: {
            std::vector<db::DownloadedMediaItem> tracks =
                    co_await life.guard(m_engine.records().getTracksByAlbum(item.id(), serverId));
            co_await life.guard(deleteTracksInContainer(clientScopeId, item.id(), item.displayTitle(), serverId,
                                                        std::move(tracks)));
            break;
        }
        case MediaKind::track:
            // Tracks are removed by their stored path alone, so without a record there is nothing
            // to remove.
            if (record)
                co_await life.guard(deleteTrackByRecord(*record));
            break;
        default:
            downloadDeletionLog().warning(QStringLiteral("Unknown type for deletion: %1").arg(enumName(item.kind())));
        }
    } catch (...) {
        downloadDeletionLog().error(QStringLiteral("Error deleting files"), errorText(std::current_exception()));
    }
}

// --- movies and episodes ---

QCoro::Task<void> DownloadDeletion::deleteMovieFiles(MediaItem item, QString serverId,
                                                     std::optional<QString> clientScopeId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    try {
        // The folder goes first, then the chapter thumbnails, which are stored by server and path.
        // ensureDbFileDeleted comes last to catch a video recorded somewhere other than the movie
        // folder. It reads the row, which deleteDownload removes afterwards.
        co_await life.guard(deleteMovieStorageDirectory(item));
        co_await life.guard(deleteChapterThumbnails(serverId, item.id(), clientScopeId));
        co_await life.guard(ensureDbFileDeleted(serverId, item.id()));
    } catch (...) {
        downloadDeletionLog().error(QStringLiteral("Error deleting movie files"), errorText(std::current_exception()));
    }
}

// The movie's own key is passed as allowed, since its row still exists and would otherwise count
// as another download holding the folder.
QCoro::Task<void> DownloadDeletion::deleteMovieStorageDirectory(MediaItem movie)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString folder = co_await life.guard(m_engine.storage().getMovieDirectory(movie));
    const std::set<QString> ownKeys{movie.globalKey()};
    co_await life.guard(deleteStorageDirectory(folder, QStringLiteral("movie"), ownKeys));
}

// Removes the episode's files where the folder layout puts them, then tidies the folders above,
// then checks the recorded path. The video and subtitles must go before
// cleanupEpisodeStorageParents, which keeps a season folder that still holds a video or a "_subs"
// entry.
QCoro::Task<void> DownloadDeletion::deleteEpisodeFiles(MediaItem item, QString serverId,
                                                       std::optional<QString> clientScopeId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString ownerKey = buildGlobalKey(serverId, item.id());
    try {
        std::optional<int> showYear;
        // The show's year goes into the storage path calls below. It has to be the same value in
        // all of them, or they could point at different folders.
        if (item.grandparentId())
            showYear = co_await life.guard(
                    m_engine.metadata()._fetchShowYear(serverId, item.grandparentId(), clientScopeId));
        co_await life.guard(deleteEpisodeStorageVideo(item, showYear, ownerKey));
        const QString thumbnail = co_await life.guard(m_engine.storage().getEpisodeThumbnailPath(item, showYear));
        co_await life.guard(deleteOwnFile(thumbnail, QStringLiteral("episode thumbnail"), ownerKey));
        const QString video =
                co_await life.guard(m_engine.storage().getEpisodeVideoPath(item, QStringLiteral("tmp"), showYear));
        // The "tmp" extension is a placeholder that is cut off again, because only the name in
        // front of it is wanted: "E02.tmp" gives "E02" and so "E02_subs".
        const QString subtitles = video.left(video.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("_subs");
        if (QFileInfo(subtitles).isDir() && m_engine.storage().mayRemoveDownloadPath(subtitles)) {
            const std::set<QString> ownKeys{ownerKey};
            // A folder of subtitles stays when a download other than this episode is recorded in
            // it.
            const bool shared = co_await life.guard(holdsOtherVideo(subtitles, ownKeys, true));
            if (!shared && removeTree(subtitles))
                downloadDeletionLog().info(QStringLiteral("Deleted episode subtitles: %1").arg(subtitles));
        }
        co_await life.guard(deleteChapterThumbnails(serverId, item.id(), clientScopeId));
        co_await life.guard(cleanupEpisodeStorageParents(item, showYear));
        co_await life.guard(ensureDbFileDeleted(serverId, item.id()));
    } catch (...) {
        downloadDeletionLog().error(QStringLiteral("Error deleting episode files"),
                                    errorText(std::current_exception()));
    }
}

// The layout gives the name but not the extension the video was saved with, so a placeholder
// extension is cut off and the folder searched for a video of that name. The partial file is
// looked for only when a video was found; ensureDbFileDeleted later tries the one beside the
// recorded path.
QCoro::Task<void> DownloadDeletion::deleteEpisodeStorageVideo(MediaItem episode, std::optional<int> showYear,
                                                              QString ownerKey)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString video =
            co_await life.guard(m_engine.storage().getEpisodeVideoPath(episode, QStringLiteral("tmp"), showYear));
    const QString base = video.left(video.lastIndexOf(QLatin1Char('.')));
    const std::optional<QString> found = findFileWithAnyExtension(base);
    if (!found)
        co_return;
    co_await life.guard(deleteOwnFile(*found, QStringLiteral("episode video"), ownerKey));
    co_await life.guard(deleteOwnFile(*found + QStringLiteral(".part"), QStringLiteral("partial download"), ownerKey));
}

// Finds a video whose name without its last extension equals the given one. Returns the first
// match in directory order, or none when the folder is missing.
std::optional<QString> DownloadDeletion::findFileWithAnyExtension(const QString &basePath) const
{
    const QFileInfo base(basePath);
    const QDir folder = base.dir();
    if (!folder.exists())
        return std::nullopt;
    // The whole file name is compared, not a base name, so dots in a title survive: for "E02 - Mr.
    // X" the file "E02 - Mr. X.mkv" is cut at its last dot and matches.
    const QString name = base.fileName();
    QDirIterator entries(folder.path(), QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        const QString fileName = entry.fileName();
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        // Skips names without an extension and names whose only dot comes first, such as ".mkv",
        // which have nothing in front to compare.
        if (dot <= 0 || fileName.left(dot) != name)
            continue;
        if (downloadDeletionVideoExtensions().contains(fileName.mid(dot).toLower()))
            return entry.filePath();
    }
    return std::nullopt;
}

QCoro::Task<void> DownloadDeletion::cleanupEpisodeStorageParents(MediaItem episode, std::optional<int> showYear)
{
    co_await cleanupEmptyDirectories(std::move(episode), showYear);
}

// Removes the season folder once no video or subtitle folder is left in it, even if other files
// such as artwork remain, and then tries the show folder. The checks run from the folder's own
// entries to the records, and the first reason to keep it ends the method.
QCoro::Task<void> DownloadDeletion::cleanupEmptyDirectories(MediaItem episode, std::optional<int> showYear)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString season = co_await life.guard(m_engine.storage().getSeasonDirectory(episode, showYear));
    if (!QFileInfo(season).isDir())
        co_return;
    // Looks at the direct entries only, without going into subfolders.
    QDirIterator entries(season, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (path.contains(QStringLiteral("_subs")))
            co_return;
        for (const QString &extension : downloadDeletionVideoExtensions())
            if (path.endsWith(extension))
                co_return;
    }
    // The artwork in this folder serves the whole season, so the folder stays while another
    // episode of it is recorded, even if that episode's video is not here.
    const bool artworkInUse = co_await life.guard(isSeasonArtworkInUse(episode));
    if (artworkInUse || !m_engine.storage().mayRemoveDownloadPath(season))
        co_return;
    const std::set<QString> ownKeys{episode.globalKey()};
    const bool shared = co_await life.guard(holdsOtherVideo(season, ownKeys, true));
    if (shared)
        co_return;
    // After a failed removal the show folder is not tried, since the season folder is still inside
    // it.
    if (!removeTree(season)) {
        downloadDeletionLog().warning(QStringLiteral("Failed to delete season directory: %1").arg(season));
        co_return;
    }
    downloadDeletionLog().info(QStringLiteral("Deleted empty season directory: %1").arg(season));
    co_await life.guard(cleanupShowDirectory(episode, showYear, ownKeys));
}

// Removes the show folder when no season folder is left in it. `item` may be an episode, coming
// from cleanupEmptyDirectories, or the show itself, coming from deleteSeasonFiles. `ownKeys` names
// downloads that do not count as a reason to keep it.
QCoro::Task<void> DownloadDeletion::cleanupShowDirectory(MediaItem item, std::optional<int> showYear,
                                                         std::set<QString> ownKeys)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString show = co_await life.guard(m_engine.storage().getShowDirectory(item, showYear));
    if (!QFileInfo(show).isDir())
        co_return;
    QDirIterator entries(show, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        // One remaining folder such as "Season 02" is enough to keep the show.
        if (entries.next().contains(QStringLiteral("Season ")))
            co_return;
    }
    const bool artworkInUse = co_await life.guard(isShowArtworkInUse(item));
    if (artworkInUse || !m_engine.storage().mayRemoveDownloadPath(show))
        co_return;
    const bool shared = co_await life.guard(holdsOtherVideo(show, ownKeys, true));
    if (shared)
        co_return;
    if (!removeTree(show)) {
        downloadDeletionLog().warning(QStringLiteral("Failed to delete show directory: %1").arg(show));
        co_return;
    }
    downloadDeletionLog().info(QStringLiteral("Deleted empty show directory: %1").arg(show));
}

// True when an episode other than this one is recorded for the season. The episode's own row still
// exists at this point and has to be left out, or the answer would be true for the last episode as
// well.
QCoro::Task<bool> DownloadDeletion::isSeasonArtworkInUse(MediaItem item)
{
    if (!item.parentId())
        co_return false;
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString key = item.globalKey();
    const std::vector<db::DownloadedMediaItem> episodes =
            co_await life.guard(m_engine.records().getEpisodesBySeason(*item.parentId()));
    co_return std::any_of(episodes.begin(), episodes.end(),
                          [&key](const db::DownloadedMediaItem &episode) { return episode.globalKey != key; });
}

QCoro::Task<bool> DownloadDeletion::isShowArtworkInUse(MediaItem item)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    // The show's id sits at a different level for each kind: the grandparent of an episode, the
    // parent of a season, or the item's own id when it has neither, as with the show built in
    // seasonStorageFolder.
    const QString showId = item.grandparentId().value_or(item.parentId().value_or(item.id()));
    const QString key = item.globalKey();
    const std::vector<db::DownloadedMediaItem> episodes =
            co_await life.guard(m_engine.records().getEpisodesByShow(showId));
    co_return std::any_of(episodes.begin(), episodes.end(),
                          [&key](const db::DownloadedMediaItem &episode) { return episode.globalKey != key; });
}

// --- seasons and shows ---

QCoro::Task<std::optional<std::pair<QString, MediaItem>>>
DownloadDeletion::seasonStorageFolder(MediaItem season, QString serverId, std::optional<QString> clientScopeId,
                                      std::optional<int> showYear)
{
    // Gives the season's folder together with a show item for cleaning up the folder above it.
    // None when the season has no parent id or no show title can be found, because the path cannot
    // be built without them.
    const LifeGuard::Token life = m_engine.lifeToken();
    if (!season.parentId())
        co_return std::nullopt;
    const QString showId = *season.parentId();
    const std::optional<MediaItem> pinnedShow =
            co_await life.guard(m_engine.metadata()._lookupMetadata(serverId, showId, clientScopeId));
    // The title from the show's own metadata is preferred to the copy the season carries; the copy
    // is used when the show or its title is missing.
    std::optional<QString> showTitle = season.parentTitle();
    if (pinnedShow && pinnedShow->title())
        showTitle = pinnedShow->title();
    if (!showTitle)
        co_return std::nullopt;
    // An episode of the season as the layout reads it: the show's title and
    // id, and the season's number.
    const MediaItem episode = MediaItem::create(season.backend(), season.id(), MediaKind::episode,
                                                {.title = season.title().value_or(season.id()),
                                                 .parentId = season.id(),
                                                 .parentIndex = season.index().value_or(0),
                                                 .grandparentId = showId,
                                                 .grandparentTitle = showTitle,
                                                 .serverId = serverId});
    const QString folder = co_await life.guard(m_engine.storage().getSeasonDirectory(episode, showYear));
    const MediaItem show =
            MediaItem::create(season.backend(), showId, MediaKind::show, {.title = showTitle, .serverId = serverId});
    co_return std::pair<QString, MediaItem>{folder, show};
}

// Deletes the recorded episodes one by one, then the season folder with whatever else it holds,
// then the show folder if no season is left in it. When the folder cannot be worked out, the
// episodes are still deleted and the two folder steps are left out.
QCoro::Task<void> DownloadDeletion::deleteSeasonFiles(MediaItem season, QString serverId,
                                                      std::optional<QString> clientScopeId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    try {
        std::optional<int> showYear;
        if (season.parentId())
            showYear =
                    co_await life.guard(m_engine.metadata()._fetchShowYear(serverId, season.parentId(), clientScopeId));
        std::vector<db::DownloadedMediaItem> episodes =
                co_await life.guard(m_engine.records().getEpisodesBySeason(season.id(), serverId));
        downloadDeletionLog().debug(
                QStringLiteral("Deleting %1 episodes in season %2").arg(QString::number(episodes.size()), season.id()));
        // The folder is found while the episodes are still recorded: they
        // tell which of two same-named show folders is this server's.
        const std::optional<std::pair<QString, MediaItem>> folder =
                co_await life.guard(seasonStorageFolder(season, serverId, clientScopeId, showYear));
        co_await life.guard(deleteEpisodesInCollection(clientScopeId, std::move(episodes), season.id(),
                                                       season.displayTitle(), serverId));
        if (folder) {
            // No own keys are needed: the loop above has removed the episodes' rows, so a download
            // still recorded in the folder is someone else's and keeps it.
            const std::set<QString> noKeys;
            co_await life.guard(deleteStorageDirectory(folder->first, QStringLiteral("season"), noKeys));
            co_await life.guard(cleanupShowDirectory(folder->second, showYear, noKeys));
        }
    } catch (...) {
        downloadDeletionLog().error(QStringLiteral("Error deleting season files"), errorText(std::current_exception()));
    }
}

// Works like the season case, but one folder covers everything, so there is no parent to tidy. The
// folder path is worked out before the episodes go, while their rows can still help tell
// same-named show folders apart.
QCoro::Task<void> DownloadDeletion::deleteShowFiles(MediaItem show, QString serverId,
                                                    std::optional<QString> clientScopeId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    try {
        std::vector<db::DownloadedMediaItem> episodes =
                co_await life.guard(m_engine.records().getEpisodesByShow(show.id(), serverId));
        downloadDeletionLog().debug(
                QStringLiteral("Deleting %1 episodes in show %2").arg(QString::number(episodes.size()), show.id()));
        const QString folder = co_await life.guard(m_engine.storage().getShowDirectory(show, show.year()));
        co_await life.guard(deleteEpisodesInCollection(clientScopeId, std::move(episodes), show.id(),
                                                       show.displayTitle(), serverId));
        const std::set<QString> noKeys;
        co_await life.guard(deleteStorageDirectory(folder, QStringLiteral("show"), noKeys));
    } catch (...) {
        downloadDeletionLog().error(QStringLiteral("Error deleting show files"), errorText(std::current_exception()));
    }
}

// Removes episodes one at a time, row included. Because rows go as the loop runs, a chapter
// thumbnail shared by episodes 1 and 2 is kept while 1 is deleted, as 2 is still recorded, and
// removed with 2, when no other user is left.
QCoro::Task<void> DownloadDeletion::deleteEpisodesInCollection(std::optional<QString> clientScopeId,
                                                               std::vector<db::DownloadedMediaItem> records,
                                                               QString containerId, QString containerTitle,
                                                               QString serverId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString containerKey = buildGlobalKey(ServerId(serverId).value(), containerId);
    const int total = int(records.size());
    for (int i = 0; i < total; ++i) {
        // Progress is sent under the container's key, not the episode's, and before the work on
        // the item: "1 of 3" means the first is being deleted.
        const db::DownloadedMediaItem record = records[size_t(i)];
        m_engine.emitDeletionProgress(
                DeletionProgress{.globalKey = containerKey,
                                 .itemTitle = containerTitle,
                                 .currentItem = i + 1,
                                 .totalItems = total,
                                 .currentOperation = QStringLiteral("Deleting episode %1 of %2")
                                                             .arg(QString::number(i + 1), QString::number(total))});
        // Episodes of one season may have been downloaded under different scopes, so the record's
        // own scope goes before the one passed in.
        std::optional<QString> scope = clientScopeId;
        if (record.clientScopeId)
            scope = record.clientScopeId;
        // Thumbnails, files and cached responses are handled while the row exists, since the
        // thumbnail step compares against the recorded downloads and the next ones work from this
        // record. The row is the last trace to go.
        co_await life.guard(deleteChapterThumbnails(serverId, record.ratingKey, scope));
        co_await life.guard(deleteByFilePath(record));
        co_await life.guard(deleteForItemByServer(serverId, record.ratingKey, scope));
        co_await life.guard(deleteDownloadRowAndRelease(buildGlobalKey(serverId, record.ratingKey)));
    }
}

// --- tracks ---

QCoro::Task<void> DownloadDeletion::deleteTracksInContainer(std::optional<QString> clientScopeId, QString containerId,
                                                            QString containerTitle, QString serverId,
                                                            std::vector<db::DownloadedMediaItem> records)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const int total = int(records.size());
    downloadDeletionLog().debug(
            QStringLiteral("Deleting %1 tracks in container %2").arg(QString::number(total), containerId));
    const QString containerKey = buildGlobalKey(ServerId(serverId).value(), containerId);
    // Follows the same pattern as the episode loop, without chapter thumbnails. Rows go one by one
    // here as well, which lets the last track take the shared cover with it.
    for (int i = 0; i < total; ++i) {
        const db::DownloadedMediaItem record = records[size_t(i)];
        m_engine.emitDeletionProgress(DeletionProgress{
                .globalKey = containerKey,
                .itemTitle = containerTitle,
                .currentItem = i + 1,
                .totalItems = total,
                .currentOperation =
                        QStringLiteral("Deleting track %1 of %2").arg(QString::number(i + 1), QString::number(total))});
        std::optional<QString> scope = clientScopeId;
        if (record.clientScopeId)
            scope = record.clientScopeId;
        co_await life.guard(deleteTrackByRecord(record));
        co_await life.guard(deleteForItemByServer(serverId, record.ratingKey, scope));
        co_await life.guard(deleteDownloadRowAndRelease(buildGlobalKey(serverId, record.ratingKey)));
    }
}

// Tracks of an album often point at one cover, so the thumbnail is removed only when no other
// record uses it. With 3 tracks sharing a cover, the first two deletions keep it and the third
// removes it.
QCoro::Task<void> DownloadDeletion::deleteTrackByRecord(db::DownloadedMediaItem record)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    bool deleteThumb = true;
    const std::optional<std::pair<QString, QString>> parsed = downloadDeletionParseKey(record.globalKey);
    // When the key does not parse the flag stays true, but deleteByFilePath needs a parsed key for
    // the thumbnail too and leaves it alone.
    if (parsed && record.thumbPath) {
        const bool shared =
                co_await life.guard(isThumbPathInUseByOthers(parsed->first, *record.thumbPath, record.globalKey));
        deleteThumb = !shared;
    }
    co_await life.guard(deleteByFilePath(std::move(record), deleteThumb));
}

// Compares within one server only, because the artwork file is found from server id and thumbnail
// path together: the same path on another server is looked up separately.
QCoro::Task<bool> DownloadDeletion::isThumbPathInUseByOthers(QString serverId, QString thumbPath, QString globalKey)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::vector<db::DownloadedMediaItem> records =
            co_await life.guard(m_engine.records().getDownloadsByServerId(serverId));
    co_return std::any_of(records.begin(), records.end(), [&](const db::DownloadedMediaItem &other) {
        return other.globalKey != globalKey && other.thumbPath == thumbPath;
    });
}

// --- files by their stored paths ---

QCoro::Task<void> DownloadDeletion::deleteByFilePath(db::DownloadedMediaItem record, bool deleteThumb)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    // Errors are logged and end here, so a loop over many items goes on to the next step after a
    // file that cannot be removed.
    try {
        if (record.videoFilePath) {
            const QString path = *record.videoFilePath;
            // A document URI has no folder to walk, so only the document itself is deleted. For a
            // filesystem path the partial file, subtitles and emptied folders are handled as well.
            if (path.startsWith(kDownloadDeletionContentScheme))
                tryDeleteSaf(path, QStringLiteral("SAF video file"));
            else
                co_await life.guard(
                        deleteFilesystemVideoAssets(m_engine.storage().ensureAbsolutePath(path), record.globalKey));
        }
        const std::optional<std::pair<QString, QString>> parsed = downloadDeletionParseKey(record.globalKey);
        if (deleteThumb && record.thumbPath && parsed) {
            const QString artwork = m_engine.storage().getArtworkPathFromThumb(parsed->first, *record.thumbPath);
            co_await life.guard(m_engine.deleteFileIfExists(artwork, QStringLiteral("thumbnail")));
        }
    } catch (...) {
        downloadDeletionLog().error(QStringLiteral("Error in fallback deletion"), errorText(std::current_exception()));
    }
}

// Logs only a successful deletion; the caller learns of a refusal from the false result.
bool DownloadDeletion::tryDeleteSaf(const QString &uri, const QString &label)
{
    if (!m_engine.saf().deleteDocument(uri))
        return false;
    downloadDeletionLog().info(QStringLiteral("Deleted %1: %2").arg(label, uri));
    return true;
}

// Removes a video with what belongs to it: the ".part" file, the "_subs" folder and the folders
// left empty above. A video that is already missing does not stop this, so leftovers of an
// earlier, incomplete deletion are cleared as well.
QCoro::Task<void> DownloadDeletion::deleteFilesystemVideoAssets(QString path, QString ownerKey)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const bool deleted = co_await life.guard(deleteOwnFile(path, QStringLiteral("video file"), ownerKey));
    // deleteOwnFile gives false both for a missing file and for one it refused or failed to
    // delete. Checking whether the entry is still there tells the two apart.
    const bool kept = downloadDeletionEntryExists(path) && !deleted;
    if (kept)
        co_return; // refused: its partial file and subtitles stay with it
    co_await life.guard(deleteOwnFile(path + QStringLiteral(".part"), QStringLiteral("partial download"), ownerKey));
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The dot is searched in the file name only, so a dot in a folder name is not taken for an
    // extension. For "/d/S.1/E01.mkv" the dot is at 3 of 7 characters, 4 are cut, and the result
    // is "/d/S.1/E01_subs".
    const QString subtitles =
            (dot < 0 ? path : path.left(path.size() - (fileName.size() - dot))) + QStringLiteral("_subs");
    if (QFileInfo(subtitles).isDir() && m_engine.storage().mayRemoveDownloadPath(subtitles)) {
        const std::set<QString> ownKeys{ownerKey};
        const bool shared = co_await life.guard(holdsOtherVideo(subtitles, ownKeys, true));
        if (!shared && removeTree(subtitles))
            downloadDeletionLog().info(QStringLiteral("Deleted subtitles: %1").arg(subtitles));
    }
    cleanupEmptyParentDirectories(QFileInfo(path).path());
}

// Climbs from the given folder towards the downloads folder and removes the empty ones on the way.
// It stops at the first folder with something in it and does not remove the downloads folder
// itself.
void DownloadDeletion::cleanupEmptyParentDirectories(const QString &folder)
{
    try {
        DownloadStorageService &storage = m_engine.storage();
        const QString root = downloadDeletionCleanPath(storage.getDownloadsDirectory());
        QString current = downloadDeletionCleanPath(folder);
        // The slash in the prefix matters: with the root "/data/dl", a folder "/data/dl2" starts
        // with the root's text but is not inside it.
        while (current != root && current.startsWith(root + QLatin1Char('/'))) {
            const QFileInfo info(current);
            if (info.isSymLink() || !storage.mayRemoveDownloadPath(current))
                return;
            // A folder that is already gone is passed over and the climb goes on with its parent,
            // which may have been left empty too.
            if (info.isDir()) {
                // Hidden and system entries count, so a folder holding just a hidden file is not
                // seen as empty.
                if (!QDir(current).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                    return;
                if (!QDir().rmdir(current))
                    throw DownloadStorageException(QStringLiteral("Cannot remove directory"), current);
                downloadDeletionLog().info(QStringLiteral("Cleaned up empty directory: %1").arg(current));
            }
            current = QFileInfo(current).path();
        }
    } catch (...) {
        downloadDeletionLog().warning(QStringLiteral("Error cleaning up parent directories"),
                                      errorText(std::current_exception()));
    }
}

// Checks the path saved in the record after the routines that go by the folder layout have run,
// since the video may have been saved elsewhere. The row must still exist when this is called;
// without a row or a stored path it does nothing.
QCoro::Task<void> DownloadDeletion::ensureDbFileDeleted(QString serverId, QString ratingKey)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    try {
        const QString globalKey = buildGlobalKey(serverId, ratingKey);
        const std::optional<db::DownloadedMediaItem> record =
                co_await life.guard(m_engine.records().getDownloadedMedia(globalKey));
        if (!record || !record->videoFilePath)
            co_return;
        const QString path = *record->videoFilePath;
        if (path.startsWith(kDownloadDeletionContentScheme)) {
            if (m_engine.saf().exists(path)) {
                downloadDeletionLog().warning(
                        QStringLiteral("Safety net: SAF video still exists after metadata deletion, deleting: %1")
                                .arg(path));
                m_engine.saf().deleteDocument(path);
            }
            co_return;
        }
        const QString absolute = m_engine.storage().ensureAbsolutePath(path);
        // The check decides only about the warning. The call below is made either way, because a
        // partial file, subtitles or empty folders may remain after the video has gone.
        if (QFileInfo::exists(absolute))
            downloadDeletionLog().warning(
                    QStringLiteral("Safety net: video still exists after metadata deletion, deleting: %1")
                            .arg(absolute));
        co_await life.guard(deleteFilesystemVideoAssets(absolute, globalKey));
    } catch (...) {
        downloadDeletionLog().warning(QStringLiteral("Safety net deletion failed"),
                                      errorText(std::current_exception()));
    }
}

// --- folders ---

QCoro::Task<void> DownloadDeletion::deleteStorageDirectory(QString folder, QString label, std::set<QString> ownKeys)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    // A missing folder is normal here: deleting the last video in it may already have removed it
    // through cleanupEmptyParentDirectories. It therefore returns without a log line.
    if (!downloadDeletionEntryExists(folder))
        co_return;
    if (!m_engine.storage().mayRemoveDownloadPath(folder)) {
        downloadDeletionLog().warning(QStringLiteral("Not deleting %1 directory: %2").arg(label, folder));
        co_return;
    }
    // One video of another download keeps the whole folder, as the tree is removed completely or
    // left alone. For a season or show, `ownKeys` is empty and any recorded download counts.
    const bool shared = co_await life.guard(holdsOtherVideo(folder, ownKeys, true));
    if (shared) {
        downloadDeletionLog().info(
                QStringLiteral("Keeping %1 directory that holds other downloads: %2").arg(label, folder));
        co_return;
    }
    if (!removeTree(folder)) {
        downloadDeletionLog().warning(QStringLiteral("Failed to delete %1 directory: %2").arg(label, folder));
        co_return;
    }
    downloadDeletionLog().info(QStringLiteral("Deleted %1 directory: %2").arg(label, folder));
}

// Deletes a folder with everything in it and returns whether all of it went. It makes no checks of
// its own, so callers must first ask mayRemoveDownloadPath and holdsOtherVideo.
bool DownloadDeletion::removeTree(const QString &folder)
{
    const QFileInfo info(folder);
    // A link is removed as an entry and not followed, so the files it points to stay.
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(folder);
    bool removed = true;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        if (entry.isDir() && !entry.isSymLink())
            removed = removeTree(entry.filePath()) && removed;
        else
            removed = QFile::remove(entry.filePath()) && removed;
    }
    // rmdir takes only an empty folder, so after a failed entry the folder stays and the result is
    // false.
    return QDir().rmdir(folder) && removed;
}

// Deletes one file if it exists, may be removed and is not used by a download other than
// `ownerKey`. False covers all the other cases, a missing file included, so a caller that must
// know why has to look at the disk again.
QCoro::Task<bool> DownloadDeletion::deleteOwnFile(QString path, QString label, QString ownerKey)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    if (!downloadDeletionEntryExists(path))
        co_return false;
    if (!m_engine.storage().mayRemoveDownloadPath(path)) {
        downloadDeletionLog().warning(
                QStringLiteral("Not deleting %1 outside the download folder: %2").arg(label, path));
        co_return false;
    }
    const std::set<QString> ownKeys{ownerKey};
    const bool shared = co_await life.guard(holdsOtherVideo(path, ownKeys, false));
    if (shared) {
        downloadDeletionLog().info(QStringLiteral("Keeping %1 another download uses: %2").arg(label, path));
        co_return false;
    }
    co_return co_await life.guard(m_engine.deleteFileIfExists(path, label));
}

// Tells whether a download outside `ownKeys` uses the path. With `folder` set, any such download
// recorded in that folder counts. Without it, the path is a single file, and the downloads in its
// parent folder are compared with it by name.
QCoro::Task<bool> DownloadDeletion::holdsOtherVideo(QString path, std::set<QString> ownKeys, bool folder)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString clean = downloadDeletionCleanPath(path);
    QString searched = clean;
    if (!folder)
        searched = QFileInfo(clean).path();
    const QList<DownloadFolderOccupant> occupants = co_await life.guard(m_engine.downloadsInFolder(searched));
    for (const DownloadFolderOccupant &occupant : occupants) {
        if (ownKeys.count(buildGlobalKey(occupant.serverId, occupant.ratingKey)) > 0)
            continue;
        const QString video = downloadDeletionCleanPath(occupant.path);
        // A partial file belongs to the video it will become: for "/d/x.mkv.part", another
        // download recorded at "/d/x.mkv" counts as its user.
        if (folder || video == clean || video + QStringLiteral(".part") == clean)
            co_return true;
    }
    co_return false;
}

// --- chapter thumbnails ---

QCoro::Task<void> DownloadDeletion::deleteChapterThumbnails(QString serverId, QString ratingKey,
                                                            std::optional<QString> clientScopeId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    try {
        // Only the scope is taken from the record; the thumbnail paths themselves are not stored
        // with it and have to be asked for from the media server client.
        const std::optional<db::DownloadedMediaItem> record =
                co_await life.guard(m_engine.records().getDownloadedMedia(buildGlobalKey(serverId, ratingKey)));
        if (!clientScopeId && record)
            clientScopeId = record->clientScopeId;
        const QStringList paths = co_await life.guard(getChapterThumbPaths(serverId, ratingKey, clientScopeId));
        if (paths.isEmpty()) {
            downloadDeletionLog().debug(QStringLiteral("No chapter thumbnails to delete for %1").arg(ratingKey));
            co_return;
        }
        // Two items can point at the same chapter thumbnail, so the paths of the server's other
        // downloads are collected first. This takes one fetchPlaybackExtras call per other
        // download that has a client, which makes the step slow on a server with many downloads.
        QSet<QString> inUse;
        const std::vector<db::DownloadedMediaItem> others =
                co_await life.guard(m_engine.records().getDownloadsByServerId(serverId));
        for (const db::DownloadedMediaItem &other : others) {
            if (other.ratingKey == ratingKey)
                continue;
            const QStringList used =
                    co_await life.guard(getChapterThumbPaths(serverId, other.ratingKey, other.clientScopeId));
            for (const QString &each : used)
                inUse.insert(each);
        }
        int deleted = 0;
        int preserved = 0;
        for (const QString &path : paths) {
            if (inUse.contains(path)) {
                downloadDeletionLog().debug(QStringLiteral("Preserving chapter thumbnail (in use): %1").arg(path));
                ++preserved;
                continue;
            }
            // Caught per file, so that one thumbnail that cannot be deleted does not keep the rest
            // from being tried.
            try {
                const QString file = m_engine.storage().getArtworkPathFromThumb(serverId, path);
                const bool removed =
                        co_await life.guard(m_engine.deleteFileIfExists(file, QStringLiteral("chapter thumbnail")));
                if (removed)
                    ++deleted;
            } catch (...) {
                downloadDeletionLog().warning(QStringLiteral("Failed to delete chapter thumbnail: %1").arg(path),
                                              errorText(std::current_exception()));
            }
        }
        // The two counts need not add up to the total: a path whose file was not removed, for
        // example because it was missing, is in neither.
        if (deleted > 0 || preserved > 0)
            downloadDeletionLog().info(
                    QStringLiteral("Deleted %1 of %2 chapter thumbnails (%3 preserved)")
                            .arg(QString::number(deleted), QString::number(paths.size()), QString::number(preserved)));
    } catch (...) {
        downloadDeletionLog().warning(QStringLiteral("Error deleting chapter thumbnails for %1").arg(ratingKey),
                                      errorText(std::current_exception()));
    }
}

// Asks the server's client for the item's chapters and returns their thumbnail paths, leaving out
// missing and empty ones. Without a client the list is empty, and the caller then deletes nothing.
QCoro::Task<QStringList> DownloadDeletion::getChapterThumbPaths(QString serverId, QString ratingKey,
                                                                std::optional<QString> clientScopeId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::shared_ptr<MediaServerClient> client = m_engine.metadata()._getClient(serverId, clientScopeId);
    QStringList paths;
    if (!client)
        co_return paths;
    try {
        const PlaybackExtras extras = co_await life.guard(client->playback().fetchPlaybackExtras(ratingKey));
        for (const MediaChapter &chapter : extras.chapters) {
            if (chapter.thumb && !chapter.thumb->isEmpty())
                paths.append(*chapter.thumb);
        }
    } catch (...) {
        downloadDeletionLog().warning(QStringLiteral("Error getting chapter thumb paths for %1").arg(ratingKey),
                                      errorText(std::current_exception()));
        // A failure part way through gives an empty list rather than a part of one.
        paths.clear();
    }
    co_return paths;
}

// --- cached responses and records ---

QCoro::Task<void> DownloadDeletion::deleteForItemByServer(QString serverId, QString ratingKey,
                                                          std::optional<QString> clientScopeId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::optional<MediaBackend> backend = co_await life.guard(m_engine.metadata()._backendForServer(serverId));
    const std::shared_ptr<MediaServerClient> client = m_engine.metadata()._getClient(serverId, clientScopeId);
    // A missing scope and an empty one are treated alike from here on.
    const QString scope = clientScopeId.value_or(QString());
    if (!backend) {
        downloadDeletionLog().warning(
                QStringLiteral("Cache delete for %1:%2 \u2014 backend unresolved; clearing all registered backends")
                        .arg(serverId, ratingKey));
        // With the backend unknown, the entries could be in any of these caches, so all three are
        // cleared. Each is tried under the scope, if there is one, and under the server id, which
        // makes six deletions with a scope and three without.
        for (const MediaBackend each : {MediaBackend::plex, MediaBackend::jellyfin, MediaBackend::emby}) {
            const std::shared_ptr<ApiCache> cache = m_engine.caches().forBackend(each);
            if (!scope.isEmpty())
                co_await life.guard(cache->deleteForItem(scope, ratingKey));
            co_await life.guard(cache->deleteForItem(serverId, ratingKey));
        }
        co_return;
    }
    // With a known backend a single cache key is used: the scope if there is one, else the id the
    // client caches under, else the plain server id. It has to match the key the responses were
    // stored with, or they stay in the cache.
    QString cacheScope = serverId;
    if (!scope.isEmpty())
        cacheScope = scope;
    else if (client)
        cacheScope = cacheServerId(*client);
    const std::shared_ptr<ApiCache> cache = m_engine.caches().forBackend(*backend);
    co_await life.guard(cache->deleteForItem(cacheScope, ratingKey));
}

// Removing the row and releasing its storage root are handed over as one job through
// serializeSafOwnership, so the question whether the root still has an owner belongs with the
// removal. The key is captured by value and passed on by value, so the task does not depend on the
// lambda.
QCoro::Task<void> DownloadDeletion::deleteDownloadRowAndRelease(QString globalKey)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    auto job = [this, globalKey] { return removeRowAndReleaseRoot(globalKey); };
    co_await life.guard(m_engine.serializeSafOwnership(job));
}

// Removes the row and gives up the folder permission it relied on if no other download needs it.
// The root has to be read before the row is deleted, and the release comes after, when this row no
// longer counts as an owner.
QCoro::Task<void> DownloadDeletion::removeRowAndReleaseRoot(QString globalKey)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::optional<db::DownloadedMediaItem> record =
            co_await life.guard(m_engine.records().getDownloadedMedia(globalKey));
    std::optional<QString> root;
    if (record) {
        root = record->safRootUri;
        // A record without a saved root may still hold a document URI, from which the permission
        // it was written under can be found. Plain filesystem paths have no "content" scheme and
        // are passed over.
        if (!root && record->videoFilePath && QUrl(*record->videoFilePath).scheme() == QLatin1String("content"))
            root = m_engine.saf().resolvePersistedPermissionUri(*record->videoFilePath);
    }
    const std::optional<QString> removedRoot = co_await life.guard(m_engine.records().deleteDownload(globalKey));
    // The root returned by the deletion is the last source, used when neither the record nor its
    // URI gave one. If that is missing too, nothing is released.
    if (!root)
        root = removedRoot;
    if (root && !root->isEmpty())
        co_await life.guard(m_engine.releaseSafRootIfUnowned(*root));
}

} // namespace zorvan
