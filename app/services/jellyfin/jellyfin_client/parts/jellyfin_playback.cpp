/*
 * Turns an item and the user's choices into a playable URL, then supplies the timeline data,
 * previews and progress reports around it. Initialization first picks a source from the cached
 * item record, maps the audio and subtitle choices onto that source's streams, and only then asks
 * the server to negotiate. The answer may replace source, container and streams, so selection
 * marks and subtitle sidecars are built last. When negotiation yields nothing usable, playback
 * continues on the static stream URL. The session id found here is what callers hand back in their
 * start, progress and stop reports. Markers and previews are extras: their expected failures are
 * logged and leave an empty result.
 */
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_playback.h"

#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_requests.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/items/codec_utils.h"
#include "app/media/items/track_label_builder.h"
#include "app/services/jellyfin/jellyfin_api_cache.h"
#include "app/services/jellyfin/jellyfin_media_info_mapper.h"
#include "app/services/jellyfin/jellyfin_playback_bundle.h"
#include "app/services/jellyfin/jellyfin_playback_urls.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/scrub_frames.h"
#include "app/services/plex/plex_playback_support.h"
#include "app/services/servers/api_cache.h"
#include "app/services/servers/media_server_cache_mixin.h"
#include "app/services/services_log.h"
#include "app/services/tracks/subtitle_preference.h"
#include "app/services/tracks/track_matching.h"
#include "app/services/tracks/transcode_quality_preset.h"
#include "app/utils/enum_names.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>
#include <QUrlQuery>

namespace zorvan {

namespace {

// An index file of previews: the whole file or nothing.
constexpr qint64 kScrubIndexTimeoutMs = 30'000;
// That is 209,715,200 bytes. A file above the cap ends as no previews at all, not as a shortened
// index.
constexpr qint64 kMaxScrubIndexBytes = 200LL * 1024 * 1024;

// Escapes text for use as one path segment, so an id such as "a/b" becomes "a%2Fb" and cannot add
// a level to the path.
QString encoded(const QString &text)
{
    return QString::fromLatin1(encodeUriComponent(text));
}

// The number that identifies a stream throughout this code: the index when the track has one,
// otherwise its id. Compare streams through this function and not through either field, or tracks
// without an index stop matching.
int streamIndexOf(const MediaSubtitleTrack &track)
{
    return track.index.value_or(track.id);
}
int streamIndexOf(const MediaAudioTrack &track)
{
    return track.index.value_or(track.id);
}

// The carried audio choice as the player's track, for the matching rules.
AudioTrack playerAudioTrack(const MediaAudioTrack &track)
{
    // The id gets a "source:" prefix, so stream 2 becomes "source:2". Title and language each fall
    // back to a second field when the preferred one is not set.
    AudioTrack player;
    player.id = QStringLiteral("source:") + QString::number(streamIndexOf(track));
    player.title = track.title ? track.title : track.displayTitle;
    player.language = track.languageCode ? track.languageCode : track.language;
    player.codec = track.codec;
    // An unknown channel count leaves the player track's own default in place.
    if (track.channels)
        player.channels = *track.channels;
    player.isDefault = track.selected.value_or(false);
    return player;
}

// Passes the id through only if the source has an audio track with that number. With tracks 1 and
// 2, an id of 2 is returned and an id of 5 gives none.
std::optional<int> validAudioStreamId(std::optional<int> id, const MediaSourceInfo &info)
{
    if (!id)
        return std::nullopt;
    for (const MediaAudioTrack &track : info.audioTracks) {
        if (streamIndexOf(track) == *id)
            return id;
    }
    return std::nullopt;
}

// Tries three answers in order: the requested id if the source has it, the source's declared
// default, then the first track flagged as selected. The declared default is returned without a
// check against the track list; withSelectedAudioStream makes that check before using it.
std::optional<int> audioStreamIdOrDefault(std::optional<int> id, const MediaSourceInfo &info)
{
    if (const std::optional<int> valid = validAudioStreamId(id, info))
        return valid;
    if (info.defaultAudioStreamIndex)
        return info.defaultAudioStreamIndex;
    for (const MediaAudioTrack &track : info.audioTracks) {
        if (track.selected.value_or(false))
            return streamIndexOf(track);
    }
    return std::nullopt;
}

// Moves the selected flag to one track and clears it on the others: for tracks 1 and 2 and id 2,
// the flags become false and true. With no id, or one the source does not have, the info comes
// back unchanged, so its existing selection survives.
MediaSourceInfo withSelectedAudioStream(const MediaSourceInfo &info, std::optional<int> id)
{
    if (!id || !validAudioStreamId(id, info))
        return info;
    // Works on a copy of the list, as the info passed in is const and still belongs to the caller.
    QList<MediaAudioTrack> tracks = info.audioTracks;
    for (MediaAudioTrack &track : tracks)
        track.selected = streamIndexOf(track) == *id;
    return info.copyWith(tracks);
}

// Finds the stream of this source that fits a wish carried over from elsewhere, and gives its
// number. No intent and no match both give none.
std::optional<int> matchedIndex(const std::optional<SubtitleIntent> &intent, const MediaSourceInfo &info)
{
    if (!intent)
        return std::nullopt;
    const std::optional<MediaSubtitleTrack> match = findSourceTrackForIntent(*intent, info.subtitleTracks);
    return match ? std::optional<int>(streamIndexOf(*match)) : std::nullopt;
}

// Maps the preference to three kinds of answer: -1 for subtitles switched off, a stream number for
// a match, and none when there is no preference or nothing fits. Callers must keep -1 and none
// apart, since none lets the source's default subtitle apply.
std::optional<int> validSubtitleStreamId(const std::optional<SubtitlePreference> &preference,
                                         const MediaSourceInfo &info)
{
    if (!preference)
        return std::nullopt;
    if (preference->isOff())
        return -1;
    if (const SubtitleIntent *intent = preference->intentValue())
        return matchedIndex(*intent, info);
    // Neither off nor an intent leaves a concrete track, which is why the pointer is dereferenced
    // without a test.
    const SubtitleTrack &track = *preference->trackValue();
    const std::optional<SubtitleIntent> intent = SubtitleIntent::fromTrack(track);
    // A stream number from the carried track may mean another stream in this source, so it decides
    // only when the track gives no language to match by.
    if (const std::optional<int> n = sourceStreamIdOf(track.id)) {
        for (const MediaSubtitleTrack &candidate : info.subtitleTracks) {
            if (streamIndexOf(candidate) != *n)
                continue;
            // Example: a carried track numbered 3 without a language selects stream 3 if the
            // source has one. If it carries a language, the matching rules choose, and the result
            // may be another stream than 3.
            if (!intent || intent->language.value_or(QString()).isEmpty())
                return n;
            return matchedIndex(intent, info);
        }
    }
    return matchedIndex(intent, info);
}

// An embedded stream that is not loaded as a sidecar is never presented as one.
MediaSourceInfo withSidecarBackedSubtitleIdentity(const MediaSourceInfo &info,
                                                  const QList<PlaybackSubtitleSidecar> &sidecars)
{
    if (info.subtitleTracks.isEmpty())
        return info;
    // Collects the stream numbers that really became sidecars. Sidecars without a number cannot be
    // tied to a track and are left out.
    QSet<int> sidecarIndexes;
    for (const PlaybackSubtitleSidecar &sidecar : sidecars) {
        if (sidecar.streamId)
            sidecarIndexes.insert(*sidecar.streamId);
    }
    QList<MediaSubtitleTrack> tracks;
    for (const MediaSubtitleTrack &track : info.subtitleTracks) {
        // A track counts as separately deliverable if it has a non-empty key or the delivery flag.
        // Only embedded tracks that are deliverable but have no sidecar are rebuilt; the rest are
        // copied as they are, and the order of the list is kept.
        const bool hasDelivery = (track.key && !track.key->isEmpty()) || track.usesExternalDelivery;
        if (!track.external && !sidecarIndexes.contains(streamIndexOf(track)) && hasDelivery)
            tracks.append(track.rebuilt(std::nullopt, true));
        else
            tracks.append(track);
    }
    return info.copyWith(std::nullopt, tracks);
}

// The "PlaySessionId" query parameter of a URL, none when missing or empty.
std::optional<QString> queryValue(const QString &url, const QString &key)
{
    // Only the query part is parsed, so this also works on a server-relative URL such as
    // "/videos/1/master.m3u8?PlaySessionId=abc", which gives "abc" for that key. Percent escapes
    // in the value are decoded.
    const QUrlQuery query(QUrl(url).query());
    const QString value = query.queryItemValue(key, QUrl::FullyDecoded);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

JellyfinPlayback::JellyfinPlayback(JellyfinRequests &requests) : m_requests(requests) {}

QString JellyfinPlayback::buildDirectStreamUrl(const QString &itemId, const std::optional<QString> &container,
                                               const std::optional<QString> &mediaSourceId) const
{
    // The connection is read on each call, so the URL carries the token and base address in force
    // at that moment.
    const JellyfinConnection connection = m_requests.connection();
    return buildJellyfinDirectStreamUrl(connection.accessToken, connection.baseUrl, container, connection.deviceId,
                                        itemId, mediaSourceId);
}

QString JellyfinPlayback::buildAudioDirectStreamUrl(const QString &itemId, const std::optional<QString> &container,
                                                    const std::optional<QString> &mediaSourceId) const
{
    const JellyfinConnection connection = m_requests.connection();
    // Differs from the video variant only in the final "Audio" argument.
    return buildJellyfinDirectStreamUrl(connection.accessToken, connection.baseUrl, container, connection.deviceId,
                                        itemId, mediaSourceId, QStringLiteral("Audio"));
}

QString JellyfinPlayback::buildTrickplayTileUrl(const QString &itemId, int tileWidth, int tileIndex,
                                                const std::optional<QString> &mediaSourceId) const
{
    const JellyfinConnection connection = m_requests.connection();
    return buildJellyfinTrickplayTileUrl(connection.baseUrl, connection.deviceId, itemId, tileWidth, tileIndex,
                                         mediaSourceId);
}

// Posts the options as both query and body, each built for the current user. The parameters are
// taken by value because a coroutine can outlive the caller's variables.
QCoro::Task<JsonValue> JellyfinPlayback::getPlaybackInfo(QString itemId, JellyfinPlaybackInfoOptions options)
{
    const QString path = QStringLiteral("/Items/") + encoded(itemId) + QStringLiteral("/PlaybackInfo");
    const QString userId = m_requests.connection().userId;
    QueryParameters query = jellyfinPlaybackInfoQuery(userId, options);
    RequestBody body = jellyfinPlaybackInfoBody(userId, options);
    const MediaServerResponse response = co_await m_requests._post(path, std::move(query), std::move(body));
    const JsonValue data = response.data.json();
    // Only the shape is checked: an empty "MediaSources" list passes, and the caller then has to
    // cope with finding no source in it.
    if (!data.isObject() || !data.member("MediaSources").isList())
        throw MediaServerHttpException(MediaServerHttpErrorType::unknown,
                                       QStringLiteral("Malformed Jellyfin PlaybackInfo response"), response.statusCode);
    co_return data;
}

// Loads the item, from the cache if possible, and picks a source from its raw server record. An
// item without that record gives none, the same as an unknown item, because the sources are read
// from the raw data.
QCoro::Task<std::optional<JellyfinPlaybackBundle>>
JellyfinPlayback::fetchPlaybackBundle(QString itemId, std::optional<QString> requestedSourceId, int selectedIndex,
                                      std::optional<QString> preferredSignature)
{
    const std::optional<MediaItem> item = co_await m_requests.fetchItemFreshCacheFirst(itemId);
    if (!item || !item->raw())
        co_return std::nullopt;
    co_return jellyfinPlaybackBundleFromRaw(item->raw()->get(), requestedSourceId, selectedIndex, preferredSignature);
}

// Lists the subtitles the player has to load beside the stream. In a transcode these are the text
// tracks, embedded ones included; on direct play they are the external tracks of either kind.
// Tracks without a usable URL are dropped.
QList<PlaybackSubtitleSidecar> JellyfinPlayback::buildExternalSubtitles(const QString &itemId,
                                                                        const std::optional<QString> &sourceId,
                                                                        const MediaSourceInfo &info,
                                                                        std::optional<int> burnedIndex,
                                                                        bool transcoding) const
{
    QList<PlaybackSubtitleSidecar> sidecars;
    for (const MediaSubtitleTrack &track : info.subtitleTracks) {
        const int index = streamIndexOf(track);
        // A burned-in subtitle is already part of the picture, and offering it again would show it
        // twice.
        if (burnedIndex && index == *burnedIndex)
            continue;
        if (transcoding ? !CodecUtils::isTextSubtitleCodec(track.codec) : !track.external)
            continue;
        // An empty key is treated like a missing one and replaced by a path built from item,
        // source, stream number and codec. That path may be none too.
        std::optional<QString> path = track.key;
        if (!path || path->isEmpty())
            path = jellyfinSubtitleFallbackPath(itemId, sourceId, index, track.codec);
        if (!path)
            continue;
        PlaybackSubtitleSidecar sidecar;
        sidecar.streamId = index;
        sidecar.url = m_requests._withApiKey(*path);
        if (sidecar.url.isEmpty())
            continue; // not a URL on the network
        // The display title is preferred to the plain title. If cleaning leaves nothing, the
        // language serves as the title.
        sidecar.title = cleanSubtitleTitle(track.displayTitle ? track.displayTitle : track.title, track.codec);
        if (!sidecar.title)
            sidecar.title = cleanTrackMetadataValue(track.language);
        sidecar.language = cleanTrackMetadataValue(track.languageCode);
        sidecar.codec = track.codec;
        sidecar.isDefault = track.selected.value_or(false);
        sidecar.forced = track.forced;
        sidecar.external = track.external;
        sidecars.append(sidecar);
    }
    return sidecars;
}

// Runs in a fixed order: choose the source, resolve the streams, negotiate, take over the server's
// answer, then build sidecars and URL. It raises when the item offers no source, or when
// negotiation fails in a way the static stream cannot stand in for.
QCoro::Task<PlaybackInitializationResult>
JellyfinPlayback::getPlaybackInitialization(PlaybackInitializationOptions options)
{
    const QString itemId = options.item.id();
    const bool isTrack = options.item.kind() == MediaKind::track;

    const std::optional<JellyfinPlaybackBundle> bundle = co_await fetchPlaybackBundle(
            itemId, options.selectedMediaSourceId, options.selectedMediaIndex, options.preferredVersionSignature);
    if (!bundle)
        throw PlaybackException(m_requests._texts().messages()->playbackNoMediaSources(),
                                PlaybackFailureReason::noPlayableSource);

    // These details come from the item record and serve to resolve the user's choices before the
    // request. A negotiated source can replace all three below.
    MediaSourceInfo info = jellyfinMediaSourceToMediaSourceInfo(bundle->source, bundle->chapters, bundle->trickplay);
    std::optional<QString> sourceId = bundle->sourceId;
    std::optional<QString> container = bundle->container;

    // A missing or unknown preset name counts as original quality, for audio and video alike.
    const AudioQualityPreset audioPreset = options.audioQualityPreset
            ? enumFromName<AudioQualityPreset>(*options.audioQualityPreset).value_or(AudioQualityPreset::original)
            : AudioQualityPreset::original;
    const TranscodeQualityPreset quality =
            enumFromName<TranscodeQualityPreset>(options.qualityPreset).value_or(TranscodeQualityPreset::original);
    // Music looks only at the audio preset and video only at the video preset. Passthrough means
    // that no bitrate limit, start time or burned subtitle is requested.
    const bool passthrough =
            isTrack ? audioPreset == AudioQualityPreset::original : quality == TranscodeQualityPreset::original;

    // An explicit stream id excludes the preserved track: if this source lacks that id, audio
    // stays none and the preserved track is not tried.
    std::optional<int> audio;
    if (options.selectedAudioStreamId) {
        audio = validAudioStreamId(options.selectedAudioStreamId, info);
    } else if (options.preservedAudioTrack) {
        const std::optional<MediaAudioTrack> match =
                findSourceAudioTrackForIntent(playerAudioTrack(*options.preservedAudioTrack), info.audioTracks);
        if (match)
            audio = streamIndexOf(*match);
    }

    // From here on the value is -1 for off, a stream number, or none for no choice. An empty
    // optional does not equal -1, so "off" is true only for a deliberate switch-off.
    const std::optional<int> subtitle =
            validSubtitleStreamId(plex_playback::subtitlePreferenceFromText(options.subtitlePreference), info);
    const bool off = subtitle == -1;
    // The subtitle that will actually show: nothing when off, otherwise the choice, otherwise the
    // source's default.
    const std::optional<int> effective = off ? std::nullopt : (subtitle ? subtitle : info.defaultSubtitleStreamIndex);
    bool externalTextChosen = false;
    // An external text subtitle can be loaded as a sidecar even during a transcode, so it turns
    // burning off below.
    if (effective) {
        for (const MediaSubtitleTrack &track : info.subtitleTracks) {
            if (streamIndexOf(track) == *effective && track.external && CodecUtils::isTextSubtitleCodec(track.codec))
                externalTextChosen = true;
        }
    }

    // Presets are in kilobits and the request wants bits per second: a video preset without a
    // limit of its own gives 100000 * 1000 = 100,000,000.
    std::optional<qint64> maxBitrate;
    if (!passthrough) {
        if (isTrack)
            maxBitrate = qint64(musicBitrate(audioPreset).value_or(0)) * 1000;
        else
            maxBitrate = qint64(transcodeQualityPresetInfo(quality).maxVideoBitrate.value_or(100000)) * 1000;
    }
    // Ticks are units of 100 nanoseconds, 10,000 to the millisecond, so a resume point of 90,000
    // ms becomes 900,000,000. An offset below 1 ms counts as none.
    std::optional<qint64> startTimeTicks;
    if (!passthrough && options.item.viewOffsetMs() && *options.item.viewOffsetMs() >= 1)
        startTimeTicks = *options.item.viewOffsetMs() * 10000;
    const bool burnSubtitles = !passthrough && !externalTextChosen;

    JellyfinPlaybackInfoOptions request;
    request.maxStreamingBitrate = maxBitrate;
    request.mediaSourceId = sourceId;
    request.startTimeTicks = startTimeTicks;
    request.audioStreamIndex = audio;
    // Sends the raw choice, -1 included, and not the effective one, so the server can tell "off"
    // from "no preference".
    request.subtitleStreamIndex = subtitle;
    request.audioProfile = isTrack;
    request.burnSubtitles = burnSubtitles;

    // Selection sits inside the same try as the request, so an error in either reaches the one
    // fallback decision below.
    std::optional<JsonValue> response;
    std::optional<JsonValue> negotiated;
    std::exception_ptr failure;
    try {
        response = co_await getPlaybackInfo(itemId, request);
        negotiated = selectJellyfinNegotiatedMediaSource(response->member("MediaSources"), sourceId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures that rule out the static stream are classified and raised to the caller. The others
    // are logged, and the flow goes on as if no source had been negotiated.
    if (failure) {
        if (!canUseJellyfinStaticStreamFallback(failure))
            throw classifyPlaybackFailure(m_requests._texts(), failure);
        appLogger(lcServers())
                .warning(QStringLiteral("Jellyfin playback negotiation unavailable; using the static stream"),
                         errorText(failure));
        negotiated.reset();
    }

    PlaybackInitializationResult result;
    std::optional<QString> url;
    if (!negotiated) {
        appLogger(lcServers())
                .warning(QStringLiteral("Jellyfin playback negotiation returned no usable source; using the static "
                                        "stream"));
        // Both ways of ending without a source arrive here, an excused failure and an answer with
        // nothing usable. The URL stays unset, which selects the static stream at the end.
        result.transcodeFallbackReason = TranscodeFallbackReason::decisionFailed;
    } else {
        // Each value is replaced only if the server sent it, so a sparse answer keeps what the
        // item record supplied.
        if (const std::optional<QString> id = negotiated->member("Id").text())
            sourceId = id;
        if (const std::optional<QString> negotiatedContainer = negotiated->member("Container").text())
            container = negotiatedContainer;
        // Stream numbers may differ in the new list, which is why the audio choice is validated
        // again afterwards.
        if (negotiated->member("MediaStreams").isList())
            info = jellyfinMediaSourceToMediaSourceInfo(*negotiated, bundle->chapters, bundle->trickplay);
        const std::optional<QString> transcodingUrl = negotiated->member("TranscodingUrl").text();
        const QString transcode = transcodingUrl ? m_requests._withApiKey(*transcodingUrl) : QString();
        // A transcoding URL is ignored at original quality, even when the server offers one.
        if (!passthrough && !transcode.isEmpty()) {
            // The session named in the URL goes first, as that URL is what gets played; the
            // session of the whole response is the substitute. Reports with another id would not
            // refer to this transcode.
            std::optional<QString> session = queryValue(*transcodingUrl, QStringLiteral("PlaySessionId"));
            if (!session)
                session = response->member("PlaySessionId").text();
            result.playSessionId = session.value_or(QString());
            url = transcode;
            result.playMethod = QStringLiteral("Transcode");
            result.isTranscoding = true;
        } else {
            // Direct play of a negotiated source: the server's session for it,
            // so its reports join the session the server opened.
            result.playSessionId = response->member("PlaySessionId").text().value_or(QString());
            // A reduced quality was asked for but no transcoding URL came back, so the caller is
            // told why it gets the direct stream.
            if (!passthrough)
                result.transcodeFallbackReason = TranscodeFallbackReason::directPlayOnly;
        }
    }

    // Marks the track expected to play, falling back to the default when no choice was valid for
    // the final stream list.
    info = withSelectedAudioStream(info, audioStreamIdOrDefault(audio, info));
    // The default is read again because the negotiated streams may have changed it. The index is
    // then cleared on direct play, where nothing is burned in, and for an external text choice,
    // which must remain available as a sidecar.
    std::optional<int> burnedIndex = off ? std::nullopt : (subtitle ? subtitle : info.defaultSubtitleStreamIndex);
    if (!result.isTranscoding || externalTextChosen)
        burnedIndex.reset();
    const QList<PlaybackSubtitleSidecar> sidecars = isTrack
            ? QList<PlaybackSubtitleSidecar>()
            : buildExternalSubtitles(itemId, sourceId, info, burnedIndex, result.isTranscoding);
    // Has to follow the sidecar build, since it compares the tracks with the sidecars that came
    // out of it.
    info = withSidecarBackedSubtitleIdentity(info, sidecars);
    // Still unset unless a transcode was accepted. The static URL uses the final source id and
    // container, including any the server replaced.
    if (!url) {
        const std::optional<QString> pinned = normalizedJellyfinSourceId(sourceId);
        url = isTrack ? buildAudioDirectStreamUrl(itemId, container, pinned)
                      : buildDirectStreamUrl(itemId, container, pinned);
    }

    result.availableVersions = bundle->versions;
    result.videoUrl = *url;
    result.mediaInfo = info;
    result.externalSubtitles = sidecars;
    result.isOffline = false;
    // Holds only a choice that was resolved, not the default marked above: none means the user's
    // wish set no particular stream.
    result.activeAudioStreamId = audio;
    result.selectedMediaIndex = bundle->index;
    co_return result;
}

QCoro::Task<void> JellyfinPlayback::_postPlayingState(QString path, JellyfinPlayingState state)
{
    // Start and progress reports share this step, which settles the session id for the server
    // dialect before the body is built.
    state.playSessionId = resolveJellyfinPlaySessionId(m_requests.dialect(), state.playSessionId, state.itemId);
    RequestBody body = jellyfinPlayingStateBody(state);
    QueryParameters noQuery;
    co_await m_requests._post(std::move(path), std::move(noQuery), std::move(body));
}

QCoro::Task<void> JellyfinPlayback::reportPlaybackStarted(StartedReport report)
{
    // The values are given by position, so their order must follow the fields of the state. The
    // literal false is the paused flag, as a start is reported as playing.
    JellyfinPlayingState state{
            report.itemId, report.mediaSourceId, report.audioStreamIndex, report.subtitleStreamIndex, report.positionMs,
            false,         report.playMethod,    report.playSessionId,    report.liveStreamId};
    co_await _postPlayingState(QStringLiteral("/Sessions/Playing"), std::move(state));
}

QCoro::Task<void> JellyfinPlayback::reportPlaybackProgress(ProgressReport report)
{
    JellyfinPlayingState state{
            report.itemId, report.mediaSourceId, report.audioStreamIndex, report.subtitleStreamIndex, report.positionMs,
            report.paused, report.playMethod,    report.playSessionId,    report.liveStreamId};
    co_await _postPlayingState(QStringLiteral("/Sessions/Playing/Progress"), std::move(state));
}

QCoro::Task<void> JellyfinPlayback::reportPlaybackStopped(StoppedReport report)
{
    // A stop has a body of its own and bypasses _postPlayingState, so the session id must be
    // resolved here in the same way.
    RequestBody body =
            jellyfinStoppedBody(report.itemId, report.mediaSourceId, report.positionMs,
                                resolveJellyfinPlaySessionId(m_requests.dialect(), report.playSessionId, report.itemId),
                                report.liveStreamId);
    QueryParameters noQuery;
    co_await m_requests._post(QStringLiteral("/Sessions/Playing/Stopped"), std::move(noQuery), std::move(body));
}

// Gets the intro, credits and similar markers from the server, or from the cache when the request
// fails. For Emby it returns an empty list without a request.
QCoro::Task<QList<MediaMarker>> JellyfinPlayback::_fetchMediaSegmentMarkers(QString itemId)
{
    if (m_requests.dialect() == MediaBrowserDialect::emby)
        co_return QList<MediaMarker>{};
    const QString path = JellyfinApiCache::mediaSegmentsEndpoint(itemId);
    CachedFetch<QList<MediaMarker>, MediaServerResponse> fetch;
    fetch.path = path;
    // The captures live in the closure and not in the coroutine's frame, so the closure must stay
    // alive until its task has finished.
    fetch.networkCall = [this, path]() -> QCoro::Task<MediaServerResponse> {
        MediaServerResponse response = co_await m_requests._get(path);
        // No segments is an answer, not a failure: neither cached nor read from the cache.
        if (response.statusCode == 404) {
            response.statusCode = 200;
            response.data = ResponseData();
        }
        co_return response;
    };
    fetch.responseParser = [](const MediaServerResponse &response) {
        return jellyfinMediaSegmentsToMarkers(response.data.json());
    };
    fetch.cacheParser = [](const Json &cached) { return jellyfinMediaSegmentsToMarkers(cached); };
    // Markers are optional, so a failed fetch ends in an empty list. A 404 is not logged; other
    // errors leave a debug line.
    try {
        co_return co_await cache_backed::fetchWithCacheFallback(m_requests.responseCache(), m_requests.userScope(),
                                                                std::move(fetch));
    } catch (const MediaServerHttpException &e) {
        if (e.statusCode() != 404)
            appLogger(lcServers())
                    .debug(QStringLiteral("JellyfinClient.fetchPlaybackExtras media segments unavailable"),
                           errorText(std::current_exception()));
    } catch (const std::exception &) {
        appLogger(lcServers())
                .debug(QStringLiteral("JellyfinClient.fetchPlaybackExtras media segments unavailable"),
                       errorText(std::current_exception()));
    }
    co_return QList<MediaMarker>{};
}

// Joins the segment markers with what the raw item record holds. If the item cannot be found,
// segments are not requested and the extras are built from an empty record.
QCoro::Task<PlaybackExtras> JellyfinPlayback::fetchPlaybackExtras(QString itemId, std::optional<QString> introPattern,
                                                                  std::optional<QString> creditsPattern,
                                                                  bool forceChapterFallback, bool)
{
    const std::optional<MediaItem> item = co_await m_requests.fetchItemFreshCacheFirst(itemId);
    QList<MediaMarker> markers;
    Json raw;
    if (item) {
        markers = co_await _fetchMediaSegmentMarkers(itemId);
        if (item->raw())
            raw = item->raw()->get();
    }
    co_return jellyfinPlaybackExtrasFromRaw(raw, itemId, {introPattern, creditsPattern, forceChapterFallback}, markers);
}

// Reads the cache alone and returns none when the item is not there, whereas fetchPlaybackExtras
// still builds a result. The credits pattern comes before the intro pattern here, the reverse of
// that method; both have the same type, so swapped arguments would compile.
QCoro::Task<std::optional<PlaybackExtras>>
JellyfinPlayback::fetchPlaybackExtrasFromCacheOnly(QString itemId, std::optional<QString> creditsPattern,
                                                   bool forceChapterFallback, std::optional<QString> introPattern)
{
    ApiCache &cache = m_requests.responseCache();
    const std::optional<MediaItem> item = co_await cache.getMetadata(m_requests.scopedServerId(), itemId);
    if (!item)
        co_return std::nullopt;
    QList<MediaMarker> markers;
    // An error while reading cached segments costs only the markers; the item record is still
    // used.
    try {
        if (const std::optional<Json> cached =
                    co_await cache.get(m_requests.scopedServerId(), JellyfinApiCache::mediaSegmentsEndpoint(itemId)))
            markers = jellyfinMediaSegmentsToMarkers(*cached);
    } catch (const std::exception &) {
        appLogger(lcServers())
                .debug(QStringLiteral("JellyfinClient.fetchPlaybackExtras cached media segments unavailable"),
                       errorText(std::current_exception()));
    }
    const Json raw = item->raw() ? item->raw()->get() : Json();
    co_return jellyfinPlaybackExtrasFromRaw(raw, itemId, {introPattern, creditsPattern, forceChapterFallback}, markers);
}

// Gives previews from one index file on Emby and from trickplay tiles otherwise. A source without
// trickplay data yields a null pointer, which callers must expect.
QCoro::Task<std::shared_ptr<ScrubPreviewSource>> JellyfinPlayback::createScrubPreviewSource(MediaItem item,
                                                                                            MediaSourceInfo source)
{
    const QString itemId = item.id();
    if (m_requests.dialect() == MediaBrowserDialect::emby) {
        // An Emby server serves one index file of 320-pixel frames.
        const QString path = QStringLiteral("/Videos/") + encoded(itemId) + QStringLiteral("/index.bif?Width=320");
        // The lambda is no coroutine: it passes the path by value into downloadScrubIndex, whose
        // frame then keeps its own copy while the download runs.
        BifThumbnailService::FetchBytes fetch = [this, path] { return downloadScrubIndex(path); };
        std::shared_ptr<BifThumbnailService> thumbnails =
                co_await BifThumbnailService::loaded(fetch, source.aspectRatio);
        co_return thumbnails;
    }
    if (!source.trickplay)
        co_return std::shared_ptr<ScrubPreviewSource>();
    co_return JellyfinTrickplayService::create(m_requests, itemId, *source.trickplay, source.mediaSourceId);
}

// Turns each failure, and an empty file as well, into none, so callers have a single case to
// handle.
QCoro::Task<std::optional<QByteArray>> JellyfinPlayback::downloadScrubIndex(QString path)
{
    try {
        const QMap<QString, QString> noExtraHeaders;
        QByteArray bytes =
                co_await m_requests.http().getBytes(path, kScrubIndexTimeoutMs, noExtraHeaders, kMaxScrubIndexBytes);
        if (!bytes.isEmpty())
            co_return bytes;
    } catch (...) {
        // A missing or oversized index only means no previews.
        appLogger(lcServers())
                .debug(QStringLiteral("No preview index at ") + path, errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace zorvan
