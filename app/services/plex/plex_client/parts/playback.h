#pragma once

#include "app/media/playback/media_playback_support.h"
#include "app/models/plex/plex_response_models.h"
#include "app/services/plex/plex_playback_mapper.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

class PlexClient;
struct MusicTranscodeRequest;
struct TranscodeStartPathResult;
struct VideoTranscodeRequest;

// The playback side of one Plex server, owned by its client and handed out
// as its playback facet (playback()): playback initialisation (direct play,
// transcode and the fall-back between them), the playback data of an item,
// timeline reports, stream and subtitle selection, the on-line subtitles,
// transcode sessions, file information, chapters and markers, the preview
// index and the URLs of a download. It reads its client's configuration,
// texts, cache and cache-first item reads at each use, so endpoint switches
// and profile updates reach it at once. UI thread only.
class PlexPlayback final : public MediaPlaybackSupport
{
public:
    // The client must outlive this object (it owns it).
    explicit PlexPlayback(PlexClient &client);

    // ---- the playback facet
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
    QCoro::Task<std::optional<QString>> resolveExternalPlaybackUrl(MediaItem item, int mediaIndex,
                                                                   std::optional<QString> mediaSourceId) override;
    QCoro::Task<void> reportPlaybackStarted(StartedReport report) override;
    QCoro::Task<void> reportPlaybackProgress(ProgressReport report) override;
    QCoro::Task<void> reportPlaybackStopped(StoppedReport report) override;
    QCoro::Task<std::optional<MediaFileInfo>> getFileInfo(MediaItem item) override;
    QCoro::Task<DownloadResolution> resolveDownload(MediaItem item, int mediaIndex,
                                                    std::optional<QString> mediaSourceId) override;
    QCoro::Task<QList<DownloadArtworkSpec>> resolveDownloadArtwork(MediaItem item) override;

    // ---- Plex playback beyond the facet
    // The item's playback data: a fresh (300 s) cached copy with stream
    // detail, else the server with the stored copy of any age as fall-back.
    QCoro::Task<PlexVideoPlaybackData> getVideoPlaybackData(QString itemId, int mediaIndex = 0,
                                                            std::optional<QString> preferredVersionSignature = {},
                                                            std::optional<QString> selectedMediaSourceId = {});
    // The playback data of a metadata entry on the current endpoint (none: no entry).
    PlexVideoPlaybackData parseVideoPlaybackDataFromJson(const std::optional<Json> &metadata, int mediaIndex,
                                                         std::optional<QString> preferredVersionSignature,
                                                         std::optional<QString> selectedMediaSourceId) const;
    // The direct-play URL of a sidecar subtitle, none for an embedded one.
    std::optional<QString> buildExternalSubtitleUrl(const MediaSubtitleTrack &track) const;
    // Tells the server which subtitle of the part to burn in, when `track`
    // must be burned; StateError without a part id or when the server refuses.
    QCoro::Task<void> selectSubtitleStreamForBurn(std::optional<qint64> partId,
                                                  std::optional<MediaSubtitleTrack> track);
    // True only for 200; raises from 400 on (after logging). No ids: true, nothing sent.
    QCoro::Task<bool> selectStreams(qint64 partId, std::optional<int> audioStreamID = std::nullopt,
                                    std::optional<int> subtitleStreamID = std::nullopt);
    // The on-line subtitles the server offers; empty on any failure.
    QCoro::Task<QList<PlexSubtitleSearchResult>> searchSubtitles(QString itemId, std::optional<QString> language,
                                                                 std::optional<QString> title);
    struct SubtitleDownload
    {
        QString itemId;
        std::optional<QString> codec;
        bool forced = false;
        bool hearingImpaired = false;
        QString key;
        std::optional<QString> language;
        std::optional<QString> providerTitle;
    };
    QCoro::Task<bool> downloadSubtitle(SubtitleDownload download);
    // The start path of a video (HLS) or music transcode after the server's
    // decision; never fails: any error gives {failed, none}.
    QCoro::Task<TranscodeStartPathResult> buildTranscodeStartPath(VideoTranscodeRequest request);
    QCoro::Task<TranscodeStartPathResult> buildMusicTranscodeStartPath(MusicTranscodeRequest request);
    // Keeps a transcode session alive; failures are only logged.
    QCoro::Task<void> pingTranscodeSession(QString transcodeSessionId);
    struct TimelineUpdate
    {
        QString ratingKey;
        std::optional<qint64> durationMs;
        std::optional<QString> sessionIdentifier;
        QString state; // "playing", "paused", "stopped"
        qint64 timeMs = 0;
        PlaybackReportMetadata report;
    };
    // The timeline report; a playing or paused one that the server answers
    // with a termination code raises PlaybackSessionTerminatedException.
    QCoro::Task<void> updateProgress(TimelineUpdate update);
    // The part's preview index file, at most 200 MiB; none when missing,
    // empty, larger or failed.
    QCoro::Task<std::optional<QByteArray>> downloadBifFile(qint64 partId);

private:
    QCoro::Task<PlaybackInitializationResult> initializePlayback(PlaybackInitializationOptions options);

    PlexClient &m_client;
};

} // namespace zorvan
