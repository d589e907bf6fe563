#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/downloads/services/insertion_ordered_map.h"
#include "app/media/items/media_item.h"
#include "app/services/diagnostics/background_work_diagnostics.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace zorvan {

class DownloadMetadataStore;
class DownloadProfileBinding;

// The downloads of the device and their progress, as the engine's records and
// events tell them, with the deletions under way; and what the active profile
// sees of them: its own downloads only, a show, season, album or artist folded
// into the aggregate of its leaves, and the completed items by kind. The
// ownership comes from the profile binding and the items from the metadata
// store (both must outlive the book). A member of the downloads provider,
// which feeds it the engine's events; UI thread only.
class DownloadProgressBook
{
public:
    // `unknownTitle` gives the translated "Unknown" for a parent without a title.
    DownloadProgressBook(const DownloadProfileBinding &binding, const DownloadMetadataStore &metadata,
                         std::function<QString()> unknownTitle);

    // ---- every download of the device, of every profile ----
    const InsertionOrderedMap<DownloadProgress> &all() const { return m_progress; }
    const DownloadProgress *find(const QString &globalKey) const { return m_progress.find(globalKey); }
    void put(const QString &globalKey, DownloadProgress progress);
    void remove(const QString &globalKey) { m_progress.remove(globalKey); }
    // Forgets every download and every deletion under way.
    void clear();

    // What one progress event did.
    struct Applied
    {
        QString globalKey;
        // The active profile owns the download.
        bool owned = false;
        // Only the figures of a download already held moved (percent, bytes,
        // speed, file, error text): its status and artwork stay.
        bool figuresOnly = false;
    };
    // Keeps an event of the engine; a terminal event without bytes keeps the
    // figures held before.
    Applied apply(const DownloadProgress &update);

    // While changed() is sent for a progress event that moved only the
    // figures of one owned download: that download's key. Else none.
    const std::optional<QString> &progressOnlyChangeKey() const { return m_progressOnlyChange; }
    void setProgressOnlyChange(std::optional<QString> globalKey) { m_progressOnlyChange = std::move(globalKey); }

    // ---- deletions under way ----
    std::optional<DeletionProgress> deletionProgress(const QString &globalKey) const;
    // Keeps a deletion event (a finished deletion is forgotten); whether the
    // screens are told: not during a bulk deletion, and only for an owned download.
    bool applyDeletion(const DeletionProgress &progress);
    void removeDeletionProgress(const QString &globalKey) { m_deletionProgress.remove(globalKey); }
    // While a bulk deletion runs, per-item deletion progress notifies nobody.
    void beginBulkDeletion() { ++m_bulkDeletionDepth; }
    void endBulkDeletion() { --m_bulkDeletionDepth; }

    // ---- the active profile's downloads ----
    // The owned downloads, by global key, in load order.
    InsertionOrderedMap<DownloadProgress> owned() const;
    QStringList ownedKeysInOrder() const;
    // An owned download's progress, or the aggregate of a container's leaves.
    std::optional<DownloadProgress> getProgress(const QString &globalKey) const;
    std::optional<DownloadProgress> aggregateForShow(const QString &serverId, const QString &ratingKey) const;
    std::optional<DownloadProgress> aggregateForSeason(const QString &serverId, const QString &ratingKey) const;
    std::optional<DownloadProgress> aggregateForAlbum(const QString &serverId, const QString &ratingKey) const;
    std::optional<DownloadProgress> aggregateForArtist(const QString &serverId, const QString &ratingKey) const;
    bool isDownloaded(const QString &globalKey) const;
    // Owned and downloading, completed, queued or paused.
    bool hasActiveOwned(const QString &globalKey) const;
    QList<MediaItem> downloadedMovies() const;
    QList<MediaItem> downloadedShows() const;
    QList<MediaItem> downloadedAlbums() const;
    QList<MediaItem> downloadedTracksForAlbum(const QString &albumId) const;
    // The owned completed episodes of the show, with the overlay, in load order.
    QList<MediaItem> downloadedEpisodesForShow(const QString &showId) const;
    // The owned entries stored under the container (two levels for a show or artist).
    QList<std::pair<QString, MediaItem>> ownedDescendantEntries(const MediaItem &container) const;

    // The counts over every download of the device (the network fields stay unset).
    DownloadActivitySnapshot activityCounts() const;

private:
    std::optional<DownloadProgress> aggregate(const QString &kindLabel, const QList<DownloadProgress> &leaves,
                                              const QString &ratingKey, const QString &serverId) const;
    QList<DownloadProgress> leafDownloads(const std::optional<QString> &grandparentId,
                                          const std::optional<QString> &parentId) const;
    QList<MediaItem> completedOwnedItems(const std::function<bool(const MediaItem &)> &test) const;

    const DownloadProfileBinding &m_binding;
    const DownloadMetadataStore &m_metadata;
    std::function<QString()> m_unknownTitle;
    InsertionOrderedMap<DownloadProgress> m_progress;
    InsertionOrderedMap<DeletionProgress> m_deletionProgress;
    int m_bulkDeletionDepth = 0;
    std::optional<QString> m_progressOnlyChange;
};

} // namespace zorvan
