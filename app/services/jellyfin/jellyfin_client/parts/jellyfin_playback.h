#pragma once

#include "app/media/playback/media_playback_support.h"
#include "app/media/playback/playback_markers.h"
#include "app/services/jellyfin/jellyfin_playback_bundle.h"
#include "app/services/jellyfin/jellyfin_playback_urls.h"
#include "app/utils/json/decoded_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class JellyfinRequests;

// The playback side of a Jellyfin or Emby client: the PlaybackInfo
// negotiation and the stream URLs, the extras along the timeline and the
// scrub previews, the reports back to the server, the file information and
// what a download or an outside player fetches. It holds no state of its own
// and reaches the server through the client's request plumbing, which must
// outlive it. UI thread only.
class JellyfinPlayback final : public MediaPlaybackSupport
{
public:
    explicit JellyfinPlayback(JellyfinRequests &requests);

    // ---- playback (parts/jellyfin_playback.cpp)
    QCoro::Task<PlaybackInitializationResult> getPlaybackInitialization(PlaybackInitializationOptions options) override;
    QCoro::Task<PlaybackExtras> fetchPlaybackExtras(QString itemId, std::optional<QString> introPattern = std::nullopt,
                                                    std::optional<QString> creditsPattern = std::nullopt,
                                                    bool forceChapterFallback = false,
                                                    bool forceRefresh = false) override;
    QCoro::Task<std::optional<PlaybackExtras>>
    fetchPlaybackExtrasFromCacheOnly(QString itemId, std::optional<QString> creditsPattern, bool forceChapterFallback,
                                     std::optional<QString> introPattern) override;
    QCoro::Task<std::shared_ptr<ScrubPreviewSource>> createScrubPreviewSource(MediaItem item,
                                                                              MediaSourceInfo source) override;
    QCoro::Task<void> reportPlaybackStarted(StartedReport report) override;
    QCoro::Task<void> reportPlaybackProgress(ProgressReport report) override;
    QCoro::Task<void> reportPlaybackStopped(StoppedReport report) override;
    // The URL of one trickplay tile sheet, with the token.
    QString buildTrickplayTileUrl(const QString &itemId, int tileWidth, int tileIndex,
                                  const std::optional<QString> &mediaSourceId) const;
    // The whole preview index file at `path`; none when missing, failed or too large.
    QCoro::Task<std::optional<QByteArray>> downloadScrubIndex(QString path);
    // One PlaybackInfo negotiation; a body without a "MediaSources" list is
    // a MediaServerHttpException "Malformed Jellyfin PlaybackInfo response".
    QCoro::Task<JsonValue> getPlaybackInfo(QString itemId, JellyfinPlaybackInfoOptions options);

    // ---- file information (parts/file_info.cpp)
    QCoro::Task<std::optional<MediaFileInfo>> getFileInfo(MediaItem item) override;

    // ---- downloads and outside players (parts/images_downloads.cpp)
    QCoro::Task<std::optional<QString>> resolveExternalPlaybackUrl(MediaItem item, int mediaIndex,
                                                                   std::optional<QString> mediaSourceId) override;
    QCoro::Task<DownloadResolution> resolveDownload(MediaItem item, int mediaIndex,
                                                    std::optional<QString> mediaSourceId) override;
    QCoro::Task<QList<DownloadArtworkSpec>> resolveDownloadArtwork(MediaItem item) override;

private:
    // The source of an item chosen for playback, a download or an outside player.
    QCoro::Task<std::optional<JellyfinPlaybackBundle>> fetchPlaybackBundle(QString itemId,
                                                                           std::optional<QString> requestedSourceId,
                                                                           int selectedIndex,
                                                                           std::optional<QString> preferredSignature);
    QString buildDirectStreamUrl(const QString &itemId, const std::optional<QString> &container,
                                 const std::optional<QString> &mediaSourceId) const;
    QString buildAudioDirectStreamUrl(const QString &itemId, const std::optional<QString> &container,
                                      const std::optional<QString> &mediaSourceId) const;
    QList<PlaybackSubtitleSidecar> buildExternalSubtitles(const QString &itemId, const std::optional<QString> &sourceId,
                                                          const MediaSourceInfo &info, std::optional<int> burnedIndex,
                                                          bool transcoding) const;
    QCoro::Task<void> _postPlayingState(QString path, JellyfinPlayingState state);
    QCoro::Task<QList<MediaMarker>> _fetchMediaSegmentMarkers(QString itemId);

    JellyfinRequests &m_requests;
};

} // namespace zorvan
