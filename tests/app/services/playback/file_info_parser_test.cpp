/*
 * Checks how stream lists from Plex and Jellyfin become tracks and stream details. JSON literals
 * are parsed and passed either to walkStreams, which sorts a whole list into one video stream plus
 * audio and subtitle tracks through a reader, or to the functions that describe a single stream.
 * The cases concentrate on the edges: missing fields, flags written as texts or numbers, unknown
 * values and malformed entries. They also fix where the readers are lenient and where a wrong type
 * has to throw.
 */
#include "app/services/playback/file_info_parser.h"

#include "app/utils/json/decoded_json.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Mixes ordinary streams with awkward ones: an entry that is no object, a type in capitals, an
// audio stream without Index, three subtitles that differ in how they are delivered, and an image
// that belongs to no track list.
const QByteArray kStreams = R"([
    {"Type":"Video","Index":0,"Codec":"hevc","Profile":"Main 10","Level":150,"Width":3840,"Height":2160,
     "BitRate":18000400,"IsInterlaced":false,"BitDepth":10,"VideoRangeType":"DOVIWithHDR10","DvProfile":8,"DvLevel":6,
     "DvVersionMajor":1,"DvVersionMinor":0,"DvBlSignalCompatibilityId":1,"RpuPresentFlag":true,"AverageFrameRate":23.976},
    "not a stream",
    {"Type":"AUDIO","Codec":"eac3","Channels":6,"Language":"ger","DisplayLanguage":"German","IsDefault":true,"ChannelLayout":"5.1"},
    {"Type":"Subtitle","Index":4,"Codec":"subrip","IsForced":true,"DeliveryMethod":"External","DeliveryUrl":"/Videos/1/s.srt"},
    {"Type":"Subtitle","Index":5,"IsExternal":true,"DeliveryUrl":"/Videos/1/t.srt","Language":"eng"},
    {"Type":"Subtitle","Index":6,"DeliveryUrl":"/Videos/1/u.srt"},
    {"Type":"EmbeddedImage","Index":7}
])";

TEST(JellyfinStreamReaders, WalkTheStreamsOfASource)
{
    const JsonValue streams = DecodedJson::parse(kStreams);
    const FileInfoStreams<JsonValue> walked = walkStreams(streams, JellyfinFileInfoStreamReader{});
    ASSERT_TRUE(walked.videoStream);
    EXPECT_EQ(walked.videoStream->member("Codec").text(), "hevc");

    ASSERT_EQ(walked.audioTracks.size(), 1);
    const MediaAudioTrack &audio = walked.audioTracks[0];
    EXPECT_EQ(audio.id, 1) << "no Index: its number within its kind";
    // DisplayLanguage supplies the readable name, while the raw Language value is kept as the
    // code.
    EXPECT_EQ(audio.language, "German");
    EXPECT_EQ(audio.languageCode, "ger");
    EXPECT_EQ(audio.channels, 6);
    EXPECT_EQ(audio.selected, true);

    // The image and the plain string end up in neither track list.
    ASSERT_EQ(walked.subtitleTracks.size(), 3);
    EXPECT_EQ(walked.subtitleTracks[0].id, 4);
    EXPECT_TRUE(walked.subtitleTracks[0].forced);
    EXPECT_EQ(walked.subtitleTracks[0].key, "/Videos/1/s.srt") << "delivered externally";
    EXPECT_TRUE(walked.subtitleTracks[0].usesExternalDelivery);
    // Being delivered externally and being an external stream are separate facts. This stream has
    // DeliveryMethod "External" but no IsExternal, the next one the reverse, and either is enough
    // to give the track a key.
    EXPECT_FALSE(walked.subtitleTracks[0].external);
    EXPECT_EQ(walked.subtitleTracks[1].key, "/Videos/1/t.srt");
    EXPECT_TRUE(walked.subtitleTracks[1].external);
    EXPECT_EQ(walked.subtitleTracks[2].key, std::nullopt) << "an embedded stream's URL is not a sidecar";
}

} // namespace
} // namespace zorvan

namespace zorvan {
namespace {

JsonValue parsed(const char *json)
{
    return DecodedJson::parse(QByteArray(json));
}

// Dolby Vision data decides the range first, and the colour transfer counts only when Dolby Vision
// is absent.
TEST(PlexStreamDetails, VideoRangeFromDolbyVisionOrTransfer)
{
    struct Case
    {
        const char *stream;
        MediaVideoRange range;
        bool dolbyVision;
    };
    // With profile 8, compatibility id 4 gives the HLG variant and id 1 the HDR10 one, while
    // profile 5 with id 0 gives plain Dolby Vision. The presence flag may be true, 1 or "1". A "0"
    // means absent, so that stream falls through to bt709 and becomes SDR. Transfer names match in
    // capitals as well, and the audio stream stays unknown although it names a transfer.
    const Case cases[] = {
            {R"({"streamType":1,"DOVIPresent":true,"DOVIProfile":8,"DOVIBLCompatID":4})",
             MediaVideoRange::dolbyVisionHlg, true},
            {R"({"streamType":1,"DOVIPresent":true,"DOVIProfile":8,"DOVIBLCompatID":1})",
             MediaVideoRange::dolbyVisionHdr10, true},
            {R"({"streamType":1,"DOVIPresent":"1","DOVIProfile":5,"DOVIBLCompatID":0})", MediaVideoRange::dolbyVision,
             true},
            {R"({"streamType":1,"DOVIPresent":1,"DOVIProfile":7,"DOVIBLCompatID":2})",
             MediaVideoRange::dolbyVisionHdr10, true},
            {R"({"streamType":1,"DOVIPresent":"0","DOVIProfile":8,"colorTrc":"bt709"})", MediaVideoRange::sdr, false},
            {R"({"streamType":1})", MediaVideoRange::unknown, false},
            {R"({"streamType":1,"colorTrc":"SMPTE2084"})", MediaVideoRange::hdr10, false},
            {R"({"streamType":"1","colorTrc":"arib-std-b67"})", MediaVideoRange::hlg, false},
            {R"({"streamType":2,"colorTrc":"smpte2084"})", MediaVideoRange::unknown, false},
    };
    for (const Case &c : cases) {
        const MediaStreamDetails d = plexStreamDetails(parsed(c.stream), 1);
        EXPECT_EQ(d.videoRange, c.range) << c.stream;
        EXPECT_EQ(d.dolbyVision.has_value(), c.dolbyVision) << c.stream;
        // None of these streams says anything about HDR10+, so the field has to stay empty and not
        // turn into false.
        EXPECT_EQ(d.hdr10PlusPresent, std::nullopt);
    }
}

TEST(PlexStreamDetails, FieldsExternalAndScanType)
{
    // The middle piece needs the delimiter j because its text contains a closing bracket followed
    // by a quote, which would end a raw string that has no delimiter.
    const char *subtitle = R"({"streamType":3,"id":12,"key":"/library/streams/12","title":"  Full  ",)"
                           R"j("displayTitle":"English","extendedDisplayTitle":"English (SRT External)",)j"
                           R"("languageTag":"en","bitrate":"96","forced":"1","selected":0,"descriptions":true})";
    const MediaStreamDetails sub = plexStreamDetails(parsed(subtitle), 2);
    EXPECT_EQ(sub.kind, MediaStreamKind::subtitle);
    EXPECT_EQ(sub.id, "12");
    EXPECT_EQ(sub.ordinal, 2);
    // The title loses its surrounding spaces, unlike the id checked at the end of this test.
    EXPECT_EQ(sub.title, "Full");
    // The extended display title wins over the plain one when both are present.
    EXPECT_EQ(sub.displayTitle, "English (SRT External)");
    EXPECT_EQ(sub.languageCode, "en");
    EXPECT_EQ(sub.bitrate, 96) << "Plex bitrates are kbit/s already";
    // Flags are read from the text "1" and the number 0 as well as from real booleans.
    EXPECT_EQ(sub.forced, true);
    EXPECT_EQ(sub.selected, false);
    // For a subtitle, a key that is not empty means external and an empty one means not. The audio
    // stream below has a key too but gets no answer at all.
    EXPECT_EQ(sub.external, true);
    EXPECT_EQ(sub.descriptions, true);

    EXPECT_EQ(plexStreamDetails(parsed(R"({"streamType":3,"key":""})"), 1).external, false);
    EXPECT_EQ(plexStreamDetails(parsed(R"({"streamType":2,"key":"/x"})"), 1).external, std::nullopt);
    EXPECT_EQ(plexStreamDetails(parsed(R"({"streamType":4})"), 1).kind, MediaStreamKind::lyric);

    EXPECT_EQ(plexStreamDetails(parsed(R"({"streamType":1,"scanType":"PROGRESSIVE"})"), 1).interlaced, false);
    EXPECT_EQ(plexStreamDetails(parsed(R"({"streamType":1,"scanType":"interlaced"})"), 1).interlaced, true);
    // Without scanType the answer is unknown, which callers can tell apart from progressive.
    EXPECT_EQ(plexStreamDetails(parsed(R"({"streamType":1})"), 1).interlaced, std::nullopt);
    EXPECT_EQ(plexStreamDetails(parsed(R"({"streamType":1,"id":" 7 "})"), 1).id, " 7 ") << "the id is not trimmed";
}

TEST(JellyfinStreamDetails, VideoRangeBitrateAndDolbyVision)
{
    struct Case
    {
        const char *stream;
        MediaVideoRange range;
    };
    // VideoRangeType is looked at before VideoRange. The value "Unknown" falls back to VideoRange,
    // but the unfamiliar "HDR11" gives general HDR even though VideoRange says SDR. Dolby Vision
    // over SDR has no variant of its own and becomes plain dolbyVision, and the audio stream gets
    // no range even though it names one.
    const Case cases[] = {
            {R"({"Type":"Video","VideoRangeType":"DOVIWithHDR10Plus"})", MediaVideoRange::dolbyVisionHdr10},
            {R"({"Type":"Video","VideoRangeType":"DOVIWithSDR"})", MediaVideoRange::dolbyVision},
            {R"({"Type":"Video","VideoRangeType":"DOVIWithHLG"})", MediaVideoRange::dolbyVisionHlg},
            {R"({"Type":"Video","VideoRangeType":"HDR10Plus"})", MediaVideoRange::hdr10Plus},
            {R"({"Type":"Video","VideoRangeType":"Unknown","VideoRange":"HDR"})", MediaVideoRange::hdr},
            {R"({"Type":"Video","VideoRangeType":"HDR11","VideoRange":"SDR"})", MediaVideoRange::hdr},
            {R"({"Type":"Video","VideoRange":"SDR"})", MediaVideoRange::sdr},
            {R"({"Type":"Video"})", MediaVideoRange::unknown},
            {R"({"Type":"Audio","VideoRangeType":"HDR10"})", MediaVideoRange::unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jellyfinStreamDetails(parsed(c.stream), 1).videoRange, c.range) << c.stream;

    // Bits per second are rounded to the nearest kbit/s: 1500 is 1.5 and becomes 2, 499 becomes 0.
    // A source value of 0 gives no bitrate at all, so a result of 0 still means that a rate was
    // present.
    EXPECT_EQ(jellyfinStreamDetails(parsed(R"({"BitRate":1500})"), 1).bitrate, 2);
    EXPECT_EQ(jellyfinStreamDetails(parsed(R"({"BitRate":499})"), 1).bitrate, 0);
    EXPECT_EQ(jellyfinStreamDetails(parsed(R"({"BitRate":0})"), 1).bitrate, std::nullopt);

    const MediaStreamDetails dv = jellyfinStreamDetails(
            parsed(R"({"Type":"Video","DvVersionMajor":1,"Hdr10PlusPresentFlag":true,"Index":3})"), 1);
    ASSERT_TRUE(dv.dolbyVision);
    // The missing minor version is read as 0.
    EXPECT_EQ(dv.dolbyVision->version, "1.0");
    EXPECT_EQ(dv.hdr10PlusPresent, true);
    EXPECT_EQ(dv.index, 3);
    EXPECT_EQ(dv.id, std::nullopt) << "Jellyfin streams carry no id of their own";
    // A Dolby Vision title alone is enough to create the details, but a minor version without a
    // major one is not.
    EXPECT_TRUE(jellyfinStreamDetails(parsed(R"({"Type":"Video","VideoDoViTitle":"DV"})"), 1).dolbyVision);
    EXPECT_FALSE(jellyfinStreamDetails(parsed(R"({"Type":"Video","DvVersionMinor":1})"), 1).dolbyVision);
}

TEST(JellyfinStreamDetails, LenientValuesButStrictType)
{
    const char *lenient = R"({"Type":"Subtitle","IsDefault":"true","Codec":5,"IsExternal":false,)"
                          R"("DeliveryMethod":"External","AudioSpatialFormat":"DolbyAtmos","Level":0})";
    const MediaStreamDetails d = jellyfinStreamDetails(parsed(lenient), 1);
    EXPECT_EQ(d.isDefault, true) << "the flag rule reads texts";
    EXPECT_EQ(d.codec, "5") << "the text rule takes any value's text form";
    EXPECT_EQ(d.external, false) << "only IsExternal counts";
    EXPECT_EQ(d.audioSpatialFormat, "DolbyAtmos");
    // Level 0 is kept as a value, whereas a bitrate of 0 is dropped.
    EXPECT_EQ(d.level, 0);
    // Type is the exception to the lenient reading: a number or a boolean there throws, while a
    // missing Type only gives the unknown kind.
    EXPECT_THROW(jellyfinStreamDetails(parsed(R"({"Type":3})"), 1), TypeError);
    EXPECT_THROW(jellyfinStreamKind(parsed(R"({"Type":true})")), TypeError);
    EXPECT_EQ(jellyfinStreamKind(parsed(R"({"Type":"EmbeddedImage"})")), MediaStreamKind::image);
    EXPECT_EQ(jellyfinStreamKind(parsed(R"({})")), MediaStreamKind::unknown);

    // This parser is stricter than jellyfinStreamDetails, which accepts both of these values. A
    // null Codec and a text in IsExternal still pass.
    EXPECT_THROW(parseJellyfinStreamFields(parsed(R"({"IsDefault":"true"})")), TypeError);
    EXPECT_THROW(parseJellyfinStreamFields(parsed(R"({"Codec":5})")), TypeError);
    EXPECT_NO_THROW(parseJellyfinStreamFields(parsed(R"({"Codec":null,"IsExternal":"yes"})")));
}

// A reader that records what the walk passes it.
struct RecordingReader
{
    // The lists are mutable because the reader's methods are const, and the test reads them back
    // from its own reader object after the walk.
    mutable QList<int> audioOrdinals;
    mutable QList<int> subtitleOrdinals;

    std::optional<FileInfoStreamType> typeOf(const JsonValue &stream) const
    {
        const QString t = stream.member("t").text().value_or(QString());
        if (t == u"v")
            return FileInfoStreamType::video;
        if (t == u"a")
            return FileInfoStreamType::audio;
        if (t == u"s")
            return FileInfoStreamType::subtitle;
        // Any other or missing "t" has no stream type, so the entry becomes no track.
        return std::nullopt;
    }
    MediaAudioTrack toAudioTrack(const JsonValue &, int ordinal) const
    {
        audioOrdinals << ordinal;
        // The ordinal doubles as the id, which makes the numbering visible in the resulting track
        // as well.
        return MediaAudioTrack{.id = ordinal};
    }
    MediaSubtitleTrack toSubtitleTrack(const JsonValue &, int ordinal) const
    {
        subtitleOrdinals << ordinal;
        return MediaSubtitleTrack{.id = ordinal};
    }
};

// Ordinals start at 1 and are counted separately for each kind: the two audio streams get 1 and 2,
// although a string and a subtitle stand between them.
TEST(StreamWalk, KeepsTheFirstVideoAndNumbersTracksPerKind)
{
    const RecordingReader reader;
    int malformed = 0;
    const MalformedStreamCallback<JsonValue> onMalformed = [&](std::exception_ptr, const JsonValue &) { ++malformed; };
    const FileInfoStreams<JsonValue> walked = walkStreams(
            parsed(R"([{"t":"v","n":1},{"t":"v","n":2},{"t":"a"},"x",{"t":"s"},{"t":"a"}])"), reader, onMalformed);
    ASSERT_TRUE(walked.videoStream);
    EXPECT_EQ(walked.videoStream->member("n").integer(), 1);
    EXPECT_EQ(reader.audioOrdinals, (QList<int>{1, 2}));
    EXPECT_EQ(reader.subtitleOrdinals, (QList<int>{1}));
    // The string "x" is skipped silently. The callback is for streams the reader fails on, not for
    // entries that are no streams.
    EXPECT_EQ(malformed, 0);
    // A null in place of the list gives an empty result instead of an exception.
    EXPECT_TRUE(walkStreams(parsed("null"), reader).audioTracks.isEmpty());
}

TEST(StreamWalk, AMalformedStreamGoesToTheCallbackOrFailsTheWalk)
{
    // The second entry is audio without an id, which the Plex reader cannot turn into a track.
    const JsonValue plex = parsed(R"([{"streamType":2,"id":1},{"streamType":2},{"streamType":3,"id":3}])");
    QList<JsonValue> rejected;
    const MalformedStreamCallback<JsonValue> onMalformed = [&](std::exception_ptr, const JsonValue &s) {
        rejected << s;
    };
    const FileInfoStreams<JsonValue> walked = walkStreams(plex, PlexFileInfoStreamReader{}, onMalformed);
    // The walk goes on after the rejected stream, so the subtitle behind it is still read.
    EXPECT_EQ(walked.audioTracks.size(), 1);
    EXPECT_EQ(walked.subtitleTracks.size(), 1);
    ASSERT_EQ(rejected.size(), 1);
    EXPECT_TRUE(rejected[0].member("id").isNull());
    // Without a callback, the first bad stream ends the whole walk with its exception.
    EXPECT_THROW(walkStreams(plex, PlexFileInfoStreamReader{}), FormatException);

    // The numeric Codec makes the second stream fail. The third has no Index, so its id and index
    // come from its ordinal, which shows whether the failure used up number 2.
    const JsonValue jellyfin = parsed(R"([{"Type":"Audio","Index":1},{"Type":"Audio","Codec":7},{"Type":"Audio"}])");
    int failures = 0;
    const MalformedStreamCallback<JsonValue> count = [&](std::exception_ptr, const JsonValue &) { ++failures; };
    const FileInfoStreams<JsonValue> jf = walkStreams(jellyfin, JellyfinFileInfoStreamReader{}, count);
    EXPECT_EQ(failures, 1);
    ASSERT_EQ(jf.audioTracks.size(), 2);
    EXPECT_EQ(jf.audioTracks[1].id, 3) << "the failed stream's number stays used";
    EXPECT_EQ(jf.audioTracks[1].index, 3);
}

TEST(JellyfinStreamReaders, SubtitleDeliveryDecidesTheKey)
{
    const MediaSubtitleTrack external = JellyfinFileInfoStreamReader::toSubtitleTrack(
            parsed(R"({"Type":"Subtitle","IsExternal":false,"DeliveryMethod":"External","DeliveryUrl":"/s"})"), 1);
    EXPECT_FALSE(external.external);
    EXPECT_TRUE(external.usesExternalDelivery);
    EXPECT_EQ(external.key, "/s");
    // The DeliveryUrl is the same as above. Only the delivery method differs, and "Embed" leaves
    // the track without a key.
    const MediaSubtitleTrack embedded = JellyfinFileInfoStreamReader::toSubtitleTrack(
            parsed(R"({"Type":"Subtitle","DeliveryMethod":"Embed","DeliveryUrl":"/s"})"), 1);
    EXPECT_EQ(embedded.key, std::nullopt);
}

} // namespace
} // namespace zorvan
