/*
 * Walks a small JSON list of streams through the Jellyfin reader and checks what comes out as the
 * video stream, the audio tracks and the subtitle tracks. The entries are chosen for their gaps: a
 * missing index, a type in capitals, and subtitles that differ only in how their delivery is
 * described.
 */
#include "app/services/file_info_parser.h"

#include "app/utils/decoded_json.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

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

    // "AUDIO" in capitals still counts as audio. The bare string and the embedded image neither
    // stop the walk nor turn up among the audio or subtitle tracks.
    ASSERT_EQ(walked.audioTracks.size(), 1);
    const MediaAudioTrack &audio = walked.audioTracks[0];
    EXPECT_EQ(audio.id, 1) << "no Index: its number within its kind";
    EXPECT_EQ(audio.language, "German");
    EXPECT_EQ(audio.languageCode, "ger");
    EXPECT_EQ(audio.channels, 6);
    EXPECT_EQ(audio.selected, true);

    ASSERT_EQ(walked.subtitleTracks.size(), 3);
    // An Index that is present is taken as it stands: 4, not the position among the subtitles.
    EXPECT_EQ(walked.subtitleTracks[0].id, 4);
    EXPECT_TRUE(walked.subtitleTracks[0].forced);
    EXPECT_EQ(walked.subtitleTracks[0].key, "/Videos/1/s.srt") << "delivered externally";
    EXPECT_TRUE(walked.subtitleTracks[0].usesExternalDelivery);
    // Delivered externally is not the same as external: this entry has DeliveryMethod but no
    // IsExternal, the next one the reverse.
    EXPECT_FALSE(walked.subtitleTracks[0].external);
    EXPECT_EQ(walked.subtitleTracks[1].key, "/Videos/1/t.srt");
    EXPECT_TRUE(walked.subtitleTracks[1].external);
    EXPECT_EQ(walked.subtitleTracks[2].key, std::nullopt) << "an embedded stream's URL is not a sidecar";
}

} // namespace
} // namespace zorvan
