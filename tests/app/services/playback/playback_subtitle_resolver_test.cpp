/*
 * Checks how PlaybackSubtitleResolver turns a source's streams, sidecar files and stored
 * preferences into a primary and a secondary subtitle choice. Its functions are called statically,
 * so each test builds its input and judges the returned value, with no call order to respect.
 * `resolve` makes the whole choice for opening playback; the others convert a server stream into a
 * player track, step through the choices, or match a picked stream to a track the player already
 * has. Most tests share the streams 7, 8 and 9 from subtitleSource.
 */
#include "app/services/playback/playback_subtitle_resolver.h"
#include "tests/support/media_items.h"

#include "tests/app/services/track_fixtures.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::plexItem;
using test::stream;
using test::sub;
using test::text;

namespace {

PlayerSubtitleSidecar sidecar(int streamId, const char *uri, bool external = true)
{
    const QString path = QString::fromUtf8(uri);
    // The path goes into both the id and the uri, so "/tmp/f.srt" gives the id
    // "external:/tmp/f.srt". The `external` argument sets just the outer field; the track itself
    // is marked external either way.
    return {.streamId = streamId,
            .track = {.id = QStringLiteral("external:") + path, .isExternal = true, .uri = path},
            .external = external};
}

// Two embedded streams (7 English, 8 French) and an external Spanish file (9).
MediaSourceInfo subtitleSource()
{
    MediaSourceInfo info;
    // Tests pick these by position: index 0 is stream 7, index 1 is stream 8 and index 2 is stream
    // 9.
    info.subtitleTracks = {stream(7, "en", "srt", "English"), stream(8, "fr", "ass", "French"), stream(9, "es", "srt")};
    // Only this stream gets a key. The sidecar addresses for stream 9 contain the same path, with
    // a host before it and sometimes a query after it.
    info.subtitleTracks[2].key = QStringLiteral("/library/streams/9");
    return info;
}

} // namespace

TEST(PlaybackSubtitleResolver, NothingToChooseIsOff)
{
    // Neither source info, preferences nor sidecars are given, and resolve must still return a
    // usable off selection.
    const auto selection = PlaybackSubtitleResolver::resolve({.item = plexItem(MediaKind::episode)});
    EXPECT_TRUE(selection.isOff());
    EXPECT_FALSE(selection.preference);
    EXPECT_TRUE(selection.sidecarsAtOpen().isEmpty());
}

TEST(PlaybackSubtitleResolver, PreferencesMapOntoSourceCandidates)
{
    // Built by the resolver itself, so it carries the id "source:8" that a track remembered from
    // earlier playback would have.
    const SubtitleTrack previousFrench =
            PlaybackSubtitleResolver::subtitleTrackForSource(subtitleSource().subtitleTracks[1]);
    const auto spanishFile = sidecar(9, "http://h/library/streams/9?token=t");
    // The first two rows both reach stream 8, by different routes: with preserve set, the id
    // "source:8" still names a stream of this file; without it the track counts as a wish, and 8
    // is the sole French stream. The third row asks for "spa" while stream 9 says "es", so two-
    // and three-letter language codes have to match each other.
    const struct
    {
        const char *name;
        std::optional<SubtitlePreference> preference;
        bool preserve;
        const char *trackId;
        std::optional<int> streamId;
    } cases[] = {
            {"source track kept on the same file", SubtitlePreference::track(previousFrench), true, "source:8", 8},
            {"demoted to an intent on another file", SubtitlePreference::track(previousFrench), false, "source:8", 8},
            {"an intent finds the external stream",
             SubtitlePreference::intent({.language = text("spa"), .external = true}), false, "source:9", 9},
            {"off", SubtitlePreference::off(), true, "no", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto selection = PlaybackSubtitleResolver::resolve({.mediaInfo = subtitleSource(),
                                                                  .item = plexItem(MediaKind::episode),
                                                                  .primaryPreference = c.preference,
                                                                  .preserveSubtitleSourceIdentity = c.preserve,
                                                                  .sidecars = {spanishFile}});
        EXPECT_EQ(selection.track.id, QString::fromUtf8(c.trackId)) << c.name;
        EXPECT_EQ(selection.streamId, c.streamId) << c.name;
        // The choice is settled here, even for off, so no preference is left over for later.
        EXPECT_FALSE(selection.preference) << c.name;
        // The sidecars are handed on whichever track wins, including when subtitles are off.
        EXPECT_EQ(selection.sidecars, QList<PlayerSubtitleSidecar>{spanishFile}) << c.name;
    }
    // A source-backed preference of a stream this source lacks: kept as an intent for the track manager.
    const SubtitleTrack german{.id = QStringLiteral("source:70"), .language = text("de"), .codec = text("srt")};
    const auto unresolved = PlaybackSubtitleResolver::resolve({.mediaInfo = subtitleSource(),
                                                               .item = plexItem(MediaKind::episode),
                                                               .primaryPreference = SubtitlePreference::track(german)});
    // Off alone does not tell "switched off" from "not found here". The preference that comes with
    // it marks the second case, and it keeps the language "de" so that a later match is possible.
    EXPECT_TRUE(unresolved.isOff());
    ASSERT_TRUE(unresolved.preference && unresolved.preference->intentValue());
    EXPECT_EQ(unresolved.preference->intentValue()->language, text("de"));
}

TEST(PlaybackSubtitleResolver, SecondaryRules)
{
    const auto english = SubtitlePreference::intent({.language = text("en")});
    const auto french = SubtitlePreference::intent({.language = text("fr")});
    const auto spanish = SubtitlePreference::intent({.language = text("es"), .external = true});
    const auto spanishFile = sidecar(9, "http://h/library/streams/9");
    // The primary is English, stream 7, in each row. French finds the embedded stream 8, which is
    // lost as a secondary once transcoding starts; Spanish finds stream 9, which has a sidecar
    // file and so stays. English as secondary fits just stream 7, already the primary, so the
    // result is empty and not the same stream twice.
    const struct
    {
        const char *name;
        bool transcoding;
        std::optional<SubtitlePreference> secondary;
        std::optional<int> secondaryStreamId;
    } cases[] = {
            {"embedded secondary while direct playing", false, french, 8},
            {"embedded secondary dropped while transcoding", true, french, std::nullopt},
            {"a file survives transcoding", true, spanish, 9},
            {"never the primary again", false, english, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto selection = PlaybackSubtitleResolver::resolve({.transcoding = c.transcoding,
                                                                  .mediaInfo = subtitleSource(),
                                                                  .item = plexItem(MediaKind::episode),
                                                                  .secondaryPreference = c.secondary,
                                                                  .primaryPreference = english,
                                                                  .sidecars = {spanishFile}});
        // The embedded primary is still reported while transcoding; in these rows the restriction
        // touches the secondary alone.
        EXPECT_EQ(selection.streamId, 7) << c.name;
        EXPECT_EQ(selection.secondaryStreamId, c.secondaryStreamId) << c.name;
    }
}

TEST(PlaybackSubtitleResolver, SidecarsAtOpenAreDistinct)
{
    const auto spanishFile = sidecar(9, "http://h/library/streams/9");
    // Stream 55 is not among the source's streams 7, 8 and 9.
    const auto orphan = sidecar(55, "/downloads/extra.srt");
    auto info = subtitleSource();
    const auto selection = PlaybackSubtitleResolver::resolve(
            {.mediaInfo = info,
             .item = plexItem(MediaKind::episode),
             .primaryPreference = SubtitlePreference::intent({.language = text("es"), .external = true}),
             .sidecars = {spanishFile, orphan}});
    ASSERT_TRUE(selection.sidecar);
    // The Spanish file is both the chosen sidecar and a member of the list, yet it must appear
    // once, or the player would be handed the same file twice. The unchosen file is still
    // included.
    EXPECT_EQ(selection.sidecarsAtOpen(), QList<SubtitleTrack>({spanishFile.track, orphan.track}));

    // A sidecar whose stream the server does not list is a candidate of its own.
    const auto orphanChosen =
            PlaybackSubtitleResolver::resolve({.item = plexItem(MediaKind::episode),
                                               .primaryPreference = SubtitlePreference::track(orphan.track),
                                               .preserveSubtitleSourceIdentity = true,
                                               .sidecars = {orphan}});
    // The track keeps its "external:" id and does not become "source:55", while the stream id is
    // still taken from the sidecar.
    EXPECT_EQ(orphanChosen.track.id, orphan.track.id);
    EXPECT_EQ(orphanChosen.streamId, 55);
}

TEST(PlaybackSubtitleResolver, SourceTracksAndChoices)
{
    MediaAudioTrack commentary{.id = 3,
                               .codec = text("aac"),
                               .language = text("English"),
                               .languageCode = text("en"),
                               .displayTitle = text("Commentary"),
                               .channels = 2,
                               .selected = true};
    const AudioTrack a = PlaybackSubtitleResolver::audioTrackForSource(commentary);
    // The language comes from the code "en" and not from the name "English", the title from the
    // display title, and `selected` turns into isDefault.
    EXPECT_EQ(a,
              (AudioTrack{.id = QStringLiteral("source:3"),
                          .title = text("Commentary"),
                          .language = text("en"),
                          .codec = text("aac"),
                          .channels = 2,
                          .isDefault = true}));

    // No language code is passed, so the result falls back to the language name "French" set on
    // the next line.
    MediaSubtitleTrack forced = stream(4, nullptr, "srt");
    forced.language = text("French");
    // The test sets no forced flag itself, just the word in the display title, and isForced is
    // still expected below.
    forced.displayTitle = text("French (Forced)");
    // Passing this file along is what gives the converted track its uri and its external mark.
    const auto file = sidecar(4, "/tmp/f.srt");
    const SubtitleTrack s = PlaybackSubtitleResolver::subtitleTrackForSource(forced, file);
    EXPECT_EQ(s.title, text("French (Forced)"));
    EXPECT_EQ(s.language, text("French"));
    EXPECT_TRUE(s.isForced && s.isExternal);
    EXPECT_EQ(s.uri, text("/tmp/f.srt"));
    // Without source info there is no list to look in, so the result is empty even for a plausible
    // stream id.
    EXPECT_FALSE(PlaybackSubtitleResolver::preferredTrackForSource(std::nullopt, 4));
    EXPECT_EQ(PlaybackSubtitleResolver::preferredTrackForSource(subtitleSource(), 8)->id, u"source:8");

    // The choices form a ring of three: off, 1, 2. From off, +1 gives 1, +3 goes all the way round
    // to off, and -1 wraps back to 2. Stream 99 is not in the ring and steps as if from off, so +1
    // gives 1.
    const QList<MediaSubtitleTrack> two{stream(1), stream(2)};
    const auto off = PlaybackSourceSubtitleChoice::offChoice();
    const PlaybackSourceSubtitleChoice first{false, 1};
    const PlaybackSourceSubtitleChoice second{false, 2};
    EXPECT_EQ(PlaybackSubtitleResolver::advanceSourceChoice(two, off, 1), first);
    EXPECT_EQ(PlaybackSubtitleResolver::advanceSourceChoice(two, off, 3), off);
    EXPECT_EQ(PlaybackSubtitleResolver::advanceSourceChoice(two, off, -1), second);
    EXPECT_EQ(PlaybackSubtitleResolver::advanceSourceChoice(two, {false, 99}, 1), first);
}

TEST(PlaybackSubtitleResolver, NativeTrackForAPickedStream)
{
    auto info = subtitleSource();
    // The player numbers its tracks itself: "5" here stands for source stream 9, so ids cannot be
    // compared across the two sides. Its language codes also have three letters where the source
    // uses two.
    SubtitleTrack spanishLoaded = sub("5", "spa", "subrip");
    spanishLoaded.isExternal = true;
    spanishLoaded.uri = QStringLiteral("http://h/library/streams/9?token=t");
    // The last expectation passes just the English track from this list. Stream 9 then has no
    // counterpart, and the result must be empty and not the nearest track.
    const QList<SubtitleTrack> player{sub("1", "eng", "subrip", "English"), sub("2", "fre", "ass", "French"),
                                      spanishLoaded};
    EXPECT_EQ(PlaybackSubtitleResolver::nativeTrackForSource({.streams = info.subtitleTracks,
                                                              .hasSidecar = true,
                                                              .playerTracks = player,
                                                              .requested = info.subtitleTracks[2]})
                      ->id,
              u"5");
    // An embedded stream needs no sidecar: source stream 8 is French, and the player's French
    // track is "2".
    EXPECT_EQ(PlaybackSubtitleResolver::nativeTrackForSource(
                      {.streams = info.subtitleTracks, .playerTracks = player, .requested = info.subtitleTracks[1]})
                      ->id,
              u"2");
    // A sidecar not yet loaded and not the session's primary: nothing stands for it.
    EXPECT_FALSE(PlaybackSubtitleResolver::nativeTrackForSource({.streams = info.subtitleTracks,
                                                                 .hasSidecar = true,
                                                                 .playerTracks = {player[0]},
                                                                 .requested = info.subtitleTracks[2]}));
}
