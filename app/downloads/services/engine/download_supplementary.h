#pragma once

#include "app/database/tables.h"
#include "app/downloads/services/download_artwork_service.h"
#include "app/media/items/media_item.h"
#include "app/media/items/server_id.h"
#include "app/media/playback/lyrics.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <set>

namespace zorvan {

class DownloadManagerService;
class MediaServerClient;
class MediaServerHttpClient;
struct SupplementaryOutcome;

// The files a download keeps beside its video: the item's artwork (and, for
// an episode, its season's and show's), its chapter thumbnails and its
// subtitles. They are fetched when the video has arrived and again by the two
// repairs the queue restart runs: the one driven by the queue entries a
// completed download keeps while a part is missing, and the one that walks
// every completed download for missing artwork. No failure here fails a
// download; the part stays pending in the queue entry. A member of
// DownloadManagerService; owns the engine's artwork service. UI thread only.
class DownloadSupplementary
{
public:
    explicit DownloadSupplementary(DownloadManagerService &engine);
    ~DownloadSupplementary();
    DownloadSupplementary(const DownloadSupplementary &) = delete;
    DownloadSupplementary &operator=(const DownloadSupplementary &) = delete;

    DownloadArtworkService &artwork() { return *m_artwork; }

    // The artwork (with chapter thumbnails) and the subtitles that are wanted;
    // without `preresolvedSubtitles` the client is asked for the list again.
    // Never fails for a file; each part is true when not wanted or complete.
    QCoro::Task<SupplementaryOutcome>
    runSupplementaryDownloads(QString key, MediaItem item, std::shared_ptr<MediaServerClient> client,
                              bool artworkWanted, bool subtitlesWanted, bool alreadyCompleted,
                              std::optional<db::DownloadedMediaItem> record, std::optional<int> showYear,
                              std::optional<QList<DownloadSubtitleSpec>> preresolvedSubtitles = std::nullopt);
    // True when every artwork file of the item is present; stores the
    // thumbnail's key in the record and reports it.
    QCoro::Task<bool> downloadArtwork(QString key, MediaItem item, std::shared_ptr<MediaServerClient> client,
                                      bool alreadyCompleted);
    // True when every chapter that has a thumbnail path has its image.
    QCoro::Task<bool> downloadChapterThumbnails(ServerId serverId, QString itemId,
                                                std::shared_ptr<MediaServerClient> client);
    // True when every subtitle file is present (also for an empty list).
    QCoro::Task<bool> downloadSubtitles(QString key, MediaItem item, QList<DownloadSubtitleSpec> subtitles,
                                        bool alreadyCompleted, std::optional<int> showYear);
    void emitProgressWithArtwork(const QString &key, bool alreadyCompleted, const std::optional<QString> &thumbPath);

    // One repair at a time: a call while one runs shares it; after disposal or
    // while offline an operation that is already over.
    QCoro::Task<void> repairPendingSupplementaryDownloads();
    // Does nothing while one runs or while offline.
    QCoro::Task<void> repairMissingArtworkForDownloads();
    bool isRepairingArtwork() const { return m_isRepairingArtwork; }
    bool isRepairingPendingSupplementary() const { return m_pendingSupplementaryRepair.has_value(); }
    // The artwork of a parent the downloads state stores for a queued item;
    // an item without a server id is ignored.
    QCoro::Task<void> downloadArtworkForMetadata(MediaItem item, std::shared_ptr<MediaServerClient> client);

private:
    QCoro::Task<void> runPendingSupplementaryRepair();
    QCoro::Task<void> repairMissingArtwork();
    QCoro::Task<void> repairParentArtwork(QString serverId, std::optional<QString> parentRatingKey,
                                          std::shared_ptr<MediaServerClient> client, std::set<QString> &handled,
                                          std::optional<QString> clientScopeId);
    QCoro::Task<void> backfillArtworkPath(db::DownloadedMediaItem record, MediaItem item);
    static MediaItem repairMetadataWithServer(const MediaItem &item, const ServerId &serverId);

    DownloadManagerService &m_engine;
    std::unique_ptr<MediaServerHttpClient> m_http;
    std::unique_ptr<DownloadArtworkService> m_artwork;
    std::optional<SharedFuture<void>> m_pendingSupplementaryRepair;
    bool m_isRepairingArtwork = false;
};

} // namespace zorvan
