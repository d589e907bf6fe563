#pragma once

#include "app/media/media_browser_dialect.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The URLs and request bodies of Jellyfin/Emby playback: direct stream and
// trickplay tile URLs (which carry the token, since the player sends no
// headers), the PlaybackInfo negotiation with its fixed device profile, the
// session reports and the subtitle file paths. Pure functions.
namespace zorvan {

// Query pairs joined with "&": keys as they are, values form-encoded.
QString encodeJellyfinQuery(const QList<std::pair<QString, QString>> &pairs);

// "<base>/<segment>/<item>/stream?Static=true&api_key=..&DeviceId=..", then
// "Container" and "MediaSourceId" when given. The base URL is used as stored.
QString buildJellyfinDirectStreamUrl(const QString &accessToken, const QString &baseUrl,
                                     const std::optional<QString> &container, const QString &deviceId,
                                     const QString &itemId, const std::optional<QString> &mediaSourceId,
                                     const QString &mediaSegment = QStringLiteral("Videos"));

// "<base>/Videos/<item>/Trickplay/<width>/<index>.jpg?DeviceId=.." and
// "MediaSourceId" when given. The token is not in the address: the sheets go
// with the server's Authorization header.
QString buildJellyfinTrickplayTileUrl(const QString &baseUrl, const QString &deviceId, const QString &itemId,
                                      int tileWidth, int tileIndex, const std::optional<QString> &mediaSourceId);

// What one PlaybackInfo request asks; absent values are not sent. The
// maximum bitrate defaults to 100,000,000; pass none to send no bitrate at all.
struct JellyfinPlaybackInfoOptions
{
    static constexpr qint64 defaultMaxStreamingBitrate = 100000000;

    std::optional<qint64> maxStreamingBitrate = defaultMaxStreamingBitrate;
    std::optional<QString> mediaSourceId;
    std::optional<qint64> startTimeTicks;
    std::optional<int> audioStreamIndex;
    std::optional<int> subtitleStreamIndex; // -1: subtitles off
    std::optional<bool> autoOpenLiveStream;
    std::optional<bool> enableDirectPlay;
    std::optional<bool> enableDirectStream;
    std::optional<bool> enableTranscoding;
    std::optional<bool> allowVideoStreamCopy;
    std::optional<bool> allowAudioStreamCopy;
    bool audioProfile = false; // adds the audio transcoding and direct-play entries
    bool burnSubtitles = false; // leaves out the external subtitle entries
};

// The device profile sent with every PlaybackInfo request.
Json jellyfinDeviceProfile(std::optional<qint64> maxStreamingBitrate, bool audioProfile, bool burnSubtitles);
// "userId" first, then each given option as decimal or "true"/"false" text.
QueryParameters jellyfinPlaybackInfoQuery(const QString &userId, const JellyfinPlaybackInfoOptions &options);
// "UserId", the given options with their JSON types, then "DeviceProfile".
Json jellyfinPlaybackInfoBody(const QString &userId, const JellyfinPlaybackInfoOptions &options);

// The body of a started or progress report.
struct JellyfinPlayingState
{
    QString itemId;
    std::optional<QString> mediaSourceId;
    std::optional<int> audioStreamIndex;
    std::optional<int> subtitleStreamIndex;
    qint64 positionMs = 0;
    bool paused = false;
    std::optional<QString> playMethod; // "DirectPlay" when absent
    std::optional<QString> playSessionId; // already resolved
    std::optional<QString> liveStreamId;
};
Json jellyfinPlayingStateBody(const JellyfinPlayingState &state);
// The body of a stopped report: no stream indexes, play method or flags.
Json jellyfinStoppedBody(const QString &itemId, const std::optional<QString> &mediaSourceId, qint64 positionMs,
                         const std::optional<QString> &playSessionId, const std::optional<QString> &liveStreamId);
// The given id; without one, Emby gets "quilby-replay-<item id>" and Jellyfin none.
std::optional<QString> resolveJellyfinPlaySessionId(MediaBrowserDialect dialect, const std::optional<QString> &given,
                                                    const QString &itemId);

// The path of a subtitle stream the server extracts on demand, for a player
// sidecar: "/Videos/<item>/<source>/Subtitles/<index>/Stream.<extension>";
// none without a source id or a codec.
std::optional<QString> jellyfinSubtitleFallbackPath(const QString &itemId, const std::optional<QString> &sourceId,
                                                    int streamIndex, const std::optional<QString> &codec);
// The same path for a download, named after the lower-cased codec itself
// ("srt" without one).
QString jellyfinDownloadSubtitlePath(const QString &itemId, const QString &sourceId, int streamIndex,
                                     const std::optional<QString> &codec);

} // namespace zorvan
