#pragma once

#include "app/media/items/media_item.h"
#include "app/models/download_status.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class DownloadProvider;
class MediaServerClient;

// One event of the download engine's progress stream, and what the downloads
// state keeps per item: the progress of one download, or the aggregate of the
// leaves under a show, season, album or artist. A value the event does not
// carry is 0 or none.
struct DownloadProgress
{
    QString globalKey; // the download's, or the container's for an aggregate
    DownloadStatus status = DownloadStatus::queued;
    int progress = 0; // 0 to 100
    qint64 downloadedBytes = 0;
    qint64 totalBytes = 0;
    double speed = 0; // bytes per second
    std::optional<QString> errorMessage;
    // "video", "artwork" or "subtitles"; "{completed}/{total} episodes" (or
    // tracks) for an aggregate.
    std::optional<QString> currentFile;
    // The storage key of the thumbnail an artwork event downloaded.
    std::optional<QString> thumbPath;

    // "0 B/s", "1.5 KB/s", "2.0 MB/s".
    QString speedFormatted() const;
    // "DownloadProgress(globalKey: s1:7, status: DownloadStatus.queued, ...)";
    // an absent text prints as null.
    QString toString() const;
    // All nine fields equal (a NaN speed is never equal).
    bool operator==(const DownloadProgress &) const = default;
};

size_t qHash(const DownloadProgress &value, size_t seed = 0);

// The progress of deleting one download: the item being removed, its place
// among the items of the deletion and the step under way.
struct DeletionProgress
{
    // The download being deleted; the container's key while its children go.
    QString globalKey;
    QString itemTitle;
    int currentItem = 0;
    int totalItems = 0;
    std::optional<QString> currentOperation;

    // currentItem / totalItems as a rounded percentage; 0 below one item.
    int progressPercentInt() const
    {
        return totalItems < 1 ? 0 : int(std::lround(double(currentItem) / double(totalItems) * 100.0));
    }
    // "DeletionProgress(globalKey: s1:7, itemTitle: ..., currentOperation: null)".
    QString toString() const;
    bool operator==(const DeletionProgress &) const = default;
};

size_t qHash(const DeletionProgress &value, size_t seed = 0);

// Asks for the version of an item none of whose versions matches; none
// skips the item.
using DownloadVersionMismatch =
        std::function<QCoro::Task<std::optional<int>>(MediaItem item, QList<MediaVersion> versions)>;

// Which media version a download takes: the version index, and for a show
// or season the version signatures (MediaVersion::signature) each episode's
// versions are matched to; a version chosen through `onVersionMismatch`
// joins them, so later episodes of its kind match without asking again.
struct DownloadVersionConfig
{
    int mediaIndex = 0;
    QStringList acceptedSignatures;
    DownloadVersionMismatch onVersionMismatch;

    static DownloadVersionConfig fromSignature(const QString &signature, int mediaIndex,
                                               DownloadVersionMismatch onVersionMismatch = {})
    {
        return {.mediaIndex = mediaIndex,
                .acceptedSignatures = {signature},
                .onVersionMismatch = std::move(onVersionMismatch)};
    }
    // Adds a signature once.
    void accept(const QString &signature)
    {
        if (!acceptedSignatures.contains(signature))
            acceptedSignatures.append(signature);
    }
};

// What a queue request takes beyond the item: every episode or the unwatched
// ones, at most a count, specials or not.
struct DownloadQueueOptions
{
    bool unwatchedOnly = false;
    std::optional<int> maxCount;
    bool includeSpecials = true;
};

// Downloads are refused on the current cellular connection by the setting
// "download_on_wifi_only".
class CellularDownloadBlockedException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(CellularDownloadBlockedException)
};

// A sync rule as the detail screen shows it.
struct SyncRuleSummary
{
    bool enabled = true;
    std::optional<int> episodeCount;
};

// What the download actions of a screen read and ask of the profile's
// downloads state (DownloadProvider): progress, queueing, sync rules and the
// queue, resume and delete requests, passed on to the provider. Without a
// provider, or before the download engine runs behind it, nothing can be
// queued (canQueueDownloads() is false) and there is no progress to show.
// Tests script every state. UI thread only.
class DownloadProviderActions
{
public:
    // `provider` may be null (no downloads state); it must outlive this.
    explicit DownloadProviderActions(DownloadProvider *provider = nullptr);
    virtual ~DownloadProviderActions();
    DownloadProviderActions(const DownloadProviderActions &) = delete;
    DownloadProviderActions &operator=(const DownloadProviderActions &) = delete;

    // The profile whose rules the keys are scoped by (none: plain keys).
    void setActiveProfileId(std::optional<QString> profileId) { m_activeProfileId = std::move(profileId); }

    // Fired after any change of a download's progress, queueing flag or rule;
    // a burst of changes within one turn of the event loop fires once.
    BaseNotifier<QString> &downloadChanges() { return m_downloadChanges; }
    // The downloaded episodes of the show, as DownloadProvider has them.
    virtual QCoro::Task<QList<MediaItem>> getDownloadedEpisodesForShow(QString showId);
    // The download of `globalKey` the active profile owns, or the aggregate
    // of its leaves for a container; none when there is nothing.
    virtual std::optional<DownloadProgress> getProgress(const QString &globalKey) const;
    // A queue request for the key is being set up.
    virtual bool isQueueing(const QString &globalKey) const;
    // The local file of an item's downloaded artwork (a server path of the
    // server `serverId`); none when it was not downloaded.
    virtual std::optional<QString> getArtworkLocalPath(const QString &serverId, const QString &path) const;
    bool isDownloaded(const QString &globalKey) const
    {
        const std::optional<DownloadProgress> progress = getProgress(globalKey);
        return progress && progress->status == DownloadStatus::completed;
    }
    // The profile-scoped rule key ("{profile}|{server}:{item}"), or the plain
    // global key without a profile.
    QString syncRuleKeyFor(const QString &serverId, const QString &itemId,
                           const std::optional<QString> &profileId = std::nullopt) const;
    virtual bool hasSyncRule(const QString &ruleKey) const;
    // The rule of that key; none when it cannot be read.
    virtual std::optional<SyncRuleSummary> syncRule(const QString &ruleKey) const;
    // Whether a queued download is ever fetched: true once the download
    // engine stands behind the provider; until then nothing offers to queue
    // one (no download button, no menu entry).
    virtual bool canQueueDownloads() const;
    // Throws CellularDownloadBlockedException when a queue request would be
    // refused on the current connection; the test queueDownload applies.
    virtual void ensureQueueAllowed() const;
    // Queues the item (a container expanded into its leaves); the number queued.
    virtual QCoro::Task<int> queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                           DownloadVersionConfig version, DownloadQueueOptions options);
    // Queues every episode of a show or season not downloaded yet; their number.
    virtual QCoro::Task<int> queueMissingEpisodes(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                  DownloadVersionConfig version);
    virtual QCoro::Task<void> resumeDownload(QString globalKey, std::shared_ptr<MediaServerClient> client);
    // Deletes the download of `globalKey` (a container: the downloads below
    // it), publishing its deletion progress while the files go.
    virtual QCoro::Task<void> deleteDownload(QString globalKey);
    // The progress of the deletion of `globalKey` under way; none when none runs.
    virtual std::optional<DeletionProgress> getDeletionProgress(const QString &globalKey) const;
    virtual QCoro::Task<void> deleteSyncRule(QString ruleKey);

private:
    void scheduleChange();

    DownloadProvider *m_provider = nullptr;
    std::optional<QString> m_activeProfileId;
    BaseNotifier<QString> m_downloadChanges;
    QMetaObject::Connection m_providerChanges;
    bool m_changePending = false;
    LifeGuard m_life;
};

} // namespace zorvan
