/*
 * Checks how the streams of a Plex media part become MediaStream records, and what is made up from
 * the version summary and the file name when the part lists none. The same JSON passes through
 * both tree types of test::BothJsonTrees. Later tests narrow down to single streams, first to the
 * Dolby Vision and HDR flags and then to the display criteria, on which the HDR flag of a listed
 * stream partly depends.
 */
#include "app/models/plex/plex_streams.h"

#include "tests/app/models/plex/plex_json_trees.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::jsonTree;

namespace {

template <typename V>
class PlexStreams : public ::testing::Test
{
protected:
    // The part goes in twice: its Stream member as the list to read, and the whole part for the
    // fallback, which looks at the file name. A part without Stream is allowed and leads straight
    // to the fallback.
    QList<MediaStream> streams(const char *version, const char *part)
    {
        const V v = jsonTree<V>(version);
        const V p = jsonTree<V>(part);
        return mediaStreamsFromPlexPart(json_view::member(p, "Stream"), v, p);
    }
};
TYPED_TEST_SUITE(PlexStreams, test::BothJsonTrees);

using zorvan::test::q;

} // namespace

TYPED_TEST(PlexStreams, FallbackFollowsTheVersionSummaryAndFileWords)
{
    // None of these parts lists a stream, so all output is fallback. An HDR word is enough for a
    // video stream even when the codec is unknown, and a codec or a channel count is enough for
    // audio. Ids are the version id plus the kind, as in 7:audio, or video:video when the version
    // has no id.
    const struct
    {
        const char *name;
        const char *version;
        const char *part;
        // kinds, "v" HDR video (+"dv" for Dolby Vision), "a<channels>" audio
        QStringList expected;
    } cases[] = {
            {"DV and HDR10 between dots",
             R"({"id": 7, "audioCodec": "eac3", "audioChannels": 6, "videoCodec": "hevc"})",
             R"({"file": "/m/Film.2160p.DV.HDR10.mkv"})",
             {q("7:video hevc hdr dv"), q("7:audio eac3 6 default")}},
            {"no HDR words",
             R"({"id": 7, "audioCodec": "eac3", "audioChannels": 6})",
             R"({"file": "/m/Film.mkv"})",
             {q("7:audio eac3 6 default")}},
            {"nothing to say", R"({"id": 7})", R"({"file": "/m/Film.mkv"})", {}},
            {"HDR10+ gives the token hdr10",
             R"({"videoProfile": "main 10"})",
             R"({"file": "/m/Film HDR10+.mkv"})",
             {q("video:video  hdr")}},
            {"a longer word is no hint", R"({"displayTitle": "4K DOVIMAX"})", R"({})", {}},
            {"hints from the titles, channels as text",
             R"({"extendedDisplayTitle": "4K Dolby Vision / dolbyvision", "audioChannels": "2"})",
             R"({})",
             {q("video:video  hdr dv"), q("audio:audio  2 default")}},
            {"a bare HLG", R"({"displayTitle": "HLG"})", R"({})", {q("video:video  hdr")}},
    };
    for (const auto &c : cases) {
        QStringList got;
        for (const MediaStream &s : this->streams(c.version, c.part)) {
            // Flattens a stream into one line, so that a failure shows all its properties
            // together.
            QString line = s.id;
            if (s.kind == MediaStreamKind::video)
                line += QLatin1Char(' ') + s.codec.value_or(QString()) + (s.isHdr ? q(" hdr") : QString())
                        + (s.isDolbyVision ? q(" dv") : QString());
            else
                line += QLatin1Char(' ') + s.codec.value_or(QString())
                        + (s.channels ? QLatin1Char(' ') + QString::number(*s.channels) : QString())
                        + (s.isDefault ? q(" default") : QString());
            EXPECT_FALSE(s.forced);
            // A missing codec leaves two spaces in a row or one at the end. Both sides are
            // normalised in the same way, so the table need not care.
            got.append(line.replace(q("  "), q(" ")).trimmed());
        }
        QStringList expected;
        // Taken by value because replace changes the string in place and the table is const.
        for (QString e : c.expected)
            expected.append(e.replace(q("  "), q(" ")).trimmed());
        EXPECT_EQ(got, expected) << c.name;
    }
}

TYPED_TEST(PlexStreams, ReadsEntriesAndAddsMissingFallbackKinds)
{
    // The j delimiter is needed because the text "English (SRT)" contains a parenthesis followed
    // by a quote, which would end a plain raw string. Streams come out in list order, here video,
    // subtitle, audio, and the lyric entry of type 4 and the bare text are skipped.
    const QList<MediaStream> s =
            this->streams(R"({"id": 3, "audioCodec": "aac", "audioChannels": 2, "displayTitle": "4K HDR"})",
                          R"j({"Stream": [
                {"streamType": "1", "codec": "hevc", "width": 3840, "height": 2160},
                {"streamType": 4, "id": 99},
                "not a map",
                {"streamType": 3, "key": "/library/streams/5", "selected": true, "default": false, "forced": "1",
                 "extendedDisplayTitle": "English (SRT)"},
                {"streamType": 2, "id": 12, "key": "/ignored", "channels": "6", "default": 1, "frameRate": "23.976"}
            ]})j");
    ASSERT_EQ(s.size(), 3); // the fallback audio is not added: an audio stream is present
    EXPECT_EQ(s[0].kind, MediaStreamKind::video);
    EXPECT_EQ(s[0].id, q("0"));
    EXPECT_FALSE(s[0].isHdr); // SDR assumed: the version's words do not count when the stream is listed
    EXPECT_EQ(s[1].kind, MediaStreamKind::subtitle);
    EXPECT_EQ(s[1].id, q("1")); // the lyric entry did not advance the default id
    EXPECT_EQ(s[1].key, q("/library/streams/5"));
    // The entry says selected true and default false, so either flag being set is enough.
    EXPECT_TRUE(s[1].isDefault);
    EXPECT_TRUE(s[1].forced);
    EXPECT_EQ(s[1].displayTitle, q("English (SRT)"));
    EXPECT_EQ(s[2].id, q("12"));
    // The audio entry has a key too, but it is not carried over as it is for the subtitle.
    EXPECT_EQ(s[2].key, std::nullopt);
    EXPECT_EQ(s[2].channels, 6);
    EXPECT_TRUE(s[2].isDefault);
    EXPECT_EQ(s[2].frameRate, 23.976);

    // Stream may be a single object. As neither video nor audio is listed, both fallbacks are
    // added behind the subtitle, video first, with the version id 3 in their ids.
    const QList<MediaStream> subtitlesOnly = this->streams(R"({"id": 3, "audioCodec": "aac", "displayTitle": "HDR10"})",
                                                           R"({"Stream": {"streamType": 3, "id": 4}})");
    ASSERT_EQ(subtitlesOnly.size(), 3);
    EXPECT_EQ(subtitlesOnly[0].kind, MediaStreamKind::subtitle);
    EXPECT_FALSE(subtitlesOnly[0].isDefault);
    EXPECT_EQ(subtitlesOnly[1].id, q("3:video"));
    EXPECT_EQ(subtitlesOnly[2].id, q("3:audio"));

    // Entries that are not objects count as no streams at all, so the audio fallback still
    // appears.
    const QList<MediaStream> noMaps = this->streams(R"({"audioCodec": "aac"})", R"({"Stream": [1, "x"]})");
    ASSERT_EQ(noMaps.size(), 1);
    EXPECT_EQ(noMaps[0].id, q("audio:audio"));
}

TYPED_TEST(PlexStreams, DolbyVisionAndHdrOfAVideoStream)
{
    const struct
    {
        const char *stream;
        bool dolbyVision;
        std::optional<int> profile;
        bool hdr;
    } cases[] = {
            {R"({"streamType": 1, "DOVIProfile": 0, "DOVIPresent": true, "width": 1920, "height": 1080})", true, 0,
             true},
            {R"({"streamType": 1, "DOVIProfile": 5, "width": 1920, "height": 1080})", true, 5, true},
            {R"({"streamType": 1, "DOVIProfile": 0, "width": 1920, "height": 1080})", false, std::nullopt, false},
            {R"({"streamType": 1, "colorTrc": "smpte2084", "width": 3840, "height": 2160})", false, std::nullopt, true},
            {R"({"streamType": 1, "colorTrc": "smpte2084"})", false, std::nullopt, false}, // no criteria
            {R"({"streamType": 1, "DOVIPresent": "1"})", true, std::nullopt, true}, // no criteria, DV alone
    };
    for (const auto &c : cases) {
        // An empty version and part ensure that size and hints can come from the stream alone.
        const TypeParam v = jsonTree<TypeParam>("{}");
        const TypeParam stream = jsonTree<TypeParam>(c.stream);
        const QList<MediaStream> s = mediaStreamsFromPlexPart(stream, v, v);
        ASSERT_EQ(s.size(), 1) << c.stream;
        EXPECT_EQ(s[0].isDolbyVision, c.dolbyVision) << c.stream;
        EXPECT_EQ(s[0].doviProfile, c.profile) << c.stream;
        EXPECT_EQ(s[0].isHdr, c.hdr) << c.stream;
    }
}

TYPED_TEST(PlexStreams, DisplayCriteriaFillDefaultTagsAndNeedASizeOrRate)
{
    const TypeParam version = jsonTree<TypeParam>(R"({"width": 3840, "height": "2160"})");
    const TypeParam pq = jsonTree<TypeParam>(R"({"colorTrc": " smpte2084 ", "frameRate": 23.976})");
    // The stream gives just a transfer and a rate. The transfer is trimmed, the matching bt2020
    // tags are filled in, and the size comes from the version, where the height is text.
    const std::optional<MediaDisplayCriteria> c = plexDisplayCriteriaFromJson(&version, &pq);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->transfer, q("smpte2084"));
    EXPECT_EQ(c->primaries, q("bt2020"));
    EXPECT_EQ(c->matrix, q("bt2020nc"));
    EXPECT_EQ(c->width, 3840); // from the version
    EXPECT_EQ(c->height, 2160);
    EXPECT_EQ(c->fps, 23.976);

    const TypeParam plain = jsonTree<TypeParam>(R"({"width": 1280, "height": 720})");
    // The type is named because a bare nullptr gives the compiler nothing to deduce it from.
    const std::optional<MediaDisplayCriteria> sdr = plexDisplayCriteriaFromJson<TypeParam>(nullptr, &plain);
    ASSERT_TRUE(sdr); // SDR by assumption, usable by its size
    EXPECT_EQ(sdr->transfer, q("bt709"));
    EXPECT_EQ(sdr->width, 1280);

    const TypeParam bare = jsonTree<TypeParam>(R"({"colorTrc": "smpte2084"})");
    // A transfer without any size or rate is not enough for a result.
    EXPECT_FALSE(plexDisplayCriteriaFromJson<TypeParam>(nullptr, &bare));
    // The version only supplements a stream: without one there are no criteria, although the
    // version has a complete size.
    EXPECT_FALSE(plexDisplayCriteriaFromJson<TypeParam>(&version, nullptr));
}
