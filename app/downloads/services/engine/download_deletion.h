#pragma once

#include "app/database/tables.h"
#include "app/media/items/media_item.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace zorvan {

class DownloadManagerService;

// The deletion of downloads: the running transfer, the video and partial
// files, subtitles, thumbnails, chapter thumbnails, empty folders, the pinned
// metadata and the records, for one item or for every downloaded child of a
// show, season, artist or album (with progress events on the engine's
// deletionProgress signal).
//
// It removes only what lies inside the download folder (links are removed,
// never followed), never the download folder itself nor its "Movies" and
// "TV Shows" folders, and never a file or folder that holds the video of
// another download (stored, or the target of a transfer). File failures are
// logged and absorbed; a failure to read the record, cancel the transfers or
// remove the cached responses or the records ends the deletion with that
// error. A member of DownloadManagerService; UI thread only.
class DownloadDeletion
{
public:
    explicit DownloadDeletion(DownloadManagerService &engine) : m_engine(engine) {}

    QCoro::Task<void> deleteDownload(QString globalKey);
    // On the engine's ownership queue: the key's records go (links, owners,
    // record, queue entry), then its document-tree root unless another record
    // or the current location uses it.
    QCoro::Task<void> deleteDownloadRowAndRelease(QString globalKey);

    // The number of items a deletion of `item` covers: the downloaded
    // episodes of a show or season, the tracks of an artist or album, else 1.
    QCoro::Task<int> getTotalItemsToDelete(MediaItem item, QString serverId);

    // Removes `folder` and the folders above it, up to the downloads folder,
    // while they are empty (never a link, nor a folder the storage may not remove).
    void cleanupEmptyParentDirectories(const QString &folder);

private:
    QCoro::Task<void> deleteMediaFilesWithMetadata(QString serverId, QString ratingKey,
                                                   std::optional<QString> clientScopeId);
    QCoro::Task<void> deleteMovieFiles(MediaItem item, QString serverId, std::optional<QString> clientScopeId);
    QCoro::Task<void> deleteEpisodeFiles(MediaItem item, QString serverId, std::optional<QString> clientScopeId);
    QCoro::Task<void> deleteSeasonFiles(MediaItem season, QString serverId, std::optional<QString> clientScopeId);
    QCoro::Task<void> deleteShowFiles(MediaItem show, QString serverId, std::optional<QString> clientScopeId);
    QCoro::Task<void> deleteEpisodesInCollection(std::optional<QString> clientScopeId,
                                                 std::vector<db::DownloadedMediaItem> records, QString containerId,
                                                 QString containerTitle, QString serverId);
    QCoro::Task<void> deleteTracksInContainer(std::optional<QString> clientScopeId, QString containerId,
                                              QString containerTitle, QString serverId,
                                              std::vector<db::DownloadedMediaItem> records);
    QCoro::Task<void> deleteTrackByRecord(db::DownloadedMediaItem record);
    QCoro::Task<bool> isThumbPathInUseByOthers(QString serverId, QString thumbPath, QString globalKey);
    QCoro::Task<void> deleteByFilePath(db::DownloadedMediaItem record, bool deleteThumb = true);
    bool tryDeleteSaf(const QString &uri, const QString &label);
    QCoro::Task<void> deleteFilesystemVideoAssets(QString path, QString ownerKey);
    QCoro::Task<void> deleteEpisodeStorageVideo(MediaItem episode, std::optional<int> showYear, QString ownerKey);
    std::optional<QString> findFileWithAnyExtension(const QString &basePath) const;
    QCoro::Task<void> cleanupEpisodeStorageParents(MediaItem episode, std::optional<int> showYear);
    QCoro::Task<void> cleanupEmptyDirectories(MediaItem episode, std::optional<int> showYear);
    QCoro::Task<void> cleanupShowDirectory(MediaItem item, std::optional<int> showYear, std::set<QString> ownKeys);
    QCoro::Task<bool> isSeasonArtworkInUse(MediaItem item);
    QCoro::Task<bool> isShowArtworkInUse(MediaItem item);
    // Removes `folder` with everything in it when it exists, may be removed
    // and holds no video of a download other than `ownKeys`.
    QCoro::Task<void> deleteStorageDirectory(QString folder, QString label, std::set<QString> ownKeys);
    QCoro::Task<void> deleteMovieStorageDirectory(MediaItem movie);
    // The season's folder under the season's show, and that show as an item
    // the layout names a show folder by.
    QCoro::Task<std::optional<std::pair<QString, MediaItem>>> seasonStorageFolder(MediaItem season, QString serverId,
                                                                                  std::optional<QString> clientScopeId,
                                                                                  std::optional<int> showYear);
    QCoro::Task<void> deleteChapterThumbnails(QString serverId, QString ratingKey,
                                              std::optional<QString> clientScopeId);
    QCoro::Task<QStringList> getChapterThumbPaths(QString serverId, QString ratingKey,
                                                  std::optional<QString> clientScopeId);
    QCoro::Task<void> ensureDbFileDeleted(QString serverId, QString ratingKey);
    QCoro::Task<void> deleteForItemByServer(QString serverId, QString ratingKey, std::optional<QString> clientScopeId);
    QCoro::Task<void> removeRowAndReleaseRoot(QString globalKey);

    // Deletes one file of the download `ownerKey` when it may be removed and
    // is not another download's video.
    QCoro::Task<bool> deleteOwnFile(QString path, QString label, QString ownerKey);
    // Whether the video file (or its transfer target) of a download other than
    // `ownKeys` is `path` or lies inside it.
    QCoro::Task<bool> holdsOtherVideo(QString path, std::set<QString> ownKeys, bool folder);
    // Removes a folder tree without following links; false when anything stayed.
    static bool removeTree(const QString &folder);

    DownloadManagerService &m_engine;
};

} // namespace zorvan
