/*
 * Builds the text and JSON that playback sends to a Jellyfin or Emby server: stream, trickplay and
 * subtitle addresses, the PlaybackInfo query and body, and the session reports. Nothing here keeps
 * state or touches the network; each result depends on the arguments alone. Ids placed in a path
 * are encoded as path components, and values in the two full URLs as query components. The
 * PlaybackInfo query and body read the same options, so a new option usually has to be added to
 * both. Absent ids and stream indexes are left out instead of being sent as null.
 */
#include "app/services/jellyfin/jellyfin_playback_urls.h"

#include "app/media/items/codec_utils.h"

namespace zorvan {

namespace {

// Encoding keeps an id inside its own path segment even if it holds a slash. The encoded result is
// plain ASCII, so reading it as Latin-1 loses nothing.
QString encodedJellyfinPlaybackUrls(const QString &text)
{
    return QString::fromLatin1(encodeUriComponent(text));
}

// QString holds UTF-16, while the JSON bodies take their text as UTF-8 std::string.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Every value becomes a JSON string, numbers included: "MaxAudioChannels" is sent as "2", not 2.
Json profileEntry(std::initializer_list<std::pair<const char *, const char *>> members)
{
    Json entry = Json::object();
    for (const auto &[key, value] : members)
        entry[key] = value;
    return entry;
}

// Adds one object per format, in the given order, all with the same method.
void appendSubtitleEntries(const char *method, std::initializer_list<const char *> formats, Json &list)
{
    for (const char *format : formats)
        list.push_back(profileEntry({{"Format", format}, {"Method", method}}));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Only values are encoded, so keys must already be fit for a URL. A value "a&b" becomes "a%26b"
// and cannot split into a second pair. An empty list gives an empty string.
QString encodeJellyfinQuery(const QList<std::pair<QString, QString>> &pairs)
{
    QStringList parts;
    parts.reserve(pairs.size());
    for (const auto &[key, value] : pairs)
        parts.append(key + QLatin1Char('=') + QString::fromLatin1(encodeQueryComponent(value)));
    return parts.join(QLatin1Char('&'));
}

// The base URL must not end in a slash, since one is added here. mediaSegment enters the path
// unencoded, unlike the item id, so it has to be a plain path word such as the default "Videos".
QString buildJellyfinDirectStreamUrl(const QString &accessToken, const QString &baseUrl,
                                     const std::optional<QString> &container, const QString &deviceId,
                                     const QString &itemId, const std::optional<QString> &mediaSourceId,
                                     const QString &mediaSegment)
{
    QList<std::pair<QString, QString>> query{{QStringLiteral("Static"), QStringLiteral("true")},
                                             {QStringLiteral("api_key"), accessToken},
                                             {QStringLiteral("DeviceId"), deviceId}};
    // Presence decides, not content: a container that is given but empty is still sent, as
    // "Container=".
    if (container)
        query.append({QStringLiteral("Container"), *container});
    if (mediaSourceId)
        query.append({QStringLiteral("MediaSourceId"), *mediaSourceId});
    return baseUrl + QLatin1Char('/') + mediaSegment + QLatin1Char('/') + encodedJellyfinPlaybackUrls(itemId)
            + QStringLiteral("/stream?") + encodeJellyfinQuery(query);
}

// tileWidth picks the trickplay set and tileIndex the sheet in it: width 320 and index 4 give
// "/Trickplay/320/4.jpg?" before the query. As with the stream URL, the base must come without a
// trailing slash.
QString buildJellyfinTrickplayTileUrl(const QString &baseUrl, const QString &deviceId, const QString &itemId,
                                      int tileWidth, int tileIndex, const std::optional<QString> &mediaSourceId)
{
    QList<std::pair<QString, QString>> query{{QStringLiteral("DeviceId"), deviceId}};
    if (mediaSourceId)
        query.append({QStringLiteral("MediaSourceId"), *mediaSourceId});
    return baseUrl + QStringLiteral("/Videos/") + encodedJellyfinPlaybackUrls(itemId) + QStringLiteral("/Trickplay/")
            + QString::number(tileWidth) + QLatin1Char('/') + QString::number(tileIndex) + QStringLiteral(".jpg?")
            + encodeJellyfinQuery(query);
}

// Describes what the player can take: what to transcode to, what to play directly and how
// subtitles may arrive. Without a bitrate the key is missing altogether, which differs from
// sending 0.
Json jellyfinDeviceProfile(std::optional<qint64> maxStreamingBitrate, bool audioProfile, bool burnSubtitles)
{
    Json profile = Json::object();
    profile["Name"] = "Zorvan";
    if (maxStreamingBitrate)
        profile["MaxStreamingBitrate"] = *maxStreamingBitrate;
    // Sent as an empty list, so the profile states no further conditions on individual codecs.
    profile["CodecProfiles"] = Json::array();

    Json transcoding = Json::array();
    transcoding.push_back(profileEntry({{"Type", "Video"},
                                        {"Container", "ts"},
                                        {"Protocol", "hls"},
                                        {"VideoCodec", "hevc,h264"},
                                        {"AudioCodec", "aac,mp3,ac3,eac3,flac,opus"}}));
    if (audioProfile)
        transcoding.push_back(profileEntry({{"Type", "Audio"},
                                            {"Container", "mp3"},
                                            {"AudioCodec", "mp3"},
                                            {"Protocol", "http"},
                                            {"Context", "Streaming"},
                                            {"MaxAudioChannels", "2"}}));
    profile["TranscodingProfiles"] = std::move(transcoding);

    Json directPlay = Json::array();
    // The comma-separated values are alternatives, so this one entry covers each listed container
    // with each listed codec. A format missing here is one the server will not be told it can send
    // untouched.
    directPlay.push_back(profileEntry({{"Type", "Video"},
                                       {"Container", "mp4,mkv,m4v,webm,mov,ts"},
                                       {"VideoCodec", "hevc,h264,h265,vp8,vp9,av1,mpeg4,mpeg2video"},
                                       {"AudioCodec", "aac,mp3,mp2,ac3,eac3,flac,opus,vorbis,dts"}}));
    if (audioProfile)
        directPlay.push_back(profileEntry({{"Type", "Audio"},
                                           {"Container", "flac,mp3,ogg,oga,opus,m4a,m4b,aac,alac,wav,aiff,wma,webma"},
                                           {"AudioCodec", "flac,mp3,aac,alac,opus,vorbis,wav,wma"}}));
    profile["DirectPlayProfiles"] = std::move(directPlay);

    Json subtitles = Json::array();
    // The picture formats pgssub, dvdsub and dvbsub appear only as embedded; the external list
    // below holds text formats alone. With burnSubtitles no external delivery is offered at all.
    appendSubtitleEntries("Embed", {"srt", "ass", "ssa", "vtt", "pgssub", "dvdsub", "dvbsub"}, subtitles);
    if (!burnSubtitles)
        appendSubtitleEntries("External", {"srt", "ass", "ssa", "vtt"}, subtitles);
    profile["SubtitleProfiles"] = std::move(subtitles);
    return profile;
}

// Values are added unencoded. audioProfile and burnSubtitles have no query form; they act only
// through the device profile in the body.
QueryParameters jellyfinPlaybackInfoQuery(const QString &userId, const JellyfinPlaybackInfoOptions &o)
{
    QueryParameters query{{QStringLiteral("userId"), userId}};
    // Tests whether the option is set, not its value, so 0 and -1 are sent. A subtitle index of -1
    // goes out as "-1", which is how subtitles are switched off.
    const auto number = [&](const char *key, const auto &value) {
        if (value)
            query.append({QString::fromLatin1(key), QString::number(*value)});
    };
    const auto flag = [&](const char *key, const std::optional<bool> &value) {
        if (value)
            query.append({QString::fromLatin1(key), boolText(*value)});
    };
    number("MaxStreamingBitrate", o.maxStreamingBitrate);
    if (o.mediaSourceId)
        query.append({QStringLiteral("MediaSourceId"), *o.mediaSourceId});
    number("StartTimeTicks", o.startTimeTicks);
    number("AudioStreamIndex", o.audioStreamIndex);
    number("SubtitleStreamIndex", o.subtitleStreamIndex);
    flag("AutoOpenLiveStream", o.autoOpenLiveStream);
    flag("EnableDirectPlay", o.enableDirectPlay);
    flag("EnableDirectStream", o.enableDirectStream);
    flag("EnableTranscoding", o.enableTranscoding);
    flag("AllowVideoStreamCopy", o.allowVideoStreamCopy);
    flag("AllowAudioStreamCopy", o.allowAudioStreamCopy);
    return query;
}

// Mirrors jellyfinPlaybackInfoQuery, but numbers and flags keep their JSON types: -1 and true here
// against "-1" and "true" there.
Json jellyfinPlaybackInfoBody(const QString &userId, const JellyfinPlaybackInfoOptions &o)
{
    Json body = Json::object();
    body["UserId"] = utf8(userId);
    // Stores the number or bool directly; text options go through utf8 instead of this helper.
    const auto put = [&](const char *key, const auto &value) {
        if (value)
            body[key] = *value;
    };
    put("MaxStreamingBitrate", o.maxStreamingBitrate);
    if (o.mediaSourceId)
        body["MediaSourceId"] = utf8(*o.mediaSourceId);
    put("StartTimeTicks", o.startTimeTicks);
    put("AudioStreamIndex", o.audioStreamIndex);
    put("SubtitleStreamIndex", o.subtitleStreamIndex);
    put("AutoOpenLiveStream", o.autoOpenLiveStream);
    put("EnableDirectPlay", o.enableDirectPlay);
    put("EnableDirectStream", o.enableDirectStream);
    put("EnableTranscoding", o.enableTranscoding);
    put("AllowVideoStreamCopy", o.allowVideoStreamCopy);
    put("AllowAudioStreamCopy", o.allowAudioStreamCopy);
    // The bitrate appears twice, at the top level and inside the profile. Both come from the same
    // option and so agree: by default each is 100000000.
    body["DeviceProfile"] = jellyfinDeviceProfile(o.maxStreamingBitrate, o.audioProfile, o.burnSubtitles);
    return body;
}

Json jellyfinPlayingStateBody(const JellyfinPlayingState &s)
{
    Json body = Json::object();
    body["ItemId"] = utf8(s.itemId);
    if (s.mediaSourceId)
        body["MediaSourceId"] = utf8(*s.mediaSourceId);
    if (s.audioStreamIndex)
        body["AudioStreamIndex"] = *s.audioStreamIndex;
    if (s.subtitleStreamIndex)
        body["SubtitleStreamIndex"] = *s.subtitleStreamIndex;
    // A tick is 100 nanoseconds, so one millisecond is 10000 ticks: a position of 90500 ms is sent
    // as 905000000.
    body["PositionTicks"] = s.positionMs * 10000;
    // CanSeek, IsMuted, RepeatMode and PlaybackOrder are constants here. The player's real mute or
    // repeat state is not reported; of the flags only IsPaused follows the given state.
    body["CanSeek"] = true;
    body["IsPaused"] = s.paused;
    body["IsMuted"] = false;
    body["PlayMethod"] = utf8(s.playMethod.value_or(QStringLiteral("DirectPlay")));
    body["RepeatMode"] = "RepeatNone";
    body["PlaybackOrder"] = "Default";
    // Sent as given, so callers resolve the id first. Passing an unresolved one for Emby would
    // leave the key out of the report.
    if (s.playSessionId)
        body["PlaySessionId"] = utf8(*s.playSessionId);
    if (s.liveStreamId)
        body["LiveStreamId"] = utf8(*s.liveStreamId);
    return body;
}

// Uses the same key names and tick conversion as the playing report, so a change to either has to
// be made in both. Give it the same resolved session id as the earlier reports, so that they all
// name one session.
Json jellyfinStoppedBody(const QString &itemId, const std::optional<QString> &mediaSourceId, qint64 positionMs,
                         const std::optional<QString> &playSessionId, const std::optional<QString> &liveStreamId)
{
    Json body = Json::object();
    body["ItemId"] = utf8(itemId);
    if (mediaSourceId)
        body["MediaSourceId"] = utf8(*mediaSourceId);
    body["PositionTicks"] = positionMs * 10000;
    body["Failed"] = false;
    if (playSessionId)
        body["PlaySessionId"] = utf8(*playSessionId);
    if (liveStreamId)
        body["LiveStreamId"] = utf8(*liveStreamId);
    return body;
}

// The Emby id is derived from the item id alone, so separate reports for one item agree without
// sharing state: item "42" gives "quilby-replay-42" each time. A given id wins for both dialects,
// even if it is empty.
std::optional<QString> resolveJellyfinPlaySessionId(MediaBrowserDialect dialect, const std::optional<QString> &given,
                                                    const QString &itemId)
{
    if (given)
        return given;
    if (dialect == MediaBrowserDialect::emby)
        return QStringLiteral("quilby-replay-") + itemId;
    return std::nullopt;
}

// The result starts at the server root, with neither base URL nor token, so the caller has to add
// what its request needs.
std::optional<QString> jellyfinSubtitleFallbackPath(const QString &itemId, const std::optional<QString> &sourceId,
                                                    int streamIndex, const std::optional<QString> &codec)
{
    if (!sourceId || !codec || codec->isEmpty())
        return std::nullopt;
    return QStringLiteral("/Videos/") + encodedJellyfinPlaybackUrls(itemId) + QLatin1Char('/')
            + encodedJellyfinPlaybackUrls(*sourceId) + QStringLiteral("/Subtitles/") + QString::number(streamIndex)
            + QLatin1Char('/')
            + encodedJellyfinPlaybackUrls(QStringLiteral("Stream.") + CodecUtils::getSubtitleExtension(codec));
}

// Unlike jellyfinSubtitleFallbackPath this one gives a path for any input, and it does not map the
// codec to a file extension: "SUBRIP" ends in "Stream.subrip".
QString jellyfinDownloadSubtitlePath(const QString &itemId, const QString &sourceId, int streamIndex,
                                     const std::optional<QString> &codec)
{
    return QStringLiteral("/Videos/") + encodedJellyfinPlaybackUrls(itemId) + QLatin1Char('/')
            + encodedJellyfinPlaybackUrls(sourceId) + QStringLiteral("/Subtitles/") + QString::number(streamIndex)
            + QLatin1Char('/')
            + encodedJellyfinPlaybackUrls(QStringLiteral("Stream.") + codec.value_or(QStringLiteral("srt")).toLower());
}

} // namespace zorvan
