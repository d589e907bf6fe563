#include "app/services/tracks/track_matching.h"

#include "tests/app/services/track_fixtures.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::track_matching;
using test::audio;
using test::audioStream;
using test::stream;
using test::sub;
using test::text;

TEST(TrackMatching, LanguageAndCodecEquivalences)
{
    const struct
    {
        const char *a, *b;
        bool languages, exact;
    } languages[] = {
            {"eng", "en", true, false}, {"en", "en-US", true, true}, {"ger", "de", true, false},
            {"EN", "en", true, true},   {"fre", "de", false, false}, {nullptr, "en", false, false},
    };
    for (const auto &c : languages) {
        EXPECT_EQ(languagesMatch(text(c.a), text(c.b)), c.languages) << c.a << " " << c.b;
        EXPECT_EQ(languageCodesExactMatch(text(c.a), text(c.b)), c.exact) << c.a << " " << c.b;
    }

    const struct
    {
        const char *a, *b;
        bool matches;
    } audioCodecs[] = {
            {"ac3", "eac3", true},   {"a52", "eac3", false},   {"eac3", "ac3", true},    {"DTS", "dca", true},
            {"vorbis", "ogg", true}, {"ogg", "vorbis", false}, {"flac", nullptr, false}, {"pcm", "pcm", true},
    };
    for (const auto &c : audioCodecs)
        EXPECT_EQ(audioCodecsMatch(text(c.a), text(c.b)), c.matches) << c.a << " " << c.b;

    EXPECT_TRUE(subtitleCodecsMatch(text("subrip"), text("srt")));
    EXPECT_TRUE(subtitleCodecsMatch(text("hdmv_pgs_subtitle"), text("PGS")));
    EXPECT_FALSE(subtitleCodecsMatch(text("ass"), text("srt")));
    EXPECT_FALSE(subtitleCodecsMatch(std::nullopt, std::nullopt));
}

TEST(TrackMatching, SubtitleAndAudioScores)
{
    // eng/subrip/no title/equal forced against en/srt: 10 + 5 + 1 + 2, +1 for the ordinal.
    EXPECT_EQ(scoreSubtitleMatch(sub("1", "eng", "subrip"), stream(5, "en", "srt"), false), 18);
    EXPECT_EQ(scoreSubtitleMatch(sub("1", "en", "subrip"), stream(5, "en", "srt"), true), 20);
    EXPECT_EQ(titleScore(text("Commentary"), text("Director's Commentary"), std::nullopt), 3);
    EXPECT_EQ(titleScore(text("SDH"), text("Full"), text("Forced")), 0);
    // An untitled audio track gains the 2 title points against every stream.
    EXPECT_EQ(scoreAudioMatch(audio("1", "eng", "ac3", 6), audioStream(9, "en", "eac3", 6), false), 10 + 5 + 3 + 2);
}

TEST(TrackMatching, PlayerSubtitleToServerStream)
{
    const QList<MediaSubtitleTrack> streams{stream(11, "en", "srt"), stream(12, "fr", "ass")};

    // A source-backed id is taken at its word; an unparsable one is scored instead.
    EXPECT_EQ(findPlexTrackForMpvSubtitle(sub("source:12"), streams)->id, 12);
    EXPECT_EQ(findPlexTrackForMpvSubtitle(sub("source:x", "fr", "ass"), streams)->id, 12);

    // An external file whose URI names no stream's key matches nothing, even when its facts agree.
    SubtitleTrack external = sub("3", "en", "subrip");
    external.isExternal = true;
    external.uri = QStringLiteral("/tmp/other.srt");
    auto keyed = streams;
    keyed[1].key = QStringLiteral("/library/streams/12");
    EXPECT_FALSE(findPlexTrackForMpvSubtitle(external, keyed));
    external.uri = QStringLiteral("http://h/library/streams/12?t=1");
    EXPECT_EQ(findPlexTrackForMpvSubtitle(external, keyed)->id, 12);

    // Codec, title and forced evidence (10) are enough; codec and title alone (8) are not.
    const QList<MediaSubtitleTrack> titled{stream(21, nullptr, "srt", "Songs")};
    EXPECT_EQ(findPlexTrackForMpvSubtitle(sub("1", nullptr, "subrip", "Songs"), titled)->id, 21);
    SubtitleTrack forcedOnOneSide = sub("1", nullptr, "subrip", "Songs");
    forcedOnOneSide.isForced = true;
    EXPECT_FALSE(findPlexTrackForMpvSubtitle(forcedOnOneSide, titled));
}

TEST(TrackMatching, LowMetadataNeedsCompleteCatalogueAndUniqueBest)
{
    // Two bare embedded tracks against two bare streams: compatible, equal scores, ambiguous.
    const QList<SubtitleTrack> bare{sub("1"), sub("2")};
    const QList<MediaSubtitleTrack> twoStreams{stream(1), stream(2)};
    EXPECT_EQ(classifyDirectEmbeddedSubtitleCatalog(twoStreams, bare), DirectEmbeddedSubtitleCatalog::complete);
    EXPECT_FALSE(findPlexTrackForMpvSubtitle(bare[0], twoStreams, bare));

    // One language fact decides among an otherwise bare complete catalogue.
    const QList<SubtitleTrack> tagged{sub("1", "de"), sub("2")};
    const QList<MediaSubtitleTrack> sparse{stream(1, "de", "ass", "Signs"), stream(2, nullptr, "pgs", "Full")};
    EXPECT_EQ(findPlexTrackForMpvSubtitle(tagged[0], sparse, tagged)->id, 1);
    EXPECT_EQ(findMpvTrackForPlexSubtitle(sparse[0], tagged, sparse)->id, u"1");

    // Three embedded streams but only two player tracks: incomplete, no low-metadata step.
    const QList<MediaSubtitleTrack> three{stream(1, "de", "ass", "Signs"), stream(2, nullptr, "pgs", "Full"),
                                          stream(3)};
    EXPECT_EQ(classifyDirectEmbeddedSubtitleCatalog(three, tagged), DirectEmbeddedSubtitleCatalog::incomplete);
    EXPECT_FALSE(findPlexTrackForMpvSubtitle(tagged[1], three, tagged));
}

TEST(TrackMatching, ContainerTracksMatchByOrdinal)
{
    // An external file holding several streams: its entries line up with the embedded streams in order.
    SubtitleTrack first = sub("5", nullptr, nullptr, "Part A");
    SubtitleTrack second = sub("6", nullptr, nullptr, "Part B");
    for (auto *t : {&first, &second}) {
        t->isExternal = true;
        t->isContainer = true;
        t->uri = QStringLiteral("/tmp/all.mks");
    }
    const QList<SubtitleTrack> all{first, second};
    const QList<MediaSubtitleTrack> streams{stream(40), stream(41)};
    EXPECT_EQ(findPlexTrackForMpvSubtitle(second, streams, all)->id, 41);
    EXPECT_EQ(findMpvTrackForPlexSubtitle(streams[0], all, streams)->id, u"5");
    // Without the whole lists there is no ordinal and the weak evidence is not enough.
    EXPECT_FALSE(findMpvTrackForPlexSubtitle(streams[0], all));
}

TEST(TrackMatching, AudioBothDirections)
{
    const QList<MediaAudioTrack> streams{audioStream(1, "en", "eac3", 6), audioStream(2, "de", "ac3", 6),
                                         audioStream(3, "en", "eac3", 6)};
    const QList<AudioTrack> tracks{audio("1", "eng", "eac3", 6), audio("2", "ger", "ac3", 6),
                                   audio("3", "eng", "eac3", 6)};
    EXPECT_EQ(findPlexTrackForMpvAudio(tracks[1], streams, tracks)->id, 2);
    // Equal evidence: the ordinal point picks the third, not the first.
    EXPECT_EQ(findPlexTrackForMpvAudio(tracks[2], streams, tracks)->id, 3);
    EXPECT_EQ(findMpvTrackForPlexAudio(streams[2], tracks, streams)->id, u"3");
    // Without language the score stays below 10 unless codec, channels and title agree.
    EXPECT_FALSE(findPlexTrackForMpvAudio(audio("9", nullptr, "opus", 2, "X"), streams, {}));
    EXPECT_FALSE(findMpvTrackForPlexAudio(streams[0], {}, streams));
}

TEST(TrackMatching, IntentsByEvidenceBands)
{
    const SubtitleIntent english{.language = text("eng"), .codec = text("subrip")};
    const QList<SubtitleTrack> tracks{sub("1", "en", "ass"), sub("2", "en", "subrip"), sub("3", "fr", "subrip")};
    EXPECT_EQ(findNativeTrackForIntent(english, tracks)->id, u"2");

    // Identical evidence keys: none rather than the first.
    const QList<SubtitleTrack> twins{sub("1", "en", "subrip"), sub("2", "en", "subrip")};
    EXPECT_FALSE(findNativeTrackForIntent(english, twins));

    // Forced-ness must agree; "no" is not a candidate.
    const SubtitleIntent forced{.language = text("en"), .forced = true};
    SubtitleTrack signs = sub("4", "en", nullptr, "Signs & Songs");
    EXPECT_FALSE(findNativeTrackForIntent(forced, {signs, sub("no", "en")}));
    signs.isForced = true;
    EXPECT_EQ(findNativeTrackForIntent(forced, {signs})->id, u"4");

    // Without a language only a title score of 3 passes the gate.
    const SubtitleIntent commentary{.title = text("Commentary")};
    EXPECT_EQ(findNativeTrackForIntent(commentary, {sub("1", "en"), sub("2", "en", nullptr, "Director's Commentary")})
                      ->id,
              u"2");
    EXPECT_FALSE(findNativeTrackForIntent(commentary, {sub("1", "en")}));

    // Server side: languageCode first, external-ness as the fourth evidence.
    MediaSubtitleTrack sidecar = stream(8, "en", "srt");
    sidecar.key = QStringLiteral("/library/streams/8");
    const SubtitleIntent externalEnglish{.language = text("en"), .codec = text("srt"), .external = true};
    EXPECT_EQ(findSourceTrackForIntent(externalEnglish, {stream(7, "en", "srt"), sidecar})->id, 8);

    const AudioTrack carried = audio("carried", "ger", "ac3", 6);
    EXPECT_EQ(findSourceAudioTrackForIntent(
                      carried,
                      {audioStream(1, "en", "ac3", 6), audioStream(2, "de", "eac3", 2), audioStream(3, "de", "ac3", 6)})
                      ->id,
              3);
    EXPECT_EQ(findNativeAudioTrackForIntent(carried, {audio("no", "ger"), audio("2", "ger", "eac3", 6)})->id, u"2");
}
