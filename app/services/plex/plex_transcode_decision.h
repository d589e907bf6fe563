#pragma once

#include "app/media/items/media_stream.h"
#include "app/models/plex/plex_config.h"
#include "app/services/settings/settings_enums.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The exchange with a Plex server's universal transcoder: the parameters of a
// video (HLS) or music (MP3) transcode, the decision request that asks the
// server what it will do with them, how its answer is read, and the start
// path the player opens, built from exactly the same parameters.
namespace zorvan {

class MediaServerHttpClient;

// transcodeOk: the server transcodes or direct-streams, the start path may be
// used; directPlayOnly: it only serves the file as stored; failed: no usable answer.
ZORVAN_ENUM(TranscodeDecisionOutcome, transcodeOk, directPlayOnly, failed)

// "TranscodeDecisionOutcome.transcodeOk".
QString transcodeDecisionOutcomeText(TranscodeDecisionOutcome outcome);

// Transcode parameters in the order of the start path's query.
using PlexTranscodeParams = QList<std::pair<QString, QString>>;

inline const QString kVideoTranscodeStartPath = QStringLiteral("/video/:/transcode/universal/start.m3u8");
inline const QString kMusicTranscodeStartPath = QStringLiteral("/music/:/transcode/universal/start.mp3");

struct TranscodeDecisionResult
{
    bool containerHonored = true;
    TranscodeDecisionOutcome outcome = TranscodeDecisionOutcome::failed;
    std::optional<QString> startPath;
};

struct TranscodeStartPathResult
{
    TranscodeDecisionOutcome outcome = TranscodeDecisionOutcome::failed;
    std::optional<QString> startPath;
};

// What a video transcode asks for.
struct VideoTranscodeRequest
{
    std::optional<int> audioStreamId;
    int mediaIndex = 0;
    std::optional<qint64> partId;
    int partIndex = 0;
    TranscodeQualityPreset preset = TranscodeQualityPreset::original;
    QString itemId;
    std::optional<MediaSubtitleTrack> subtitleTrack;
    QString sessionIdentifier; // the playback's X-Plex-Session-Identifier
    QString transcodeSessionId; // the transcoder's `session`
};

// What a music transcode asks for.
struct MusicTranscodeRequest
{
    int mediaIndex = 0;
    int partIndex = 0;
    AudioQualityPreset preset = AudioQualityPreset::original;
    QString itemId;
    QString sessionIdentifier;
    QString transcodeSessionId;
};

// The track itself when it is to be burned into the transcoded picture: it is
// embedded (no key) and its codec is one a server can convert; otherwise none.
std::optional<MediaSubtitleTrack> selectedInternalSubtitleForHls(const std::optional<MediaSubtitleTrack> &track);

// A URI component in which only letters, digits, "-", "_", "." and "~" stay
// as they are; every other byte of the UTF-8 text is "%XX" (upper-case hex).
QString plexEncode(const QString &text);

// The client-profile extra of an HLS video transcode: the MP4-segment target,
// or the MPEG-TS one with `useTsFallbackTarget`; the bitrate limit only when given.
QString buildPlexHlsClientProfileExtra(bool useTsFallbackTarget, std::optional<int> maxVideoBitrateKbps);

PlexTranscodeParams buildVideoTranscodeParams(const VideoTranscodeRequest &request, const PlexConfig &config,
                                              bool useTsFallbackTarget);
PlexTranscodeParams buildMusicTranscodeParams(const MusicTranscodeRequest &request, const PlexConfig &config);

// The start path with every parameter but the token as its query, each name
// and value through plexEncode. The caller prepends the base URL and appends
// the token last.
QString buildTranscodeStartPathFromParams(const PlexTranscodeParams &params, const QString &startPath);

// The decision endpoint beside a start path: ".../universal/decision".
QString transcodeDecisionPath(const QString &startPath);

// What the server will do, read from a decision answer; `forceAccept` (an
// original-quality request) takes any answer without an error code as transcodeOk.
TranscodeDecisionOutcome parseTranscodeDecisionOutcome(const JsonValue &body, bool forceAccept);

// The container of the decision's first media, none for any other shape.
std::optional<QString> decisionSelectedContainer(const JsonValue &body);

// The answer as it is logged: "<empty>" for none, cut after 2000 characters with "…".
QString transcodeDecisionLogBody(const ResponseData &data);

// Sends the decision request for `startPath` with `params` as its query and
// reads the answer. A status other than 200 or an unreadable answer gives
// failed; transport errors propagate. Without `requiredContainer`, or for an
// outcome other than transcodeOk, the container counts as honoured.
QCoro::Task<TranscodeDecisionResult> runTranscodeDecision(MediaServerHttpClient &http, PlexTranscodeParams params,
                                                          bool forceAccept, QString startPath,
                                                          std::optional<QString> requiredContainer);

} // namespace zorvan
