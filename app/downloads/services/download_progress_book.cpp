/*
 * Answers what the active profile has downloaded by joining three sources on the global key: the
 * progress records held here, the owned keys of the binding and the items of the metadata store.
 * Updates are stored for owned and unowned downloads alike, and the readers filter by ownership,
 * except the activity counts. A show, season, album or artist without its own record gets one
 * computed from its episodes or tracks. These results are built anew at each call, so a change in
 * any source shows at the next read.
 */
#include "app/downloads/services/download_progress_book.h"

#include "app/downloads/services/download_metadata_store.h"
#include "app/downloads/services/download_profile_binding.h"
#include "app/downloads/services/download_provider_log.h"
#include "app/media/events/global_key_utils.h"
#include "app/models/download_status.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

AppLogger bookLog()
{
    return appLogger(lcDownloadProvider());
}

// Completed counts as active here; failed, cancelled and partial do not.
bool bookHoldsActiveStatus(DownloadStatus status)
{
    return status == DownloadStatus::downloading || status == DownloadStatus::completed
            || status == DownloadStatus::queued || status == DownloadStatus::paused;
}

} // namespace

// The binding and the metadata store are kept by reference and must outlive the book.
// `unknownTitle` must be callable: the fallback titles below are evaluated even when an item has
// its own title, and an empty function would throw.
DownloadProgressBook::DownloadProgressBook(const DownloadProfileBinding &binding, const DownloadMetadataStore &metadata,
                                           std::function<QString()> unknownTitle)
    : m_binding(binding), m_metadata(metadata), m_unknownTitle(std::move(unknownTitle))
{}

void DownloadProgressBook::put(const QString &globalKey, DownloadProgress progress)
{
    m_progress.insert(globalKey, std::move(progress));
}

void DownloadProgressBook::clear()
{
    m_progress.clear();
    // The bulk deletion depth is not reset, so a bulk deletion that is under way still counts as
    // one.
    m_deletionProgress.clear();
}

DownloadProgressBook::Applied DownloadProgressBook::apply(const DownloadProgress &update)
{
    // `held` points into the map, so everything compared with the old record has to be worked out
    // before the insert at the end replaces it.
    const DownloadProgress *held = m_progress.find(update.globalKey);
    const bool terminal = update.status == DownloadStatus::completed || update.status == DownloadStatus::failed
            || update.status == DownloadStatus::cancelled || update.status == DownloadStatus::partial;
    DownloadProgress stored = update;
    // A final update may arrive without figures, and taking its zeros would lose what was reached.
    // With 500 of 1000 bytes at 50% held, a failed update of all zeros is stored as failed with
    // 500, 1000 and 50%. Figures that are not zero are taken from the update. A zero in a
    // non-final update is stored as it is, so a restarted download begins at 0 again.
    if (held && update.downloadedBytes == 0 && held->downloadedBytes > 0 && terminal) {
        stored.downloadedBytes = held->downloadedBytes;
        stored.progress = update.progress == 0 ? held->progress : update.progress;
        stored.totalBytes = update.totalBytes == 0 ? held->totalBytes : update.totalBytes;
    }
    // `figuresOnly` means that neither the status nor the thumbnail changed. An update without a
    // thumbnail path counts as unchanged, and the first record of a key never qualifies because
    // nothing is held yet.
    Applied applied{.globalKey = stored.globalKey,
                    .owned = m_binding.owns(update.globalKey),
                    .figuresOnly = held && held->status == stored.status
                            && (!stored.thumbPath || stored.thumbPath == held->thumbPath)};
    // The key comes from `applied` because `stored` is moved from in the same call.
    m_progress.insert(applied.globalKey, std::move(stored));
    return applied;
}

std::optional<DeletionProgress> DownloadProgressBook::deletionProgress(const QString &globalKey) const
{
    return m_deletionProgress.value(globalKey);
}

bool DownloadProgressBook::applyDeletion(const DeletionProgress &progress)
{
    // An entry lives only while work remains: 3 of 10 is kept, 10 of 10 removes it, and so does a
    // total of 0, since 0 is not below 0.
    if (progress.currentItem < progress.totalItems)
        m_deletionProgress.insert(progress.globalKey, progress);
    else
        m_deletionProgress.remove(progress.globalKey);
    // The entry is updated in every case; the result is false inside a bulk deletion and for a
    // download the profile does not own.
    return m_bulkDeletionDepth <= 0 && m_binding.owns(progress.globalKey);
}

// The result keeps the order in which the records were inserted.
InsertionOrderedMap<DownloadProgress> DownloadProgressBook::owned() const
{
    InsertionOrderedMap<DownloadProgress> owned;
    for (const auto &[key, progress] : m_progress)
        if (m_binding.owns(key))
            owned.insert(key, progress);
    return owned;
}

QStringList DownloadProgressBook::ownedKeysInOrder() const
{
    QStringList keys;
    for (const auto &[key, progress] : m_progress)
        if (m_binding.owns(key))
            keys.append(key);
    return keys;
}

std::optional<DownloadProgress> DownloadProgressBook::getProgress(const QString &globalKey) const
{
    // A record of its own settles the answer. When it belongs to a download the profile does not
    // own, the result is none and no aggregate is tried.
    if (const DownloadProgress *held = m_progress.find(globalKey)) {
        if (m_binding.owns(globalKey))
            return *held;
        return std::nullopt;
    }
    std::optional<ParsedGlobalKey> parsed;
    // A key that cannot be parsed may throw or give none; both end as no progress.
    try {
        parsed = parseGlobalKey(globalKey);
    } catch (...) {
        return std::nullopt;
    }
    if (!parsed)
        return std::nullopt;
    const QString serverId = parsed->serverId.value();
    if (const MediaItem *item = m_metadata.metadata().find(globalKey)) {
        // The kind in the metadata picks the aggregate. A movie, episode or track that gets here
        // has no record and therefore no progress.
        switch (item->kind()) {
        case MediaKind::show:
            return aggregateForShow(serverId, parsed->id);
        case MediaKind::season:
            return aggregateForSeason(serverId, parsed->id);
        case MediaKind::album:
            return aggregateForAlbum(serverId, parsed->id);
        case MediaKind::artist:
            return aggregateForArtist(serverId, parsed->id);
        default:
            return std::nullopt;
        }
    }
    // Without metadata only episodes tell a show or season: albums and
    // artists have aggregates through their metadata alone.
    const auto anyEpisodeUnder = [this](const QString &id, bool asGrandparent) {
        const InsertionOrderedMap<MediaItem> &items = m_metadata.metadata();
        for (const auto &[key, progress] : m_progress) {
            const MediaItem *item = m_binding.owns(key) ? items.find(key) : nullptr;
            // An episode without the parent id in question never matches, because an empty
            // optional is unequal to any string.
            if (item && item->isEpisode() && (asGrandparent ? item->grandparentId() : item->parentId()) == id)
                return true;
        }
        return false;
    };
    // Shows are tried before seasons, so an id that episodes name both as grandparent and as
    // parent is reported as a show.
    if (anyEpisodeUnder(parsed->id, true))
        return aggregateForShow(serverId, parsed->id);
    if (anyEpisodeUnder(parsed->id, false))
        return aggregateForSeason(serverId, parsed->id);
    return std::nullopt;
}

QList<DownloadProgress> DownloadProgressBook::leafDownloads(const std::optional<QString> &grandparentId,
                                                            const std::optional<QString> &parentId) const
{
    QList<DownloadProgress> leaves;
    const InsertionOrderedMap<MediaItem> &items = m_metadata.metadata();
    for (const auto &[key, progress] : m_progress) {
        if (!m_binding.owns(key))
            continue;
        // A record without stored metadata is skipped, since only the item tells its kind and its
        // parents.
        const MediaItem *item = items.find(key);
        if (!item || (item->kind() != MediaKind::episode && item->kind() != MediaKind::track))
            continue;
        // A filter that is not given lets every leaf pass; a given one also drops items that lack
        // that parent.
        if (grandparentId && item->grandparentId() != grandparentId)
            continue;
        if (parentId && item->parentId() != parentId)
            continue;
        leaves.append(progress);
    }
    return leaves;
}

std::optional<DownloadProgress> DownloadProgressBook::aggregateForShow(const QString &serverId,
                                                                       const QString &ratingKey) const
{
    // Shows and artists are two levels above their leaves and match on the grandparent id; seasons
    // and albums match on the parent id.
    return aggregate(QStringLiteral("show"), leafDownloads(ratingKey, std::nullopt), ratingKey, serverId);
}

std::optional<DownloadProgress> DownloadProgressBook::aggregateForSeason(const QString &serverId,
                                                                         const QString &ratingKey) const
{
    return aggregate(QStringLiteral("season"), leafDownloads(std::nullopt, ratingKey), ratingKey, serverId);
}

std::optional<DownloadProgress> DownloadProgressBook::aggregateForAlbum(const QString &serverId,
                                                                        const QString &ratingKey) const
{
    return aggregate(QStringLiteral("album"), leafDownloads(std::nullopt, ratingKey), ratingKey, serverId);
}

std::optional<DownloadProgress> DownloadProgressBook::aggregateForArtist(const QString &serverId,
                                                                         const QString &ratingKey) const
{
    return aggregate(QStringLiteral("artist"), leafDownloads(ratingKey, std::nullopt), ratingKey, serverId);
}

std::optional<DownloadProgress> DownloadProgressBook::aggregate(const QString &kindLabel,
                                                                const QList<DownloadProgress> &leaves,
                                                                const QString &ratingKey, const QString &serverId) const
{
    if (leaves.isEmpty()) {
        bookLog().debug(
                QStringLiteral("⚠️  No queued downloads for %1 %2, returning null").arg(kindLabel, ratingKey));
        return std::nullopt;
    }
    int queued = 0, downloading = 0, completed = 0, failed = 0;
    qint64 sum = 0;
    for (const DownloadProgress &leaf : leaves) {
        // Paused, cancelled and partial leaves raise no counter, but they still count in the total
        // and in the sum of percentages.
        switch (leaf.status) {
        case DownloadStatus::queued:
            ++queued;
            break;
        case DownloadStatus::downloading:
            ++downloading;
            break;
        case DownloadStatus::completed:
            ++completed;
            break;
        case DownloadStatus::failed:
            ++failed;
            break;
        default:
            break;
        }
        // A completed leaf counts as 100 whatever percentage its record holds.
        sum += leaf.status == DownloadStatus::completed ? 100 : leaf.progress;
    }
    const int n = int(leaves.size());
    DownloadStatus status;
    // The order of these tests decides. Of 10 leaves, 4 completed and 6 failed give partial; 4
    // completed, 1 downloading and 5 queued give downloading; 9 completed and 1 queued give
    // queued. If all are paused or cancelled, no test matches and there is no aggregate.
    if (completed == n)
        status = DownloadStatus::completed;
    else if (completed >= 1 && downloading == 0 && queued == 0)
        status = DownloadStatus::partial;
    else if (downloading >= 1)
        status = DownloadStatus::downloading;
    else if (queued >= 1)
        status = DownloadStatus::queued;
    else if (failed >= 1)
        status = DownloadStatus::failed;
    else
        return std::nullopt;
    // 100 is kept for the case that all leaves are completed. Leaves at 100, 100 and 99 average
    // 99.67, which rounds to 100 and is held at 99. Leaves at 100, 100, 50 and 0 give 62.5,
    // rounded to 63.
    const int percent = completed == n ? 100 : std::min(99, int(std::lround(double(sum) / double(n))));
    bookLog().debug(QStringLiteral("Aggregate progress for %1 %2: %3% (%4 completed, %5 downloading, %6 queued of %7 "
                                   "total) - Status: %8")
                            .arg(kindLabel, ratingKey, QString::number(percent), QString::number(completed),
                                 QString::number(downloading), QString::number(queued), QString::number(n),
                                 enumText(status)));
    DownloadProgress aggregate;
    aggregate.globalKey = buildGlobalKey(serverId, ratingKey);
    aggregate.status = status;
    aggregate.progress = percent;
    // The unit follows the label, so a caller must pass exactly "album" or "artist" to get tracks,
    // as in "2/4 tracks"; other labels give episodes.
    const bool music = kindLabel == QLatin1String("album") || kindLabel == QLatin1String("artist");
    aggregate.currentFile = QStringLiteral("%1/%2 %3")
                                    .arg(completed)
                                    .arg(n)
                                    .arg(music ? QStringLiteral("tracks") : QStringLiteral("episodes"));
    return aggregate;
}

bool DownloadProgressBook::isDownloaded(const QString &globalKey) const
{
    // For a container this means that each owned leaf with a record and metadata is completed. A
    // show with one downloaded episode is therefore downloaded, even if it has more episodes on
    // the server.
    const std::optional<DownloadProgress> progress = getProgress(globalKey);
    return progress && progress->status == DownloadStatus::completed;
}

bool DownloadProgressBook::hasActiveOwned(const QString &globalKey) const
{
    // Only the key's own record is looked at, with no aggregate, so a show without a record gives
    // false while its episodes are downloading.
    const DownloadProgress *held = m_progress.find(globalKey);
    return m_binding.owns(globalKey) && held && bookHoldsActiveStatus(held->status);
}

QList<MediaItem> DownloadProgressBook::completedOwnedItems(const std::function<bool(const MediaItem &)> &test) const
{
    QList<MediaItem> items;
    for (const auto &[key, item] : m_metadata.metadata()) {
        if (!m_binding.owns(key))
            continue;
        const DownloadProgress *progress = m_progress.find(key);
        // The test runs last and sees the item as stored; the watch state is laid only over the
        // items that are returned, so a test cannot rely on it.
        if (!progress || progress->status != DownloadStatus::completed || !test(item))
            continue;
        items.append(m_metadata.applyWatchState(item));
    }
    return items;
}

QList<MediaItem> DownloadProgressBook::downloadedMovies() const
{
    return completedOwnedItems([](const MediaItem &item) { return item.isMovie(); });
}

QList<MediaItem> DownloadProgressBook::downloadedEpisodesForShow(const QString &showId) const
{
    return completedOwnedItems(
            [&showId](const MediaItem &item) { return item.isEpisode() && item.grandparentId() == showId; });
}

QList<MediaItem> DownloadProgressBook::downloadedTracksForAlbum(const QString &albumId) const
{
    QList<MediaItem> tracks = completedOwnedItems([&albumId](const MediaItem &item) {
        return item.kind() == MediaKind::track && item.parentId() == albumId;
    });
    // A missing disc number counts as disc 1 and a missing track number as 0, which puts it first
    // on its disc. Disc 2 track 1, disc 1 track 12 and track 3 without a disc come out as 3, 12,
    // then disc 2. Equal tracks keep their map order.
    std::stable_sort(tracks.begin(), tracks.end(), [](const MediaItem &a, const MediaItem &b) {
        const int discA = a.discNumber().value_or(1), discB = b.discNumber().value_or(1);
        if (discA != discB)
            return discA < discB;
        return a.trackNumber().value_or(0) < b.trackNumber().value_or(0);
    });
    return tracks;
}

QList<MediaItem> DownloadProgressBook::downloadedShows() const
{
    QList<MediaItem> shows;
    QSet<QString> seen;
    for (const auto &[key, item] : m_metadata.metadata()) {
        // Shows are found through their completed episodes, so a stored show without one is not
        // listed. Each appears once, at the place of its first such episode.
        if (!m_binding.owns(key) || !item.isEpisode() || !item.grandparentId())
            continue;
        const DownloadProgress *progress = m_progress.find(key);
        if (!progress || progress->status != DownloadStatus::completed)
            continue;
        const QString showId = *item.grandparentId();
        if (seen.contains(showId))
            continue;
        seen.insert(showId);
        const QString serverId = item.serverId().value_or(QString());
        // The stored show is preferred, with its watch state. The kind is checked because the
        // entry under that key has to be a show to be listed as one.
        if (const std::optional<MediaItem> show = m_metadata.resolved(buildGlobalKey(serverId, showId));
            show && show->isShow()) {
            shows.append(*show);
            continue;
        }
        // Without a stored show, one is built from what the episode knows of it. The raw JSON
        // carries the id in the form of the backend: a library path under "key" for Plex, "Id" and
        // "Type" for the others.
        const bool plex = item.isPlex();
        Json rawJson = plex ? Json{{"key", ("/library/metadata/" + showId).toStdString()}}
                            : Json{{"Id", showId.toStdString()}, {"Type", "Series"}};
        shows.append(MediaItem::create(item.backend(), showId, MediaKind::show,
                                       {.title = item.grandparentTitle().value_or(m_unknownTitle()),
                                        .thumbPath = item.grandparentThumbPath(),
                                        .artPath = item.grandparentArtPath(),
                                        .serverId = item.serverId(),
                                        .raw = SharedJson(std::move(rawJson))}));
    }
    return shows;
}

QList<MediaItem> DownloadProgressBook::downloadedAlbums() const
{
    QList<MediaItem> albums;
    QSet<QString> seen;
    for (const auto &[key, item] : m_metadata.metadata()) {
        if (!m_binding.owns(key) || item.kind() != MediaKind::track || !item.parentId())
            continue;
        const DownloadProgress *progress = m_progress.find(key);
        if (!progress || progress->status != DownloadStatus::completed)
            continue;
        const QString albumId = *item.parentId();
        if (seen.contains(albumId))
            continue;
        seen.insert(albumId);
        const QString serverId = item.serverId().value_or(QString());
        if (const std::optional<MediaItem> album = m_metadata.resolved(buildGlobalKey(serverId, albumId));
            album && album->kind() == MediaKind::album) {
            albums.append(*album);
            continue;
        }
        // Seen from the track, the album is the parent and the artist the grandparent, so the
        // artist moves up to be the new album's parent. An album without a thumbnail borrows the
        // track's.
        albums.append(
                MediaItem::create(item.backend(), albumId, MediaKind::album,
                                  {.title = item.parentTitle().value_or(m_unknownTitle()),
                                   .parentId = item.grandparentId(),
                                   .parentTitle = item.grandparentTitle(),
                                   .thumbPath = item.parentThumbPath() ? item.parentThumbPath() : item.thumbPath(),
                                   .serverId = item.serverId()}));
    }
    // Sorted by artist, then title. A missing name compares as empty and comes first. The
    // comparison is by character code, so "Zoo" stands before "abba".
    std::stable_sort(albums.begin(), albums.end(), [](const MediaItem &a, const MediaItem &b) {
        const QString artistA = a.parentTitle().value_or(QString()), artistB = b.parentTitle().value_or(QString());
        if (artistA != artistB)
            return artistA < artistB;
        return a.title().value_or(QString()) < b.title().value_or(QString());
    });
    return albums;
}

QList<std::pair<QString, MediaItem>> DownloadProgressBook::ownedDescendantEntries(const MediaItem &container) const
{
    QList<std::pair<QString, MediaItem>> entries;
    // For a show this takes in its seasons as parent matches and its episodes as grandparent
    // matches; a season or album has direct children only.
    const bool twoLevels = container.isShow() || container.kind() == MediaKind::artist;
    for (const auto &[key, item] : m_metadata.metadata()) {
        // The server is compared as well, so an equal id on another server does not match.
        // Progress plays no part: an owned item is returned whatever its status, as stored and
        // without watch state.
        if (!m_binding.owns(key) || item.serverId() != container.serverId())
            continue;
        if (item.parentId() == container.id() || (twoLevels && item.grandparentId() == container.id()))
            entries.append({key, item});
    }
    return entries;
}

DownloadActivitySnapshot DownloadProgressBook::activityCounts() const
{
    DownloadActivitySnapshot snapshot;
    // This loop does not filter by ownership, so the counts cover every record held.
    for (const auto &[key, progress] : m_progress) {
        if (progress.status == DownloadStatus::downloading)
            ++snapshot.downloading;
        else if (progress.status == DownloadStatus::completed)
            ++snapshot.completed;
        else if (progress.status == DownloadStatus::failed)
            ++snapshot.failed;
        // Bytes and percentages are added up for every status, including queued and paused, which
        // have no counter here. The progress is a plain sum, so records at 50 and 100 give 150,
        // not an average.
        snapshot.bytes += progress.downloadedBytes;
        snapshot.progress += progress.progress;
    }
    return snapshot;
}

} // namespace zorvan
