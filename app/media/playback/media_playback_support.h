/*
 * Declares the asynchronous interface through which a player or downloader talks to a media
 * server, whatever its backend. Each request returns a QCoro task, so its result or exception
 * reaches the caller on awaiting it. Arguments are taken by value, which keeps them alive in the
 * coroutine frame while the task is suspended. The class holds no state; what ties the playback
 * reports together is the item, session and source ids the caller puts in each one.
 */
#pragma once

#include "app/media/items/media_file_info.h"
#include "app/media/items/media_item.h"
#include "app/media/playback/lyrics.h"
#include "app/media/playback/playback_types.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

// A forward declaration is enough for the shared pointer in the signature below; code that uses
// the source needs its full definition.
class ScrubPreviewSource;

// A media-server client's playback side: what to play and how, the extras
// along the timeline, the reports back to the server, the file information
// and what a download fetches. Server and transport errors surface as
// MediaServerException.
class MediaPlaybackSupport
{
public:
    virtual ~MediaPlaybackSupport() = default;

    virtual QCoro::Task<PlaybackInitializationResult>
    getPlaybackInitialization(PlaybackInitializationOptions options) = 0;
    // Default arguments on a virtual method come from the static type of the call, so an override
    // that declares other defaults would behave differently when called through the derived class.
    virtual QCoro::Task<PlaybackExtras> fetchPlaybackExtras(QString itemId,
                                                            std::optional<QString> introPattern = std::nullopt,
                                                            std::optional<QString> creditsPattern = std::nullopt,
                                                            bool forceChapterFallback = false,
                                                            bool forceRefresh = false) = 0;
    // The credits pattern comes before the intro pattern here, the reverse of fetchPlaybackExtras.
    // Both have the same type, so swapped arguments compile without complaint.
    virtual QCoro::Task<std::optional<PlaybackExtras>>
    fetchPlaybackExtrasFromCacheOnly(QString itemId, std::optional<QString> creditsPattern, bool forceChapterFallback,
                                     std::optional<QString> introPattern) = 0;
    // The scrub previews of the item's media source, ready for lookups (a BIF
    // file already read); none when the server offers none for it.
    virtual QCoro::Task<std::shared_ptr<ScrubPreviewSource>> createScrubPreviewSource(MediaItem item,
                                                                                      MediaSourceInfo source) = 0;
    // An empty result means there is no URL to hand out, which is distinct from a failure raised
    // as an exception.
    virtual QCoro::Task<std::optional<QString>> resolveExternalPlaybackUrl(MediaItem item, int mediaIndex,
                                                                           std::optional<QString> mediaSourceId) = 0;
    // The three report structs order their fields differently, so fill them by name. Designated
    // initializers must also follow the declaration order of the struct in use.
    struct StartedReport
    {
        // An absent duration means it is not known, whereas the position has no such state and
        // starts at 0.
        std::optional<qint64> durationMs;
        QString itemId;
        qint64 positionMs = 0;
        std::optional<QString> playSessionId;
        std::optional<QString> playMethod;
        std::optional<QString> liveStreamId;
        std::optional<QString> mediaSourceId;
        std::optional<int> audioStreamIndex;
        std::optional<int> subtitleStreamIndex;
    };
    virtual QCoro::Task<void> reportPlaybackStarted(StartedReport report) = 0;
    struct ProgressReport
    {
        std::optional<int> audioStreamIndex;
        std::optional<qint64> durationMs;
        // A report counts as playing unless the caller sets this.
        bool paused = false;
        QString itemId;
        std::optional<QString> liveStreamId;
        std::optional<QString> mediaSourceId;
        std::optional<QString> playMethod;
        std::optional<QString> playSessionId;
        qint64 positionMs = 0;
        std::optional<int> subtitleStreamIndex;
    };
    virtual QCoro::Task<void> reportPlaybackProgress(ProgressReport report) = 0;
    // Unlike the other two reports, this one has no play method or stream indexes and carries
    // metadata instead.
    struct StoppedReport
    {
        std::optional<qint64> durationMs;
        QString itemId;
        qint64 positionMs = 0;
        PlaybackReportMetadata metadata;
        std::optional<QString> playSessionId;
        std::optional<QString> liveStreamId;
        std::optional<QString> mediaSourceId;
    };
    virtual QCoro::Task<void> reportPlaybackStopped(StoppedReport report) = 0;
    // An empty optional lets an implementation say that it has no file information without raising
    // an error.
    virtual QCoro::Task<std::optional<MediaFileInfo>> getFileInfo(MediaItem item) = 0;

    // Downloads.
    virtual QCoro::Task<DownloadResolution> resolveDownload(MediaItem item, int mediaIndex,
                                                            std::optional<QString> mediaSourceId) = 0;
    virtual QCoro::Task<QList<DownloadArtworkSpec>> resolveDownloadArtwork(MediaItem item) = 0;
};

} // namespace zorvan
