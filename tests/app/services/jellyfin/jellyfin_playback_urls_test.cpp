/*
 * Compares the built addresses, request bodies and paths with their full text, so parameter order,
 * key order and encoding are all part of what is fixed here. The JSON tree keeps keys in the order
 * they were added, which is what makes comparing dumps possible. The same options feed both the
 * query and the body of the playback info request, and the device profile is nested in that body.
 * Optional values that are not set are left out instead of being sent as null.
 */
#include "app/services/jellyfin/jellyfin_playback_urls.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Compact output without blanks or line breaks, matching the expected strings below character for
// character.
QString dumped(const Json &json)
{
    return QString::fromStdString(json.dump());
}

// The members of the profile without the surrounding braces, so that one test can wrap them
// directly and another can insert a bitrate after "Name". The order of the codecs and entries
// matters, since the text is compared as a whole.
const char *const videoProfile =
        R"("Name":"Zorvan","CodecProfiles":[],)"
        R"("TranscodingProfiles":[{"Type":"Video","Container":"ts","Protocol":"hls","VideoCodec":"hevc,h264",)"
        R"("AudioCodec":"aac,mp3,ac3,eac3,flac,opus"}],)"
        R"("DirectPlayProfiles":[{"Type":"Video","Container":"mp4,mkv,m4v,webm,mov,ts",)"
        R"("VideoCodec":"hevc,h264,h265,vp8,vp9,av1,mpeg4,mpeg2video",)"
        R"("AudioCodec":"aac,mp3,mp2,ac3,eac3,flac,opus,vorbis,dts"}],)"
        R"("SubtitleProfiles":[{"Format":"srt","Method":"Embed"},{"Format":"ass","Method":"Embed"},)"
        R"({"Format":"ssa","Method":"Embed"},{"Format":"vtt","Method":"Embed"},{"Format":"pgssub","Method":"Embed"},)"
        R"({"Format":"dvdsub","Method":"Embed"},{"Format":"dvbsub","Method":"Embed"},)"
        R"({"Format":"srt","Method":"External"},{"Format":"ass","Method":"External"},)"
        R"({"Format":"ssa","Method":"External"},{"Format":"vtt","Method":"External"}])";

// "Static=true" comes first, followed by the token, the device and then the optional parts. The
// second call also shows that a base with a path such as /jf keeps it, and that the last argument
// replaces "Videos" in the path.
TEST(JellyfinPlaybackUrls, DirectStreamUrls)
{
    EXPECT_EQ(buildJellyfinDirectStreamUrl(QStringLiteral("TOK"), QStringLiteral("http://127.0.0.1:8096"),
                                           QStringLiteral("mkv"), QStringLiteral("dev"), QStringLiteral("i1"),
                                           QStringLiteral("ms1")),
              QStringLiteral("http://127.0.0.1:8096/Videos/i1/stream?Static=true&api_key=TOK&DeviceId=dev"
                             "&Container=mkv&MediaSourceId=ms1"));
    // Values are form-encoded (a blank is "+", a "+" is %2B); the item id is a
    // path component; the base is used as stored; absent values are left out.
    EXPECT_EQ(buildJellyfinDirectStreamUrl(QStringLiteral("a+b c"), QStringLiteral("https://h/jf"), std::nullopt,
                                           QStringLiteral("Living Room/1"), QStringLiteral("x y"), std::nullopt,
                                           QStringLiteral("Audio")),
              QStringLiteral("https://h/jf/Audio/x%20y/stream?Static=true&api_key=a%2Bb+c&DeviceId=Living+Room%2F1"));
}

// The width and the tile number are path components: 320 and 7 become /320/7.jpg. A slash in the
// item id turns into %2F, so it cannot add a path level, while the blank in the device id becomes
// "+" because it stands in the query.
TEST(JellyfinPlaybackUrls, TrickplayTileUrls)
{
    // The token travels in the Authorization header, never in the address.
    EXPECT_EQ(buildJellyfinTrickplayTileUrl(QStringLiteral("http://h:1"), QStringLiteral("d 1"), QStringLiteral("i/1"),
                                            320, 7, QStringLiteral("ms1")),
              QStringLiteral("http://h:1/Videos/i%2F1/Trickplay/320/7.jpg?DeviceId=d+1&MediaSourceId=ms1"));
    EXPECT_EQ(buildJellyfinTrickplayTileUrl(QStringLiteral("http://h:1"), QStringLiteral("d"), QStringLiteral("i"), 160,
                                            0, std::nullopt),
              QStringLiteral("http://h:1/Videos/i/Trickplay/160/0.jpg?DeviceId=d"));
}

// The profile is checked once in full without extras, then only where a bitrate, audio entries and
// burned-in subtitles change it.
TEST(JellyfinPlaybackUrls, DeviceProfileTable)
{
    EXPECT_EQ(dumped(jellyfinDeviceProfile(std::nullopt, false, false)),
              QStringLiteral("{") + QString::fromUtf8(videoProfile) + QStringLiteral("}"));

    // A bitrate goes second; the audio entries follow the video ones; burning
    // subtitles leaves the external entries out.
    const Json music = jellyfinDeviceProfile(320000, true, true);
    EXPECT_EQ(music.begin().key(), "Name");
    // The position matters, not just the presence: the request test below inserts the bitrate at
    // this very spot.
    EXPECT_EQ(std::next(music.begin()).key(), "MaxStreamingBitrate");
    EXPECT_EQ(music["MaxStreamingBitrate"], 320000);
    // Entry 0 is still the video one, so the audio entry is an addition and not a replacement.
    // "MaxAudioChannels" is the text "2", not a number.
    EXPECT_EQ(dumped(music["TranscodingProfiles"][1]),
              QStringLiteral(R"({"Type":"Audio","Container":"mp3","AudioCodec":"mp3","Protocol":"http",)"
                             R"("Context":"Streaming","MaxAudioChannels":"2"})"));
    EXPECT_EQ(dumped(music["DirectPlayProfiles"][1]),
              QStringLiteral(R"({"Type":"Audio","Container":"flac,mp3,ogg,oga,opus,m4a,m4b,aac,alac,wav,aiff,wma,)"
                             R"(webma","AudioCodec":"flac,mp3,aac,alac,opus,vorbis,wav,wma"})"));
    // The table has 11 subtitle entries, 7 embedded and 4 external; without the external ones 7
    // remain.
    EXPECT_EQ(music["SubtitleProfiles"].size(), 7u);
}

// The same options are written twice, as a query and as a JSON body, and both have to carry the
// same set of values in the same order. Only the user's key differs in spelling: "userId" in the
// query, "UserId" in the body.
TEST(JellyfinPlaybackUrls, PlaybackInfoRequest)
{
    JellyfinPlaybackInfoOptions options;
    options.mediaSourceId = QStringLiteral("ms1");
    options.startTimeTicks = 15000000;
    // -1 is a real value that has to be sent; treating negative numbers as "not set" would lose
    // it. The audio index, which is not set, is missing from both outputs.
    options.subtitleStreamIndex = -1;
    options.enableTranscoding = true;
    // False must be written out too: these switches have three states, and an unset one does not
    // appear at all.
    options.allowAudioStreamCopy = false;
    // The bitrate of 100000000 was not set above; it is the default of the options object.
    EXPECT_EQ(QString::fromLatin1(encodeQueryParameters(jellyfinPlaybackInfoQuery(QStringLiteral("u1"), options))),
              QStringLiteral("userId=u1&MaxStreamingBitrate=100000000&MediaSourceId=ms1&StartTimeTicks=15000000"
                             "&SubtitleStreamIndex=-1&EnableTranscoding=true&AllowAudioStreamCopy=false"));
    const Json body = jellyfinPlaybackInfoBody(QStringLiteral("u1"), options);
    // The expected text reuses the shared profile: mid() cuts off its leading "Name" member, and
    // the bitrate is placed between that and the rest. The two closing braces end the profile and
    // then the body.
    EXPECT_EQ(dumped(body),
              QStringLiteral(R"({"UserId":"u1","MaxStreamingBitrate":100000000,"MediaSourceId":"ms1",)"
                             R"("StartTimeTicks":15000000,"SubtitleStreamIndex":-1,"EnableTranscoding":true,)"
                             R"("AllowAudioStreamCopy":false,"DeviceProfile":{"Name":"Zorvan",)"
                             R"("MaxStreamingBitrate":100000000,)")
                      + QString::fromUtf8(videoProfile).mid(QStringLiteral(R"("Name":"Zorvan",)").size())
                      + QStringLiteral("}}"));

    // Passthrough: no bitrate in the query, the body or the profile.
    JellyfinPlaybackInfoOptions passthrough;
    // The default has to be cleared explicitly, since leaving the field alone would send the
    // limit.
    passthrough.maxStreamingBitrate = std::nullopt;
    EXPECT_EQ(QString::fromLatin1(encodeQueryParameters(jellyfinPlaybackInfoQuery(QStringLiteral("u"), passthrough))),
              QStringLiteral("userId=u"));
    // Searching the whole dump covers the nested device profile as well as the top level.
    EXPECT_FALSE(dumped(jellyfinPlaybackInfoBody(QStringLiteral("u"), passthrough)).contains(u"MaxStreamingBitrate"));
}

// Positions are kept in milliseconds and sent in ticks, multiplied by 10000: 1500 becomes 15000000
// and 2001 becomes 20010000.
TEST(JellyfinPlaybackUrls, ReportBodies)
{
    // Only some fields are set, which shows the defaults: the play method is "DirectPlay", and the
    // source, audio index and live stream are left out.
    JellyfinPlayingState state;
    state.itemId = QStringLiteral("i1");
    state.positionMs = 1500;
    state.paused = true;
    state.subtitleStreamIndex = 3;
    state.playSessionId = QStringLiteral("ps");
    EXPECT_EQ(dumped(jellyfinPlayingStateBody(state)),
              QStringLiteral(R"({"ItemId":"i1","SubtitleStreamIndex":3,"PositionTicks":15000000,"CanSeek":true,)"
                             R"("IsPaused":true,"IsMuted":false,"PlayMethod":"DirectPlay","RepeatMode":"RepeatNone",)"
                             R"("PlaybackOrder":"Default","PlaySessionId":"ps"})"));
    // The values are matched to the fields by position, so reordering the struct's members would
    // shift them. Assigning a whole new state also makes sure that nothing from the first one,
    // such as the pause, carries over.
    state = JellyfinPlayingState{
            QStringLiteral("i"), QStringLiteral("ms"),  1, 2, 0, false, QStringLiteral("Transcode"),
            std::nullopt,        QStringLiteral("live")};
    EXPECT_EQ(dumped(jellyfinPlayingStateBody(state)),
              QStringLiteral(R"({"ItemId":"i","MediaSourceId":"ms","AudioStreamIndex":1,"SubtitleStreamIndex":2,)"
                             R"("PositionTicks":0,"CanSeek":true,"IsPaused":false,"IsMuted":false,)"
                             R"("PlayMethod":"Transcode","RepeatMode":"RepeatNone","PlaybackOrder":"Default",)"
                             R"("LiveStreamId":"live"})"));
    EXPECT_EQ(dumped(jellyfinStoppedBody(QStringLiteral("i"), QStringLiteral("ms"), 2001, QStringLiteral("p"),
                                         QStringLiteral("l"))),
              QStringLiteral(R"({"ItemId":"i","MediaSourceId":"ms","PositionTicks":20010000,"Failed":false,)"
                             R"("PlaySessionId":"p","LiveStreamId":"l"})"));
    // Position 0 is still reported; only the optional ids may be absent.
    EXPECT_EQ(dumped(jellyfinStoppedBody(QStringLiteral("i"), std::nullopt, 0, std::nullopt, std::nullopt)),
              QStringLiteral(R"({"ItemId":"i","PositionTicks":0,"Failed":false})"));

    // A missing session id stays missing for the Jellyfin dialect, but the Emby dialect gets one
    // built from the item id. An id that is already there is passed on unchanged.
    EXPECT_EQ(resolveJellyfinPlaySessionId(MediaBrowserDialect::jellyfin, std::nullopt, QStringLiteral("i")),
              std::nullopt);
    EXPECT_EQ(resolveJellyfinPlaySessionId(MediaBrowserDialect::emby, std::nullopt, QStringLiteral("i")),
              QStringLiteral("quilby-replay-i"));
    EXPECT_EQ(resolveJellyfinPlaySessionId(MediaBrowserDialect::emby, QStringLiteral("s"), QStringLiteral("i")),
              QStringLiteral("s"));
}

// Two similar helpers with different rules. The playback fallback turns the codec "subrip" into
// the ending "srt" and gives no path when the source id is absent; the download path keeps the
// codec name, in lower case, as its ending.
TEST(JellyfinPlaybackUrls, SubtitlePaths)
{
    // Both ids are encoded as single path components, so "m/s" stays one level as m%2Fs.
    EXPECT_EQ(jellyfinSubtitleFallbackPath(QStringLiteral("i 1"), QStringLiteral("m/s"), 4, QStringLiteral("subrip")),
              QStringLiteral("/Videos/i%201/m%2Fs/Subtitles/4/Stream.srt"));
    EXPECT_EQ(jellyfinSubtitleFallbackPath(QStringLiteral("i"), std::nullopt, 4, QStringLiteral("ass")), std::nullopt);
    EXPECT_EQ(jellyfinSubtitleFallbackPath(QStringLiteral("i"), QStringLiteral("m"), 4, QString()), std::nullopt);
    // A download names the file after the codec itself.
    EXPECT_EQ(jellyfinDownloadSubtitlePath(QStringLiteral("i"), QStringLiteral("m"), 2, QStringLiteral("SUBRIP")),
              QStringLiteral("/Videos/i/m/Subtitles/2/Stream.subrip"));
    // A download without a codec still gets a path, with "srt" as the assumed ending.
    EXPECT_EQ(jellyfinDownloadSubtitlePath(QStringLiteral("i"), QStringLiteral("m"), 2, std::nullopt),
              QStringLiteral("/Videos/i/m/Subtitles/2/Stream.srt"));
}

} // namespace
