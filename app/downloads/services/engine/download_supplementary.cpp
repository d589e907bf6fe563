/*
 * Fetches the artwork, chapter thumbnails and subtitles that go with a downloaded video, and
 * fetches them again later when some did not arrive. runSupplementaryDownloads does the work for
 * one item, one step after another, and folds failures into the two booleans of a
 * SupplementaryOutcome. The pending repair feeds queue entries through that same method and uses
 * the outcome to remove an entry or narrow what it still asks for, so the entry carries the open
 * work from one run to the next. The missing-artwork repair goes by the download records instead,
 * and uses cached or fetched metadata to find the files. This object belongs to the engine, so its
 * coroutines take the engine's life token before their first wait and pass what they await through
 * it.
 */
#include "app/downloads/services/engine/download_supplementary.h"

#include "app/downloads/core/download_artwork_helpers.h"
#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/engine/download_engine_log.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/media/items/codec_utils.h"
#include "app/media/items/media_item_merging.h"
#include "app/media/media_server_client.h"
#include "app/services/servers/api_cache.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/logging/app_logger.h"

#include <QDir>
#include <QFileInfo>

namespace zorvan {

namespace {

AppLogger supplementaryLog()
{
    return appLogger(lcDownloadEngine());
}

// The key under which the item's thumbnail is stored; none without one.
std::optional<QString> thumbnailStorageKey(const MediaItem &item)
{
    // An empty path counts as no thumbnail, so callers have one case to test.
    const std::optional<QString> thumb = item.thumbPath();
    if (!thumb || thumb->isEmpty())
        return std::nullopt;
    return artworkStorageKey(*thumb);
}

} // namespace

// The artwork service is built on the HTTP client, so m_http must stay declared before m_artwork:
// members are initialised in declaration order and destroyed in reverse. The engine's storage() is
// called here already, so the engine must have its storage in place before it constructs this
// member.
DownloadSupplementary::DownloadSupplementary(DownloadManagerService &engine)
    : m_engine(engine),
      m_http(std::make_unique<MediaServerHttpClient>()),
      m_artwork(std::make_unique<DownloadArtworkService>(engine.storage(), *m_http))
{}

// Defined here because the header only forward-declares MediaServerHttpClient, and destroying a
// unique_ptr needs the complete type.
DownloadSupplementary::~DownloadSupplementary() = default;

// --- one item ---

QCoro::Task<SupplementaryOutcome> DownloadSupplementary::runSupplementaryDownloads(
        QString key, MediaItem item, std::shared_ptr<MediaServerClient> client, bool artworkWanted,
        bool subtitlesWanted, bool alreadyCompleted, std::optional<db::DownloadedMediaItem> record,
        std::optional<int> showYear, std::optional<QList<DownloadSubtitleSpec>> preresolvedSubtitles)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    // A part that is not wanted starts as done, a wanted one as open. With artwork not wanted and
    // subtitles wanted this is {true, false}, and each early return below then reports the
    // subtitles as still open.
    SupplementaryOutcome outcome{.artwork = !artworkWanted, .subtitles = !subtitlesWanted};
    if (artworkWanted) {
        // downloadArtwork turns its own failures into false, so the chapter thumbnails below get
        // their turn even after a failed artwork request.
        const bool artworkDone = co_await life.guard(downloadArtwork(key, item, client, alreadyCompleted));
        const std::optional<ServerId> serverId = serverIdOrNull(item.serverId());
        // Without a server id the artwork stays open, as there is no server to file the images
        // under.
        outcome.artwork = false;
        if (serverId) {
            // Chapter thumbnails are tried whatever the artwork gave.
            const bool chaptersDone = co_await life.guard(downloadChapterThumbnails(*serverId, item.id(), client));
            outcome.artwork = artworkDone && chaptersDone;
        }
    }
    if (!subtitlesWanted)
        co_return outcome;

    // A missing list and an empty one differ: without a list the client is asked, while an empty
    // list means there is nothing to fetch and ends as complete.
    std::optional<QList<DownloadSubtitleSpec>> subtitles = std::move(preresolvedSubtitles);
    if (!subtitles) {
        std::optional<DownloadResolution> resolution;
        std::exception_ptr failure;
        try {
            // The recorded media index and source id are handed on so that the client resolves the
            // same choice the record holds. Without a record the request falls back to index 0 and
            // no source id.
            const int mediaIndex = record ? int(record->mediaIndex) : 0;
            const std::optional<QString> mediaSourceId = record ? record->mediaSourceId : std::nullopt;
            resolution = co_await life.guard(client->playback().resolveDownload(item, mediaIndex, mediaSourceId));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The outcome returned here still holds the artwork result, so a failed subtitle
            // lookup does not make finished artwork open again.
            supplementaryLog().warning(QStringLiteral("Could not resolve subtitles for ") + key, errorText(failure));
            co_return outcome;
        }
        // When the client reports the subtitles as not resolved, the list stays unset, the block
        // below is skipped and outcome.subtitles remains false. Taking the list regardless could
        // pass an empty one on, which would count as complete and end the retries.
        if (resolution->subtitlesResolved)
            subtitles = resolution->subtitles;
        else
            supplementaryLog().debug(QStringLiteral("Subtitle enrichment remains deferred for ") + key);
    }
    if (subtitles) {
        std::exception_ptr failure;
        try {
            outcome.subtitles =
                    co_await life.guard(downloadSubtitles(key, item, *subtitles, alreadyCompleted, showYear));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            supplementaryLog().warning(QStringLiteral("Could not resolve subtitles for ") + key, errorText(failure));
            outcome.subtitles = false;
        }
    }
    co_return outcome;
}

QCoro::Task<bool> DownloadSupplementary::downloadArtwork(QString key, MediaItem item,
                                                         std::shared_ptr<MediaServerClient> client,
                                                         bool alreadyCompleted)
{
    const std::optional<ServerId> serverId = serverIdOrNull(item.serverId());
    if (!serverId)
        co_return false;
    const LifeGuard::Token life = m_engine.lifeToken();
    std::exception_ptr failure;
    try {
        // A completed download is fetched for again by the repair; announcing it as downloading at
        // 0 would undo its finished state for whoever follows the progress.
        if (!alreadyCompleted)
            m_engine.emitProgress(key, DownloadStatus::downloading, 0, QStringLiteral("artwork"));
        QList<DownloadArtworkSpec> specs = co_await life.guard(client->playback().resolveDownloadArtwork(item));
        const bool complete = co_await life.guard(m_artwork->ensureArtworkSpecs(*serverId, std::move(specs)));
        // Stored whether or not every file arrived: a thumbnail that went away clears the key.
        const std::optional<QString> thumbKey = thumbnailStorageKey(item);
        // A failure to store the key also lands in the catch below, so the method returns false
        // even when all files arrived, and the artwork is tried again with the next repair.
        co_await life.guard(m_engine.records().updateArtworkPaths(key, thumbKey));
        emitProgressWithArtwork(key, alreadyCompleted, thumbKey);
        supplementaryLog().debug((complete ? QStringLiteral("Artwork downloaded for ")
                                           : QStringLiteral("Artwork remains incomplete for "))
                                 + key);
        co_return complete;
    } catch (...) {
        failure = std::current_exception();
    }
    supplementaryLog().warning(QStringLiteral("Failed to download artwork for ") + key, errorText(failure));
    co_return false;
}

// Returns true when no chapter has failed, which includes an item without chapters. Of 5 chapters
// where 2 have no thumbnail path and the other 3 arrive, the log says 3/5 and the result is still
// true.
QCoro::Task<bool> DownloadSupplementary::downloadChapterThumbnails(ServerId serverId, QString itemId,
                                                                   std::shared_ptr<MediaServerClient> client)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    std::exception_ptr failure;
    try {
        const PlaybackExtras extras = co_await life.guard(client->playback().fetchPlaybackExtras(itemId));
        int successes = 0;
        bool failed = false;
        for (const MediaChapter &chapter : extras.chapters) {
            // A chapter without a thumbnail path has nothing to fetch and is not a failure;
            // counting it as one would keep the artwork open for good.
            if (!chapter.thumb || chapter.thumb->isEmpty())
                continue;
            const QString url = client->thumbnailUrl(*chapter.thumb);
            if (url.isEmpty()) {
                // Here a path exists but the client gives no address for it, so the image is still
                // missing and the result must be false. The remaining chapters are tried all the
                // same.
                failed = true;
                continue;
            }
            const DownloadArtworkSpec spec{.storageKey = *chapter.thumb, .url = url};
            const bool present = co_await life.guard(m_artwork->downloadSingleArtwork(serverId, spec));
            if (present)
                ++successes;
            else
                failed = true;
        }
        if (!extras.chapters.isEmpty())
            supplementaryLog().debug(QStringLiteral("Downloaded %1/%2 chapter thumbnails")
                                             .arg(QString::number(successes), QString::number(extras.chapters.size())));
        co_return !failed;
    } catch (...) {
        failure = std::current_exception();
    }
    supplementaryLog().warning(QStringLiteral("Failed to download chapter thumbnails"), errorText(failure));
    co_return false;
}

// Handles each subtitle in its own try block, so one failure does not stop the rest. If the second
// of three fails, the first and third are still fetched and the result is false; the next run
// finds those two on disk and requests the second alone.
QCoro::Task<bool> DownloadSupplementary::downloadSubtitles(QString key, MediaItem item,
                                                           QList<DownloadSubtitleSpec> subtitles, bool alreadyCompleted,
                                                           std::optional<int> showYear)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    if (!alreadyCompleted)
        m_engine.emitProgress(key, DownloadStatus::downloading, 0, QStringLiteral("subtitles"));
    DownloadStorageService &storage = m_engine.storage();
    bool complete = true;
    // The as_const keeps the loop from detaching the implicitly shared list, which would copy it.
    for (const DownloadSubtitleSpec &spec : std::as_const(subtitles)) {
        const QString index = QString::number(spec.index);
        std::exception_ptr failure;
        try {
            const QString extension = CodecUtils::getSubtitleExtension(spec.codec);
            QString path;
            // The folder and file name depend on the kind of item. For an episode the show's year
            // is passed along, so callers should supply the same year on each run, or the lookup
            // below may search under a different path.
            if (item.isEpisode()) {
                path = co_await life.guard(storage.getEpisodeSubtitlePath(item, spec.index, extension, showYear));
            } else if (item.isMovie()) {
                path = co_await life.guard(storage.getMovieSubtitlePath(item, spec.index, extension));
            } else {
                const ServerId serverId(item.serverId().value_or(QString()));
                path = storage.getSubtitlePath(serverId, item.id(), spec.index, extension);
            }
            // A file already at the path counts as arrived, which is what lets a repeated run skip
            // it.
            if (QFileInfo::exists(path)) {
                supplementaryLog().debug(QStringLiteral("Subtitle %1 already exists for %2").arg(index, key));
            } else {
                // mkpath also succeeds when the folder exists already, so the exception means it
                // could not be made. It is caught just below and costs this one subtitle.
                if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                    throw FileSystemError(QStringLiteral("Cannot create the folder of ") + path);
                co_await life.guard(m_http->downloadFile(spec.url, path));
                supplementaryLog().debug(QStringLiteral("Downloaded subtitle %1 for %2").arg(index, key));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            supplementaryLog().warning(QStringLiteral("Failed to download subtitle %1 for %2").arg(index, key),
                                       errorText(failure));
            complete = false;
        }
    }
    co_return complete;
}

// The status and progress follow from alreadyCompleted alone: completed at 100, or downloading at
// 0. An unset thumbPath is passed on as it is, matching the cleared key in the record.
void DownloadSupplementary::emitProgressWithArtwork(const QString &key, bool alreadyCompleted,
                                                    const std::optional<QString> &thumbPath)
{
    DownloadProgress event;
    event.globalKey = key;
    event.status = alreadyCompleted ? DownloadStatus::completed : DownloadStatus::downloading;
    event.progress = alreadyCompleted ? 100 : 0;
    event.currentFile = QStringLiteral("artwork");
    event.thumbPath = thumbPath;
    m_engine.emitProgressEvent(std::move(event));
}

// Unlike downloadArtwork this touches no record and emits no progress, as the item need not be a
// download itself. Whether the files were complete is not reported, and exceptions reach the
// caller.
QCoro::Task<void> DownloadSupplementary::downloadArtworkForMetadata(MediaItem item,
                                                                    std::shared_ptr<MediaServerClient> client)
{
    const std::optional<ServerId> serverId = serverIdOrNull(item.serverId());
    if (!serverId || !client)
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    QList<DownloadArtworkSpec> specs = co_await life.guard(client->playback().resolveDownloadArtwork(item));
    co_await life.guard(m_artwork->ensureArtworkSpecs(*serverId, std::move(specs)));
}

// --- the pending-supplementary repair ---

QCoro::Task<void> DownloadSupplementary::repairPendingSupplementaryDownloads()
{
    if (m_engine.isDisposed() || m_engine.isOffline())
        co_return;
    if (!m_pendingSupplementaryRepair) {
        // The shared future lets later callers wait for this same run. One that is ready at once
        // has nothing left to share and is not remembered.
        const SharedFuture<void> repair = share(runPendingSupplementaryRepair());
        if (!repair.isReady()) {
            m_pendingSupplementaryRepair = repair;
            // The callback may run after the engine has gone, taking this object with it, so the
            // token is tested before any member is read.
            const LifeGuard::Token life = m_engine.lifeToken();
            // Forgotten only while it is still the one remembered: a later repair is then over too.
            repair.onReady([this, life] {
                if (life.alive() && m_pendingSupplementaryRepair && m_pendingSupplementaryRepair->isReady())
                    m_pendingSupplementaryRepair.reset();
            });
        }
        co_await repair;
        co_return;
    }
    // A local copy is awaited because the callback above may reset the member while this coroutine
    // is suspended.
    const SharedFuture<void> running = *m_pendingSupplementaryRepair;
    co_await running;
}

QCoro::Task<void> DownloadSupplementary::runPendingSupplementaryRepair()
{
    const LifeGuard::Token life = m_engine.lifeToken();
    std::vector<db::DownloadQueueItem> entries;
    std::exception_ptr readFailure;
    try {
        entries = co_await life.guard(m_engine.records().getPendingSupplementaryQueueItems());
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (readFailure) {
        supplementaryLog().warning(QStringLiteral("Could not read pending supplementary downloads"),
                                   errorText(readFailure));
        co_return;
    }
    DownloadMetadataPinning &metadata = m_engine.metadata();
    for (const db::DownloadQueueItem &entry : entries) {
        // Tested again for every entry, since the engine's state can change during the waits of
        // the one before. Entries not reached stay in the queue for a later repair.
        if (!life.alive() || m_engine.isDisposed() || m_engine.isOffline())
            co_return;
        const QString key = entry.mediaGlobalKey;
        std::exception_ptr failure;
        try {
            const std::shared_ptr<MediaServerClient> client =
                    co_await life.guard(m_engine.getClientForDownloadKey(key));
            // Skipping leaves the queue entry as it was, so it is tried again by the next repair.
            // The same holds for missing metadata below and for an exception.
            if (!client) {
                supplementaryLog().debug(
                        QStringLiteral("Deferring supplementary download %1: server offline").arg(key));
                continue;
            }
            const std::optional<MediaItem> item = co_await life.guard(metadata._resolveMetadata(key));
            if (!item) {
                supplementaryLog().warning(QStringLiteral("No metadata for deferred supplementary download: ") + key);
                continue;
            }
            const std::optional<db::DownloadedMediaItem> record =
                    co_await life.guard(m_engine.records().getDownloadedMedia(key));
            // The year goes into the subtitle path of an episode. It can be looked up only with
            // both the show's id and the server id; otherwise it stays unset.
            std::optional<int> showYear;
            if (item->isEpisode() && item->grandparentId() && item->serverId())
                showYear = co_await life.guard(metadata._fetchShowYear(*item->serverId(), item->grandparentId(),
                                                                       record ? record->clientScopeId : std::nullopt));
            // Passes true for alreadyCompleted, so the finished download is not announced as
            // downloading, and no subtitle list, so the client is asked for it.
            const SupplementaryOutcome outcome = co_await life.guard(runSupplementaryDownloads(
                    key, *item, client, entry.downloadArtwork, entry.downloadSubtitles, true, record, showYear));
            // Take an entry that wants both parts, where the artwork arrives and the subtitles do
            // not. The outcome {true, false} narrows the entry to subtitles only. The next repair
            // then starts with the artwork as done, and removes the entry once the subtitles
            // succeed.
            if (outcome.artwork && outcome.subtitles) {
                co_await life.guard(m_engine.records().removeFromQueue(key));
                supplementaryLog().info(QStringLiteral("Deferred supplementary downloads completed for ") + key);
            } else {
                // A part that arrived is not fetched again.
                co_await life.guard(
                        m_engine.records().updateSupplementaryQueueIntent(key, !outcome.artwork, !outcome.subtitles));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            supplementaryLog().warning(QStringLiteral("Deferred supplementary downloads failed for ") + key,
                                       errorText(failure));
    }
}

// --- the missing-artwork repair ---

QCoro::Task<void> DownloadSupplementary::repairMissingArtworkForDownloads()
{
    // There is no wait between this test and setting the flag, so two calls on the same thread
    // cannot both pass. A second caller returns at once rather than waiting for the running
    // repair.
    if (m_isRepairingArtwork || m_engine.isOffline())
        co_return;
    m_isRepairingArtwork = true;
    const LifeGuard::Token life = m_engine.lifeToken();
    std::exception_ptr failure;
    try {
        // Exceptions are held back until the flag has been cleared; letting them through here
        // would leave it set and block later repairs.
        co_await life.guard(repairMissingArtwork());
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is a member, so it may be written only while the engine still exists.
    if (!life.alive())
        co_return;
    m_isRepairingArtwork = false;
    if (failure)
        supplementaryLog().warning(QStringLiteral("Missing artwork repair failed"), errorText(failure));
}

QCoro::Task<void> DownloadSupplementary::repairMissingArtwork()
{
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadMetadataPinning &metadata = m_engine.metadata();
    const std::vector<db::DownloadedMediaItem> records = co_await life.guard(m_engine.records().getAllDownloads());
    // Shared by the whole walk, so that twelve episodes of one season lead to one repair of the
    // season and one of the show, not twelve of each.
    std::set<QString> handledParents;
    for (const db::DownloadedMediaItem &record : records) {
        if (record.status != toIndex(DownloadStatus::completed))
            continue;
        const std::shared_ptr<MediaServerClient> client =
                co_await life.guard(m_engine.getClientForDownloadKey(record.globalKey));
        if (!client)
            continue;
        const ServerId serverId(record.serverId);
        std::optional<MediaItem> item =
                co_await life.guard(metadata._lookupMetadata(serverId, record.ratingKey, record.clientScopeId));
        if (!item)
            continue;
        // Metadata can come without a server id; the one from the record is filled in before the
        // item is used for artwork.
        if (!item->serverId())
            item = repairMetadataWithServer(*item, serverId);
        co_await life.guard(m_artwork->ensureArtworkForMetadata(*item, *client));
        co_await life.guard(backfillArtworkPath(record, *item));
        if (item->isEpisode()) {
            co_await life.guard(
                    repairParentArtwork(serverId, item->grandparentId(), client, handledParents, record.clientScopeId));
            co_await life.guard(
                    repairParentArtwork(serverId, item->parentId(), client, handledParents, record.clientScopeId));
        }
    }
}

// Repairs the artwork of a season or show once per walk. The set is taken by reference and lives
// in the caller's frame, so the caller has to await this coroutine before it ends.
QCoro::Task<void> DownloadSupplementary::repairParentArtwork(QString serverId, std::optional<QString> parentRatingKey,
                                                             std::shared_ptr<MediaServerClient> client,
                                                             std::set<QString> &handled,
                                                             std::optional<QString> clientScopeId)
{
    if (!parentRatingKey || parentRatingKey->isEmpty())
        co_return;
    const QString parentKey = serverId + QLatin1Char(':') + *parentRatingKey;
    // The key joins server and item, such as s1:42, because the same item id may occur on two
    // servers. It is inserted before the work starts, so a parent that fails is not tried again
    // for the next episode.
    if (!handled.insert(parentKey).second)
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    // The stored metadata is the fallback: offline, after a failed fetch or when the server
    // returns nothing, the repair goes on with it.
    std::optional<MediaItem> item =
            co_await life.guard(m_engine.metadata()._lookupMetadata(serverId, *parentRatingKey, clientScopeId));
    if (!m_engine.isOffline()) {
        std::exception_ptr failure;
        try {
            const std::optional<MediaItem> fetched = co_await life.guard(client->fetchItem(*parentRatingKey));
            if (fetched) {
                item = mergeFetchedMediaItem(item, ServerId(serverId), *fetched);
                // The client has written the fetched entries into its cache; they are kept for offline use.
                std::exception_ptr pinFailure;
                // Pinning has its own try block, so that its failure is not logged as a failed
                // fetch and the merged item is still used for the artwork.
                try {
                    const std::shared_ptr<ApiCache> cache = m_engine.caches().forBackend(client->backend());
                    co_await life.guard(cache->pinForOffline(cacheServerId(*client), *parentRatingKey));
                } catch (...) {
                    pinFailure = std::current_exception();
                }
                if (pinFailure)
                    supplementaryLog().debug(QStringLiteral("Artwork repair could not pin parent metadata for ")
                                                     + parentKey,
                                             errorText(pinFailure));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            supplementaryLog().debug(QStringLiteral("Artwork repair parent metadata fetch failed for ") + parentKey,
                                     errorText(failure));
    }
    if (!item)
        co_return;
    co_await life.guard(
            m_artwork->ensureArtworkForMetadata(repairMetadataWithServer(*item, ServerId(serverId)), *client));
}

// Brings the record's thumbnail key in line with the metadata. Without a thumbnail, or when the
// key is already the same, it neither writes nor emits. A missing thumbnail therefore leaves the
// stored key alone here, whereas downloadArtwork clears it.
QCoro::Task<void> DownloadSupplementary::backfillArtworkPath(db::DownloadedMediaItem record, MediaItem item)
{
    const std::optional<QString> thumbKey = thumbnailStorageKey(item);
    if (!thumbKey || thumbKey == record.thumbPath)
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    co_await life.guard(m_engine.records().updateArtworkPaths(record.globalKey, thumbKey));
    // The engine may have been disposed of during the write; the key is stored by then, but no
    // event should follow.
    if (m_engine.isDisposed())
        co_return;
    const bool completed = record.status == toIndex(DownloadStatus::completed);
    DownloadProgress event;
    event.globalKey = record.globalKey;
    // The event repeats the recorded state, so that reporting a new thumbnail does not alter the
    // status or byte counts. An unknown status index is reported as completed, and an unknown
    // total as 0.
    event.status = downloadStatusFromIndex(record.status).value_or(DownloadStatus::completed);
    event.progress = completed ? 100 : int(record.progress);
    event.downloadedBytes = record.downloadedBytes;
    event.totalBytes = record.totalBytes.value_or(0);
    event.thumbPath = thumbKey;
    m_engine.emitProgressEvent(std::move(event));
}

// A server id already in the item wins over the argument; otherwise a copy with the given id is
// returned and the original stays as it was.
MediaItem DownloadSupplementary::repairMetadataWithServer(const MediaItem &item, const ServerId &serverId)
{
    if (item.serverId())
        return item;
    MediaItem::Changes changes;
    changes.serverId = serverId.value();
    return item.copyWith(changes);
}

} // namespace zorvan
