/*
 * Decides how an item is played and reports to the server how playback goes.
 * getPlaybackInitialization wraps initializePlayback, which loads the item's playback data and
 * answers with a direct-play result or with a transcode result built on top of one. A transcode
 * that cannot start ends as direct play with a recorded reason. Playback data comes from a fresh,
 * detailed cache entry or from a fetch, and both routes end in the same parser. The three report
 * methods fill a TimelineUpdate and leave the sending, and a possible termination error, to
 * updateProgress.
 */
#include "app/services/plex/plex_client/parts/playback.h"

#include "app/services/plex/plex_client.h"

#include "app/i18n/translations.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/services/plex/plex_playback_support.h"
#include "app/services/plex/plex_transcode_decision.h"
#include "app/services/services_log.h"
#include "app/services/tracks/track_matching.h"
#include "app/utils/enum_names.h"
#include "app/utils/http/plex_url_helper.h"
#include "app/utils/logging/app_logger.h"

// Playback initialisation (direct play, transcode and the fall-back between
// them), the playback data of an item and the timeline reports.
namespace zorvan {

using namespace plex_playback;

namespace {

// The result is both the request path and the cache key in getVideoPlaybackData, so a change here
// also changes which stored entries are found.
QString metadataPathPlexClientPlayback(const QString &itemId)
{
    return QStringLiteral("/library/metadata/") + encodePathSegment(itemId);
}

// An unknown name counts as original, which initializePlayback answers with direct play instead of
// an error.
TranscodeQualityPreset videoPresetOf(const QString &name)
{
    return enumFromName<TranscodeQualityPreset>(name).value_or(TranscodeQualityPreset::original);
}

AudioQualityPreset audioPresetOf(const std::optional<QString> &name)
{
    // A missing name and an unknown one both end as original, so a track is transcoded only for a
    // preset that is known.
    if (!name)
        return AudioQualityPreset::original;
    return enumFromName<AudioQualityPreset>(*name).value_or(AudioQualityPreset::original);
}

// The result that plays the part as stored.
PlaybackInitializationResult directPlayResult(const PlexVideoPlaybackData &data,
                                              const PlaybackInitializationOptions &options,
                                              QList<PlaybackSubtitleSidecar> externalSubtitles,
                                              std::optional<int> activeAudioStreamId)
{
    // Also the base of a transcode result: transcodeResult replaces videoUrl, isTranscoding and
    // playMethod and keeps the rest. A field added here therefore reaches both kinds of result.
    PlaybackInitializationResult result;
    result.availableVersions = data.availableVersions;
    // initializePlayback has already turned away data without a valid URL, before any caller of
    // this function runs.
    result.videoUrl = data.videoUrl.value_or(QString());
    result.mediaInfo = data.mediaInfo;
    result.externalSubtitles = std::move(externalSubtitles);
    result.isOffline = false;
    result.isTranscoding = false;
    result.activeAudioStreamId = activeAudioStreamId;
    result.playSessionId = options.sessionIdentifier;
    result.playMethod = QStringLiteral("DirectPlay");
    // Taken from the parsed data and not from options.selectedMediaIndex, because the parser may
    // fall back to another version than the one asked for.
    result.selectedMediaIndex = data.mediaIndex;
    return result;
}

} // namespace

PlexPlayback::PlexPlayback(PlexClient &client) : m_client(client) {}

// ---- playback initialisation ------------------------------------------------

QCoro::Task<PlaybackInitializationResult> PlexPlayback::getPlaybackInitialization(PlaybackInitializationOptions options)
{
    try {
        // The task is awaited inside the try, so an exception raised after a suspension still
        // reaches the handlers below.
        co_return co_await initializePlayback(std::move(options));
    } catch (const PlaybackException &) {
        // A PlaybackException already carries its reason, for example noPlayableSource, and must
        // not be classified a second time.
        throw;
    } catch (...) {
        throw classifyPlaybackFailure(m_client.texts(), std::current_exception());
    }
}

// Works in stages: load the data, look up the preserved audio track, then branch on the kind. A
// track goes through the audio preset and the music transcode, any other kind through the video
// preset. The original preset returns before a transcode decision is requested. The local lambdas
// capture by reference, so they may be used only while this coroutine is alive.
QCoro::Task<PlaybackInitializationResult> PlexPlayback::initializePlayback(PlaybackInitializationOptions options)
{
    const QString itemId = options.item.id();
    const MediaKind kind = options.item.kind();
    const PlexVideoPlaybackData data = co_await getVideoPlaybackData(
            itemId, options.selectedMediaIndex, options.preferredVersionSignature, options.selectedMediaSourceId);
    if (!data.hasValidVideoUrl())
        throw PlaybackException(m_client.texts().messages()->fileInfoNotAvailable(),
                                PlaybackFailureReason::noPlayableSource);

    // An explicit stream id wins: the preserved track is looked up only when selectedAudioStreamId
    // is unset.
    const bool looksForPreserved = !options.selectedAudioStreamId && options.preservedAudioTrack;
    std::optional<int> preservedAudioId;
    // Without media info or without a match preservedAudioId stays empty. Playback still goes on;
    // the result then simply names no active audio stream.
    if (looksForPreserved && data.mediaInfo) {
        if (const auto match = findSourceAudioTrackForIntent(playerAudioTrackOf(*options.preservedAudioTrack),
                                                             data.mediaInfo->audioTracks))
            preservedAudioId = match->id;
    }

    const QString baseUrl = m_client.config().baseUrl;
    const QString token = m_client.config().token;
    // Built on demand, since only direct play and the fall-back need this list. A video transcode
    // takes its sidecars from transcodeSidecarSubtitles and a music transcode has none.
    const auto externalSidecars = [&] { return externalSubtitles(m_client.texts(), data.mediaInfo, baseUrl, token); };
    const auto fallback = [&](TranscodeDecisionOutcome outcome, std::optional<int> activeAudio) {
        // Any outcome but directPlayOnly is recorded as decisionFailed. That includes transcodeOk,
        // which gets here when the start path is missing or when the chosen subtitle cannot be
        // burned in.
        const TranscodeFallbackReason reason = outcome == TranscodeDecisionOutcome::directPlayOnly
                ? TranscodeFallbackReason::directPlayOnly
                : TranscodeFallbackReason::decisionFailed;
        appLogger(lcServers())
                .warning(QStringLiteral("Transcode decision fell back to direct play: ") + enumName(reason));
        PlaybackInitializationResult result = directPlayResult(data, options, externalSidecars(), activeAudio);
        result.transcodeFallbackReason = reason;
        return result;
    };
    const auto transcodeResult = [&](const QString &startPath, QList<PlaybackSubtitleSidecar> sidecars,
                                     std::optional<int> activeAudio) {
        PlaybackInitializationResult result = directPlayResult(data, options, std::move(sidecars), activeAudio);
        // The configuration is read here, after the decision was awaited, so the stream URL uses
        // the endpoint and token current at that moment.
        result.videoUrl = withPlexToken(m_client.config().baseUrl + startPath, m_client.config().token);
        result.isTranscoding = true;
        result.playMethod = QStringLiteral("Transcode");
        return result;
    };

    if (kind == MediaKind::track) {
        const AudioQualityPreset preset = audioPresetOf(options.audioQualityPreset);
        if (preset == AudioQualityPreset::original)
            co_return directPlayResult(data, options, externalSidecars(), preservedAudioId);
        const MusicTranscodeRequest request{.mediaIndex = data.mediaIndex,
                                            .partIndex = data.partIndex,
                                            .preset = preset,
                                            .itemId = itemId,
                                            .sessionIdentifier = options.sessionIdentifier,
                                            .transcodeSessionId = options.transcodeSessionId};
        const TranscodeStartPathResult started = co_await buildMusicTranscodeStartPath(request);
        // Both conditions count: an ok outcome without a start path leaves nothing to play and
        // goes to the fall-back.
        if (started.outcome == TranscodeDecisionOutcome::transcodeOk && started.startPath)
            co_return transcodeResult(*started.startPath, {}, std::nullopt);
        co_return fallback(started.outcome, std::nullopt);
    }

    const TranscodeQualityPreset preset = videoPresetOf(options.qualityPreset);
    if (preset == TranscodeQualityPreset::original)
        co_return directPlayResult(data, options, externalSidecars(), preservedAudioId);

    // When a preserved track was looked for, the lookup decides even if it found nothing: no id is
    // sent then, and resolveAudioStreamId is not consulted.
    const std::optional<int> audioStreamId =
            looksForPreserved ? preservedAudioId : resolveAudioStreamId(options.selectedAudioStreamId, data.mediaInfo);
    const std::optional<MediaSubtitleTrack> subtitle =
            resolveTranscodeSubtitleTrack(data.mediaInfo, subtitlePreferenceFromText(options.subtitlePreference));
    // The indexes come from the loaded data, so the transcode addresses the same version and part
    // that the fall-back would play directly.
    const VideoTranscodeRequest request{
            .audioStreamId = audioStreamId,
            .mediaIndex = data.mediaIndex,
            .partId = data.mediaInfo ? data.mediaInfo->partId : std::nullopt,
            .partIndex = data.partIndex,
            .preset = preset,
            .itemId = itemId,
            .subtitleTrack = subtitle,
            .sessionIdentifier = options.sessionIdentifier,
            .transcodeSessionId = options.transcodeSessionId,
    };
    // The decision is awaited before the subtitle check so that the check can pass on the real
    // outcome: directPlayOnly keeps that reason, while transcodeOk is recorded as decisionFailed.
    // A subtitle with a non-empty key is not stopped by the check.
    const TranscodeStartPathResult started = co_await buildTranscodeStartPath(request);
    // An embedded subtitle the server cannot burn in cannot be shown in a
    // transcode: play the file as stored, whatever the server answered.
    if (subtitle && !(subtitle->key && !subtitle->key->isEmpty()) && !selectedInternalSubtitleForHls(subtitle))
        co_return fallback(started.outcome, preservedAudioId);
    // The active audio id reported here is the one that went into the request, so the result and
    // the transcode agree on the stream.
    if (started.outcome == TranscodeDecisionOutcome::transcodeOk && started.startPath)
        co_return transcodeResult(*started.startPath,
                                  transcodeSidecarSubtitles(m_client.texts(), data.mediaInfo, baseUrl, token),
                                  audioStreamId);
    co_return fallback(started.outcome, preservedAudioId);
}

// ---- playback data ----------------------------------------------------------

QCoro::Task<PlexVideoPlaybackData> PlexPlayback::getVideoPlaybackData(QString itemId, int mediaIndex,
                                                                      std::optional<QString> preferredVersionSignature,
                                                                      std::optional<QString> selectedMediaSourceId)
{
    const QString path = metadataPathPlexClientPlayback(itemId);
    // Read once and used for both the fresh lookup and the fetch, so the two work on the same
    // profile's entries even if the profile changes during the first await.
    const QString scope = m_client.profileScope();
    if (const std::optional<Json> fresh = co_await m_client.plexCache().getIfFresh(scope, path)) {
        try {
            const std::optional<Json> metadata = validatedPlaybackMetadataJson(*fresh);
            // Freshness alone is not enough. fetchPlaybackExtras uses the same cache path, and its
            // request does not ask for streams, so an entry can be recent and still lack the
            // detail needed to choose a stream. Such an entry is passed over and the fetch below
            // runs.
            if (metadata && metadataHasStreamDetail(*metadata))
                co_return parseVideoPlaybackDataFromJson(metadata, mediaIndex, preferredVersionSignature,
                                                         selectedMediaSourceId);
        } catch (const FormatException &) {
            // Only a FormatException is absorbed: a malformed entry is logged and then treated
            // like a missing one. Other exceptions leave the method.
            appLogger(lcServers())
                    .debug(QStringLiteral("Cached playback metadata unusable for ") + itemId,
                           errorText(std::current_exception()));
        }
    }

    CachedFetch<std::optional<Json>, MediaServerResponse> fetch;
    fetch.path = path;
    fetch.networkCall = [this, path]() {
        PlexGetOptions get;
        // Chapters and markers are requested along with the streams, although the selection here
        // is about versions and parts. The extras methods read the same cache path and depend on
        // them.
        get.queryParameters = {{QStringLiteral("includeMarkers"), 1},
                               {QStringLiteral("includeChapters"), 1},
                               {QStringLiteral("checkFiles"), 1},
                               {QStringLiteral("includeStreams"), 1}};
        return m_client.requests().getWithFailover(path, std::move(get));
    };
    // Cached and fetched answers pass the same validation, so the parser gets one shape whichever
    // route supplied the data.
    fetch.cacheParser = [](const Json &cached) { return validatedPlaybackMetadataJson(cached); };
    fetch.responseParser = [](const MediaServerResponse &response) {
        return validatedPlaybackMetadataJson(response.data.json());
    };
    const std::optional<Json> metadata =
            co_await cache_backed::fetchWithCacheFallback(m_client.plexCache(), scope, std::move(fetch));
    co_return parseVideoPlaybackDataFromJson(metadata, mediaIndex, preferredVersionSignature, selectedMediaSourceId);
}

PlexVideoPlaybackData PlexPlayback::parseVideoPlaybackDataFromJson(const std::optional<Json> &metadata, int mediaIndex,
                                                                   std::optional<QString> preferredVersionSignature,
                                                                   std::optional<QString> selectedMediaSourceId) const
{
    // Base URL and token are added at parse time and not taken from the metadata, so an entry
    // cached under an earlier endpoint still gives URLs for the current one.
    const PlexPlaybackSelection selection{
            .serverBaseUrl = m_client.config().baseUrl,
            .requestedMediaIndex = mediaIndex,
            .preferredVersionSignature = std::move(preferredVersionSignature),
            .selectedMediaSourceId = std::move(selectedMediaSourceId),
            .accessToken = m_client.config().token,
            .onVersionFallback =
                    [](int requested, int chosen) {
                        // Runs when the parser cannot use the requested version. If 2 was asked
                        // for and 0 was chosen, the warning names 2 first and 0 second.
                        appLogger(lcServers())
                                .warning(QStringLiteral("Version %1 inaccessible/missing — falling back to version %2")
                                                 .arg(requested)
                                                 .arg(chosen));
                    },
    };
    // A missing entry is passed on as an empty Json and not rejected here. Callers that need a
    // stream have to test hasValidVideoUrl() on the result, as initializePlayback and
    // resolveExternalPlaybackUrl do.
    return parsePlexVideoPlaybackDataFromJson(metadata ? *metadata : Json(), selection);
}

// The unnamed last parameter is ignored: the version is picked by mediaIndex alone. Data without a
// valid URL gives none, while an exception from loading the data reaches the caller.
QCoro::Task<std::optional<QString>> PlexPlayback::resolveExternalPlaybackUrl(MediaItem item, int mediaIndex,
                                                                             std::optional<QString>)
{
    const PlexVideoPlaybackData data = co_await getVideoPlaybackData(item.id(), mediaIndex);
    if (!data.hasValidVideoUrl())
        co_return std::nullopt;
    co_return std::move(data.videoUrl);
}

// ---- progress ---------------------------------------------------------------

QCoro::Task<void> PlexPlayback::reportPlaybackStarted(StartedReport report)
{
    TimelineUpdate update{.ratingKey = report.itemId,
                          .durationMs = report.durationMs,
                          .sessionIdentifier = report.playSessionId,
                          .state = QStringLiteral("playing"),
                          .timeMs = report.positionMs};
    co_await updateProgress(std::move(update));
}

QCoro::Task<void> PlexPlayback::reportPlaybackProgress(ProgressReport report)
{
    // An unpaused progress report has the same fields and state as a started one; only the
    // position and duration move on.
    TimelineUpdate update{.ratingKey = report.itemId,
                          .durationMs = report.durationMs,
                          .sessionIdentifier = report.playSessionId,
                          .state = report.paused ? QStringLiteral("paused") : QStringLiteral("playing"),
                          .timeMs = report.positionMs};
    co_await updateProgress(std::move(update));
}

QCoro::Task<void> PlexPlayback::reportPlaybackStopped(StoppedReport report)
{
    // Only this report hands over metadata. The started and progress reports leave the field at
    // its default.
    TimelineUpdate update{.ratingKey = report.itemId,
                          .durationMs = report.durationMs,
                          .sessionIdentifier = report.playSessionId,
                          .state = QStringLiteral("stopped"),
                          .timeMs = report.positionMs,
                          .report = report.metadata};
    co_await updateProgress(std::move(update));
}

QCoro::Task<void> PlexPlayback::updateProgress(TimelineUpdate update)
{
    MediaServerRequestOptions options;
    options.queryParameters =
            timelineQuery(update.ratingKey, update.timeMs, update.state, update.durationMs, update.report);
    // An empty session id is treated like a missing one, so the header is never sent without a
    // value.
    if (update.sessionIdentifier && !update.sessionIdentifier->isEmpty())
        options.headers.insert(QStringLiteral("X-Plex-Session-Identifier"), *update.sessionIdentifier);
    const MediaServerResponse response =
            co_await m_client.requests().http().post(QStringLiteral("/:/timeline"), std::move(options));
    // Comes before the state check, so an HTTP error is raised for a stopped report too.
    throwIfHttpError(response);
    // A stopped session has nothing left to terminate, so its answer is not searched for a
    // termination code.
    if (update.state == u"stopped")
        co_return;
    const JsonValue container = response.data.json().member("MediaContainer");
    // An answer without a container object, or with one that holds no code, is an ordinary
    // success.
    if (!container.isObject())
        co_return;
    const std::optional<qint64> code = json_view::flexibleInt(container.member("terminationCode"));
    if (!code)
        co_return;
    // The text is optional even when a code is present. Only the log line replaces a missing one
    // with "null"; the exception carries the empty optional.
    const std::optional<QString> reason = json_view::textOf(container.member("terminationText"));
    appLogger(lcServers())
            .warning(QStringLiteral("Plex terminated playback session for %1 (code %2): %3")
                             .arg(update.ratingKey)
                             .arg(*code)
                             .arg(reason.value_or(QStringLiteral("null"))));
    throw PlaybackSessionTerminatedException(int(*code), reason);
}

} // namespace zorvan
