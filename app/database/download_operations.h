#pragma once

#include "app/database/app_database.h"
#include "app/database/query_conditions.h"
#include "app/database/tables.h"
#include "app/models/download_models.h"
#include "app/models/download_status.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace zorvan {

// The item a download is admitted for (insertQueuedDownload).
struct DownloadAdmission
{
    QString serverId;
    // The scope the item was queued through; none when it is the server id itself.
    std::optional<QString> clientScopeId;
    QString ratingKey;
    QString globalKey;
    QString type; // the item's kind name: "movie", "episode", "track", ...
    std::optional<QString> parentRatingKey;
    std::optional<QString> grandparentRatingKey;
    qint64 mediaIndex = 0;
    std::optional<QString> mediaSourceId;
};

// The key, server and client scope of a record: what a pass over every
// download that acts on a few of them reads first.
struct DownloadScopeRow
{
    QString globalKey;
    QString serverId;
    std::optional<QString> clientScopeId;
};

// Every read and write of the download engine on its two tables of the
// application database: downloaded_media, one record per item ever queued for
// download, and download_queue, the items waiting for a transfer or for their
// supplementary files (a completed record whose entry is still there). Nothing
// else writes these tables apart from the schema migrations. Keeps no state;
// every operation runs on the database's worker and is awaited from the UI
// thread. Database errors reach the caller unchanged; a transaction that fails
// writes nothing.
//
// A setter for a key without a record changes nothing. Times written are
// appClock() milliseconds.
class DownloadRecordOperations
{
public:
    explicit DownloadRecordOperations(AppDatabaseAccess database) : m_database(std::move(database)) {}
    virtual ~DownloadRecordOperations() = default;

    // --- queue and admission ---

    // One transaction: a new record, or a failed, cancelled or partial one reset
    // to queued (its video path, document root, thumbnail and download time
    // kept), gets a fresh queue entry: admitted. A queued record only gets its
    // entry written again: alreadyQueued. Any other record: unchanged.
    QCoro::Task<QueueDownloadOutcome> insertQueuedDownload(DownloadAdmission admission);
    // Writes the key's entry with these values and added_at = now, replacing
    // an existing one (new id, new time).
    QCoro::Task<void> addToQueue(QString mediaGlobalKey, qint64 priority = 0, bool downloadSubtitles = true,
                                 bool downloadArtwork = true);
    QCoro::Task<void> removeFromQueue(QString mediaGlobalKey);
    // The entry of a queued record to run next: highest priority, then the
    // oldest entry. Entries of records in another status, or of none, never come.
    QCoro::Task<std::optional<db::DownloadQueueItem>> getNextQueueItem();
    QCoro::Task<void> updateSupplementaryQueueIntent(QString mediaGlobalKey, bool downloadArtwork,
                                                     bool downloadSubtitles);
    // The entries of completed records with a stored video, oldest first:
    // their artwork or subtitles are still to fetch.
    QCoro::Task<std::vector<db::DownloadQueueItem>> getPendingSupplementaryQueueItems();
    // One transaction: a queued record without an entry gets one (defaults);
    // the number created.
    QCoro::Task<int> repairMissingQueuedDownloadEntries();

    // --- records ---

    QCoro::Task<std::optional<db::DownloadedMediaItem>> getDownloadedMedia(QString globalKey);
    // Every record, unfiltered, in the table's order.
    QCoro::Task<std::vector<db::DownloadedMediaItem>> getAllDownloads();
    // The same records, their key, server and client scope only.
    QCoro::Task<std::vector<DownloadScopeRow>> getDownloadScopes();
    static std::vector<DownloadScopeRow> readDownloadScopes(db::Connection &c);
    QCoro::Task<void> updateDownloadStatus(QString globalKey, DownloadStatus status);
    QCoro::Task<void> updateDownloadProgress(QString globalKey, int progress, qint64 downloadedBytes,
                                             qint64 totalBytes);
    // Stores the failure text and counts the failure (retry_count + 1). The
    // read and the write are two statements: two failures at once may count once.
    QCoro::Task<void> updateDownloadError(QString globalKey, std::optional<QString> errorMessage);
    // No failure text, retry_count 0.
    QCoro::Task<void> clearDownloadError(QString globalKey);
    QCoro::Task<void> updateBgTaskId(QString globalKey, std::optional<QString> taskId);
    // The record's transfer task id; none also without a record.
    QCoro::Task<std::optional<QString>> getBgTaskId(QString globalKey);
    // Also sets downloaded_at = now.
    QCoro::Task<void> updateVideoFilePath(QString globalKey, std::optional<QString> videoFilePath);
    QCoro::Task<void> updateArtworkPaths(QString globalKey, std::optional<QString> thumbPath);
    QCoro::Task<void> updateDownloadMediaSource(QString globalKey, std::optional<QString> mediaSourceId);
    QCoro::Task<void> updateDownloadSafRoot(QString globalKey, std::optional<QString> safRootUri);
    QCoro::Task<int> countDownloadsReferencingSafRoot(QString safRootUri);
    // One transaction: every queued or downloading record becomes failed with
    // `errorMessage` and no task id (retry_count kept) and loses its queue
    // entry; paused records stay as they are. The keys failed, in table order.
    QCoro::Task<std::vector<QString>> failActiveDownloadsForStorageFull(QString errorMessage);
    // One transaction: the key's sync-rule links, owner rows, record and queue
    // entry go. The record's former document-tree root, or none.
    QCoro::Task<std::optional<QString>> deleteDownload(QString globalKey);

    // --- lookups by container (any status, no order) ---
    // A blank or absent serverId reads every server.

    QCoro::Task<std::vector<db::DownloadedMediaItem>> getEpisodesByShow(QString showRatingKey,
                                                                        std::optional<QString> serverId = {});
    // Every record under the season, whatever its kind.
    QCoro::Task<std::vector<db::DownloadedMediaItem>> getEpisodesBySeason(QString seasonRatingKey,
                                                                          std::optional<QString> serverId = {});
    QCoro::Task<std::vector<db::DownloadedMediaItem>> getTracksByAlbum(QString albumRatingKey,
                                                                       std::optional<QString> serverId);
    QCoro::Task<std::vector<db::DownloadedMediaItem>> getTracksByArtist(QString artistRatingKey,
                                                                        std::optional<QString> serverId);
    // Compares the text as given, unparsed.
    QCoro::Task<std::vector<db::DownloadedMediaItem>> getDownloadsByServerId(QString serverId);

protected:
    AppDatabase &database() const { return m_database(); }

private:
    QCoro::Task<std::vector<db::DownloadedMediaItem>>
    selectByContainer(const char *keyColumn, QString ratingKey, std::optional<QString> serverId, bool tracksOnly);

    AppDatabaseAccess m_database;
};

namespace db {

// The server filter of the container lookups: always true without a ServerId
// (a blank or absent text), else "<column> = ?" with that id.
Condition _optionalServerPredicate(const char *serverIdColumn, const std::optional<ServerId> &serverId);

// The statements of addToQueue and of reading one record, for use inside a
// job of the worker (a transaction of another operation).
void addToQueue(Connection &c, const QString &mediaGlobalKey, qint64 addedAt, qint64 priority = 0,
                bool downloadSubtitles = true, bool downloadArtwork = true);
std::optional<DownloadedMediaItem> selectDownloadedMedia(Connection &c, const QString &globalKey);

} // namespace db

} // namespace zorvan
