/*
 * Asks a Plex server what it will do with a video or music transcode and, unless that decision
 * fails, returns the path the player opens. A request becomes an ordered parameter list,
 * runTranscodeDecision sends the list to the decision endpoint and reads the codes, and the same
 * list then becomes the query of the start path. Video asks for MP4 segments first and a second
 * time for MPEG-TS when the server picks another container, while music asks once. A subtitle to
 * burn in has to be selected before the first decision. Exceptions on the way are logged and end
 * as a failed result without a path.
 */
#include "app/services/plex/plex_transcode_decision.h"

#include "app/media/items/codec_utils.h"
#include "app/services/plex/plex_client.h"
#include "app/services/services_log.h"
#include "app/services/tracks/transcode_quality_preset.h"
#include "app/utils/enum_names.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QUrl>

namespace zorvan {

namespace {

constexpr qsizetype kLoggedBodyLimit = 2000;

// The "%2C" between codecs is part of the value itself. plexEncode later turns its percent sign
// into "%25", so the start path carries "h264%252Chevc" and one round of decoding gives
// "h264%2Chevc" back. A plain comma here would leave a different text after that decoding.
const QString kMp4Target = QStringLiteral(
        "add-transcode-target(type=videoProfile&context=streaming&protocol=hls&container=mp4&videoCodec=h264%2Chevc"
        "&audioCodec=aac%2Cac3%2Ceac3%2Cmp3)");
// Lists h264 alone as video codec, so falling back to MPEG-TS also withdraws HEVC from the offer;
// the audio codecs are the same as for MP4.
const QString kTsTarget = QStringLiteral(
        "add-transcode-target(type=videoProfile&context=streaming&protocol=hls&container=mpegts&videoCodec=h264"
        "&audioCodec=aac%2Cac3%2Ceac3%2Cmp3)");
// Added to the video profile beside either segment target, whether or not a subtitle is burned in.
const QString kSubtitleTarget =
        QStringLiteral("add-transcode-target(type=subtitleProfile&context=streaming&protocol=hls&container=webvtt"
                       "&subtitleCodec=webvtt)");
// The whole profile extra of a music transcode; its protocol=http agrees with the "http" protocol
// parameter that buildMusicTranscodeParams sends.
const QString kMusicTarget = QStringLiteral(
        "add-transcode-target(type=musicProfile&context=streaming&protocol=http&container=mp3&audioCodec=mp3)");

// Keeps an absent code apart from a code of 0 in the log line.
QString codeText(const std::optional<qint64> &code)
{
    return code ? QString::number(*code) : QStringLiteral("null");
}

// The first object of a non-empty list, else none.
std::optional<JsonValue> firstObjectOf(const JsonValue &value)
{
    if (!value.isList() || value.size() == 0)
        return std::nullopt;
    // The callback runs for the later elements too, so the flag keeps them from replacing the
    // first.
    JsonValue first;
    bool found = false;
    value.forEachElement([&](const JsonValue &element) {
        if (!found) {
            first = element;
            found = true;
        }
    });
    // Only the first element counts: a list of 5 and then an object gives none, although an object
    // follows.
    if (!first.isObject())
        return std::nullopt;
    return first;
}

// The parameters every transcode query begins with: the item, its version
// and part, and the protocol.
PlexTranscodeParams transcodeParamsHead(const QString &itemId, int mediaIndex, int partIndex, const char *protocol)
{
    // The id is encoded as a path segment here, and the whole value is encoded once more for the
    // start path. Item 42 gives "/library/metadata/42", which appears there as
    // "%2Flibrary%2Fmetadata%2F42".
    return {{QStringLiteral("hasMDE"), QStringLiteral("1")},
            {QStringLiteral("path"), QStringLiteral("/library/metadata/") + encodePathSegment(itemId)},
            {QStringLiteral("mediaIndex"), QString::number(mediaIndex)},
            {QStringLiteral("partIndex"), QString::number(partIndex)},
            {QStringLiteral("protocol"), QString::fromLatin1(protocol)}};
}

// The client's identity as transcode parameters, ending with the token; the
// platform is always "Generic" here, whatever the configuration says.
void appendClientIdentity(PlexTranscodeParams &p, const PlexConfig &config, bool withProfileName)
{
    p.append({QStringLiteral("X-Plex-Product"), QStringLiteral("Zorvan")});
    p.append({QStringLiteral("X-Plex-Version"), config.version});
    p.append({QStringLiteral("X-Plex-Client-Identifier"), config.clientIdentifier});
    p.append({QStringLiteral("X-Plex-Platform"), QStringLiteral("Generic")});
    if (withProfileName)
        p.append({QStringLiteral("X-Plex-Client-Profile-Name"), QStringLiteral("Generic")});
    // An unset device or device name leaves its parameter out instead of sending it empty.
    if (config.device)
        p.append({QStringLiteral("X-Plex-Device"), *config.device});
    if (config.deviceName)
        p.append({QStringLiteral("X-Plex-Device-Name"), *config.deviceName});
    // The decision request sends this with the other parameters, while
    // buildTranscodeStartPathFromParams drops it by this exact name. Renaming it on one side only
    // would put the token into the returned start path.
    p.append({QStringLiteral("X-Plex-Token"), config.token});
}

} // namespace

QString transcodeDecisionOutcomeText(TranscodeDecisionOutcome outcome)
{
    return QStringLiteral("TranscodeDecisionOutcome.") + enumName(outcome);
}

std::optional<MediaSubtitleTrack> selectedInternalSubtitleForHls(const std::optional<MediaSubtitleTrack> &track)
{
    // An empty key counts as no key, so a track with key "" is still treated as embedded. A
    // non-empty key rules the track out before its codec is looked at.
    if (!track || (track->key && !track->key->isEmpty()))
        return std::nullopt;
    if (!CodecUtils::isTranscodableSubtitleCodec(track->codec))
        return std::nullopt;
    return track;
}

QString plexEncode(const QString &text)
{
    // QUrl leaves exactly the unreserved characters (letters, digits, "-",
    // ".", "_", "~") as they are, which is the set the transcoder wants.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Joins the pieces with "+": the setting, the optional limit, the segment target, the subtitle
// target. A limit of 4000 adds a piece ending in "value=4000&replace=true)". The text is not yet
// encoded, and its "&" and "+" would break up a query if it were placed there without plexEncode.
QString buildPlexHlsClientProfileExtra(bool useTsFallbackTarget, std::optional<int> maxVideoBitrateKbps)
{
    QStringList pieces{QStringLiteral("add-settings(DirectPlayStreamSelection=true)")};
    if (maxVideoBitrateKbps) {
        pieces << QStringLiteral(
                          "add-limitation(scope=videoCodec&scopeName=*&type=upperBound&name=video.bitrate&value=")
                        + QString::number(*maxVideoBitrateKbps) + QStringLiteral("&replace=true)");
    }
    pieces << (useTsFallbackTarget ? kTsTarget : kMp4Target);
    pieces << kSubtitleTarget;
    return pieces.join(QLatin1Char('+'));
}

// One playback may call this twice. Only the profile extra differs between the two lists, as the
// other values come from the same request and configuration.
PlexTranscodeParams buildVideoTranscodeParams(const VideoTranscodeRequest &request, const PlexConfig &config,
                                              bool useTsFallbackTarget)
{
    // A subtitle that cannot be burned in, because it has a key or an unsuitable codec, gives
    // subtitles=none; the parameters are then the same as without a subtitle.
    const bool burn = selectedInternalSubtitleForHls(request.subtitleTrack).has_value();
    const bool original = request.preset == TranscodeQualityPreset::original;
    const TranscodeQualityPresetInfo preset = transcodeQualityPresetInfo(request.preset);
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };

    PlexTranscodeParams p = transcodeParamsHead(request.itemId, request.mediaIndex, request.partIndex, "hls");
    const auto add = [&p](const char *name, QString value) { p.append({QString::fromLatin1(name), std::move(value)}); };
    add("fastSeek", QStringLiteral("1"));
    // Burning alters the picture, so it rules out direct play even at original quality. Original
    // without a burned subtitle gives directPlay=1 and directStream=1, original with one gives 0
    // and 1, and any other preset gives 0 and 0.
    add("directPlay", flag(original && !burn));
    add("directStream", flag(original));
    add("subtitleSize", QStringLiteral("100"));
    add("audioBoost", QStringLiteral("100"));
    add("location", QStringLiteral("lan"));
    add("addDebugOverlay", QStringLiteral("0"));
    add("autoAdjustQuality", QStringLiteral("0"));
    // What the preset leaves open is not sent at all. Its bitrate limit takes another way, inside
    // the profile extra below.
    if (preset.videoResolution)
        add("videoResolution", *preset.videoResolution);
    if (preset.videoQuality)
        add("videoQuality", QString::number(*preset.videoQuality));
    add("directStreamAudio", QStringLiteral("1"));
    add("mediaBufferSize", QStringLiteral("102400"));
    // The id that later keepalive pings have to repeat. X-Plex-Session-Identifier below is a
    // separate id, so the two must not be swapped.
    add("session", request.transcodeSessionId);
    add("subtitles", burn ? QStringLiteral("burn") : QStringLiteral("none"));
    // Without a chosen stream the parameter is missing and the choice stays with the server.
    if (request.audioStreamId)
        add("audioStreamID", QString::number(*request.audioStreamId));
    add("Accept-Language", QStringLiteral("en"));
    add("X-Plex-Session-Identifier", request.sessionIdentifier);
    add("X-Plex-Client-Profile-Extra", buildPlexHlsClientProfileExtra(useTsFallbackTarget, preset.maxVideoBitrate));
    add("X-Plex-Incomplete-Segments", QStringLiteral("1"));
    add("X-Plex-Features", QStringLiteral("external-media,indirect-media"));
    add("X-Plex-Model", QStringLiteral("standalone"));
    add("X-Plex-Language", QStringLiteral("en"));
    appendClientIdentity(p, config, true);
    return p;
}

// Direct play and direct streaming are switched off for every preset, so even original quality
// asks for a conversion to MP3.
PlexTranscodeParams buildMusicTranscodeParams(const MusicTranscodeRequest &request, const PlexConfig &config)
{
    PlexTranscodeParams p = transcodeParamsHead(request.itemId, request.mediaIndex, request.partIndex, "http");
    const auto add = [&p](const char *name, QString value) { p.append({QString::fromLatin1(name), std::move(value)}); };
    add("directPlay", QStringLiteral("0"));
    add("directStream", QStringLiteral("0"));
    // A preset for which musicBitrate gives nothing is sent without a bitrate.
    if (const std::optional<int> bitrate = musicBitrate(request.preset))
        add("musicBitrate", QString::number(*bitrate));
    add("session", request.transcodeSessionId);
    add("X-Plex-Session-Identifier", request.sessionIdentifier);
    add("X-Plex-Client-Profile-Extra", kMusicTarget);
    appendClientIdentity(p, config, false);
    return p;
}

QString buildTranscodeStartPathFromParams(const PlexTranscodeParams &params, const QString &startPath)
{
    QStringList pairs;
    for (const auto &[name, value] : params) {
        if (name == u"X-Plex-Token")
            continue;
        // Name and value are encoded separately, so the "=" and "&" added here remain the only
        // separators; those inside the profile extra become "%3D" and "%26".
        pairs << plexEncode(name) + QLatin1Char('=') + plexEncode(value);
    }
    return startPath + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

// Replaces what follows the last slash, which serves video and music alike:
// "/music/:/transcode/universal/start.mp3" becomes "/music/:/transcode/universal/decision".
QString transcodeDecisionPath(const QString &startPath)
{
    return startPath.left(startPath.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/decision");
}

TranscodeDecisionOutcome parseTranscodeDecisionOutcome(const JsonValue &body, bool forceAccept)
{
    // The codes come from the MediaContainer when there is one, otherwise from the body itself, so
    // a flat answer can be read too. A body that is no object, such as a list, is failed.
    JsonValue decision;
    if (body.isObject() && body.member("MediaContainer").isObject())
        decision = body.member("MediaContainer");
    else if (body.isObject())
        decision = body;
    else
        return TranscodeDecisionOutcome::failed;

    const std::optional<qint64> general = json_view::flexibleInt(decision.member("generalDecisionCode"));
    const std::optional<qint64> transcode = json_view::flexibleInt(decision.member("transcodeDecisionCode"));
    const std::optional<qint64> mde = json_view::flexibleInt(decision.member("mdeDecisionCode"));
    // An absent code is no error, and one code of 2000 or more among the three is enough to fail.
    // The test stands before forceAccept, so a request at original quality can fail as well.
    const auto isError = [](const std::optional<qint64> &code) { return code && *code >= 2000; };
    if (isError(general) || isError(transcode) || isError(mde)) {
        appLogger(lcServers())
                .warning(QStringLiteral("Transcode decision error codes: general=") + codeText(general)
                         + QStringLiteral(" transcode=") + codeText(transcode) + QStringLiteral(" mde=")
                         + codeText(mde));
        return TranscodeDecisionOutcome::failed;
    }
    // From here on a forced request no longer ends as directPlayOnly: transcode=1000 gives
    // transcodeOk, and runTranscodeDecision still checks the container.
    if (forceAccept)
        return TranscodeDecisionOutcome::transcodeOk;
    // The transcode code outranks the general one: transcode=1000 with general=1001 is
    // directPlayOnly, transcode=1001 with general=1000 is transcodeOk. The general code decides
    // only when the transcode code is absent or has another value. An absent code equals no number
    // and simply falls through.
    if (transcode == 1000)
        return TranscodeDecisionOutcome::directPlayOnly;
    if (transcode == 1001 || general == 1001)
        return TranscodeDecisionOutcome::transcodeOk;
    if (general == 1000)
        return TranscodeDecisionOutcome::directPlayOnly;
    // An answer without codes, or with only other values below 2000, is taken as leave to
    // transcode.
    return TranscodeDecisionOutcome::transcodeOk;
}

// Follows MediaContainer, the first Metadata entry and its first Media entry. Unlike the outcome,
// this needs the envelope: a flat answer gives none, which counts as a mismatch once a container
// is required.
std::optional<QString> decisionSelectedContainer(const JsonValue &body)
{
    const JsonValue container = body.member("MediaContainer");
    if (!container.isObject())
        return std::nullopt;
    const std::optional<JsonValue> metadata = firstObjectOf(container.member("Metadata"));
    if (!metadata)
        return std::nullopt;
    const std::optional<JsonValue> media = firstObjectOf(metadata->member("Media"));
    if (!media)
        return std::nullopt;
    return json_view::textOf(media->member("container"));
}

QString transcodeDecisionLogBody(const ResponseData &data)
{
    if (data.isNone())
        return QStringLiteral("<empty>");
    return LogRedactionManager::redactThenCut(data.text(), kLoggedBodyLimit);
}

// The parameters are held by value because they are used on both sides of the wait, for the query
// and afterwards for the start path. `http` is only a reference and has to outlive the task.
QCoro::Task<TranscodeDecisionResult> runTranscodeDecision(MediaServerHttpClient &http, PlexTranscodeParams params,
                                                          bool forceAccept, QString startPath,
                                                          std::optional<QString> requiredContainer)
{
    MediaServerRequestOptions options;
    for (const auto &[name, value] : params)
        options.queryParameters.append({name, QueryValue(value)});
    options.headers.insert(QStringLiteral("Accept-Language"), QStringLiteral("en"));
    options.headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    const MediaServerResponse response = co_await http.get(transcodeDecisionPath(startPath), std::move(options));

    // Logged before the status is checked, so the body of a refusal is in the log too.
    appLogger(lcServers())
            .info(QStringLiteral("Transcode decision [") + QString::number(response.statusCode)
                  + QStringLiteral("] body: ") + transcodeDecisionLogBody(response.data));
    if (response.statusCode != 200) {
        appLogger(lcServers())
                .warning(QStringLiteral("Transcode decision returned ") + QString::number(response.statusCode));
        // The true flag makes this failure final for the caller; false would send
        // buildTranscodeStartPath on to its MPEG-TS request.
        co_return TranscodeDecisionResult{.containerHonored = true, .outcome = TranscodeDecisionOutcome::failed};
    }

    const JsonValue body = response.data.json();
    const TranscodeDecisionOutcome outcome = parseTranscodeDecisionOutcome(body, forceAccept);
    if (outcome == TranscodeDecisionOutcome::failed)
        co_return TranscodeDecisionResult{.containerHonored = true, .outcome = outcome};

    bool honoured = true;
    if (requiredContainer && outcome == TranscodeDecisionOutcome::transcodeOk) {
        const std::optional<QString> selected = decisionSelectedContainer(body);
        // The required container is set at this point, so a missing selection is a mismatch. The
        // comparison is exact: "MP4" does not match "mp4".
        honoured = selected == requiredContainer;
        if (!honoured) {
            appLogger(lcServers())
                    .warning(QStringLiteral("Transcode decision did not honour container=") + *requiredContainer
                             + QStringLiteral(" (got ") + selected.value_or(QStringLiteral("none")) + QLatin1Char(')'));
        }
    }
    // directPlayOnly carries a start path as well, so a caller has to go by the outcome and not by
    // whether a path is present.
    co_return TranscodeDecisionResult{.containerHonored = honoured,
                                      .outcome = outcome,
                                      .startPath = buildTranscodeStartPathFromParams(params, startPath)};
}

// ---- the playback side's transcode start----------------------------------------

QCoro::Task<TranscodeStartPathResult> PlexPlayback::buildTranscodeStartPath(VideoTranscodeRequest request)
{
    try {
        // The parameters say only subtitles=burn and name no subtitle stream, so the stream has to
        // be selected before the server is asked to decide.
        co_await selectSubtitleStreamForBurn(request.partId, request.subtitleTrack);
        const bool forceAccept = request.preset == TranscodeQualityPreset::original;
        PlexTranscodeParams mp4Params = buildVideoTranscodeParams(request, m_client.config(), false);
        const TranscodeDecisionResult first =
                co_await runTranscodeDecision(m_client.requests().http(), std::move(mp4Params), forceAccept,
                                              kVideoTranscodeStartPath, QStringLiteral("mp4"));
        // Failed and direct-play answers end here too, as they count as honoured. Only transcodeOk
        // with a different container goes on: mp4 asked and mpegts selected leads to the second
        // request.
        if (first.containerHonored)
            co_return TranscodeStartPathResult{first.outcome, first.startPath};
        appLogger(lcServers()).info(QStringLiteral("Retrying transcode decision with the TS fallback profile"));
        PlexTranscodeParams tsParams = buildVideoTranscodeParams(request, m_client.config(), true);
        const TranscodeDecisionResult second =
                co_await runTranscodeDecision(m_client.requests().http(), std::move(tsParams), forceAccept,
                                              kVideoTranscodeStartPath, QStringLiteral("mpegts"));
        if (second.containerHonored)
            co_return TranscodeStartPathResult{second.outcome, second.startPath};
        appLogger(lcServers())
                .warning(QStringLiteral(
                        "Transcode decision honoured neither requested container; falling back to direct play"));
    } catch (...) {
        appLogger(lcServers())
                .error(QStringLiteral("Failed to build transcode start path"), errorText(std::current_exception()));
    }
    // Reached when neither container was honoured or after an exception; the default result is
    // failed and has no path.
    co_return TranscodeStartPathResult{};
}

QCoro::Task<TranscodeStartPathResult> PlexPlayback::buildMusicTranscodeStartPath(MusicTranscodeRequest request)
{
    try {
        PlexTranscodeParams params = buildMusicTranscodeParams(request, m_client.config());
        // No container is required, so there is nothing to retry and containerHonored can be
        // ignored.
        const TranscodeDecisionResult decision = co_await runTranscodeDecision(
                m_client.requests().http(), std::move(params), request.preset == AudioQualityPreset::original,
                kMusicTranscodeStartPath, std::nullopt);
        co_return TranscodeStartPathResult{decision.outcome, decision.startPath};
    } catch (...) {
        appLogger(lcServers())
                .error(QStringLiteral("Failed to build music transcode start path"),
                       errorText(std::current_exception()));
    }
    co_return TranscodeStartPathResult{};
}

// The answer and its status are not looked at, and an exception ends as a debug line, so a missed
// ping does not disturb the caller. The id has to be the one sent as `session` in the transcode
// parameters.
QCoro::Task<void> PlexPlayback::pingTranscodeSession(QString transcodeSessionId)
{
    try {
        MediaServerRequestOptions options;
        options.queryParameters = {{QStringLiteral("session"), transcodeSessionId}};
        co_await m_client.requests().http().get(QStringLiteral("/video/:/transcode/universal/ping"),
                                                std::move(options));
    } catch (...) {
        appLogger(lcServers())
                .debug(QStringLiteral("Transcode keepalive ping failed"), errorText(std::current_exception()));
    }
}

} // namespace zorvan
