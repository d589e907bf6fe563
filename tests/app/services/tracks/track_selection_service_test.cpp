/*
 * Runs the choice of audio and subtitle tracks against hand-built track lists, server data, user
 * profiles and carried-over choices, and checks both the chosen id and the rule that won. Most
 * tests give the service a null player and call its selectors directly, since deciding works on
 * the tracks passed in. The apply tests use a fake player, run a whole pass and compare the
 * recorded command strings, so command order counts there. Tables keep inputs beside expected
 * results, and each loop builds a new service per row so that no state carries over.
 */
#include "app/services/tracks/track_selection_service.h"
#include "app/utils/errors.h"

#include "tests/app/services/fake_track_player.h"
#include "tests/app/services/track_fixtures.h"

#include "tests/support/coro.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::audio;
using test::audioStream;
using test::stream;
using test::sub;
using test::text;
using P = TrackSelectionPriority;

namespace {

// A null language leaves the item with no wish of its own, so that the rules ranked after it can
// be reached.
MediaItem movieWithAudio(MediaBackend backend, const char *audioLanguage = nullptr)
{
    return MediaItem::create(backend, QStringLiteral("42"), MediaKind::movie, {.audioLanguage = text(audioLanguage)});
}

// The mode is optional because the audio rows have no use for one; the subtitle rows depend on it.
MediaServerUserProfile profile(std::optional<SubtitlePlaybackMode> mode, const char *audioLanguage,
                               const char *subtitleLanguage)
{
    return MediaServerUserProfile{.defaultAudioLanguage = text(audioLanguage),
                                  .defaultSubtitleLanguage = text(subtitleLanguage),
                                  .subtitleMode = mode};
}

// English stands first, so the first-track fallback yields id 1, while a rule that wants Japanese
// yields id 2. That keeps the two outcomes apart.
const QList<AudioTrack> twoAudio{audio("1", "eng", "eac3", 6), audio("2", "jpn", "aac", 2)};

} // namespace

TEST(TrackSelectionService, AudioPrecedence)
{
    // The server numbers its streams 100 and 101 while the player uses 1 and 2, so the selected
    // stream has to be matched by its facts: ja/aac/2 leads to jpn/aac/2, which is id 2.
    MediaSourceInfo serverPicksJapanese;
    serverPicksJapanese.audioTracks = {audioStream(100, "en", "eac3", 6), audioStream(101, "ja", "aac", 2)};
    serverPicksJapanese.audioTracks[1].selected = true;
    MediaSourceInfo jellyfinDefault;
    jellyfinDefault.audioTracks = {audioStream(0, "en", "eac3", 6), audioStream(1, "ja", "aac", 2)};
    // The index alone points to the Japanese stream here. The Jellyfin row follows it to id 2,
    // while the Plex row with the same data falls through to the first track, id 1.
    jellyfinDefault.defaultAudioStreamIndex = 1;
    AudioTrack defaultFlagged = twoAudio[1];
    // Flagging the second track keeps this result distinct from the first-track fallback. The flag
    // sits on a copy, so the other rows still see the shared list as it was.
    defaultFlagged.isDefault = true;

    // Weaker sources are often set to disagree with the expected winner. In the first row both the
    // server and the item language want Japanese, yet the carried English track wins. The profile
    // row carries a French track that fits neither candidate, so the choice falls through to the
    // profile's ja and id 2.
    const struct
    {
        const char *name;
        std::optional<AudioTrack> carried;
        std::optional<MediaSourceInfo> info;
        MediaBackend backend;
        const char *itemLanguage;
        std::optional<MediaServerUserProfile> user;
        QList<AudioTrack> tracks;
        const char *id;
        P priority;
    } cases[] = {
            {"carried over server", audio("carried", "eng", "eac3", 6), serverPicksJapanese, MediaBackend::plex, "ja",
             std::nullopt, twoAudio, "1", P::navigation},
            {"server over item language", std::nullopt, serverPicksJapanese, MediaBackend::plex, "en", std::nullopt,
             twoAudio, "2", P::serverSelected},
            {"jellyfin default index", std::nullopt, jellyfinDefault, MediaBackend::jellyfin, nullptr, std::nullopt,
             twoAudio, "2", P::serverSelected},
            {"plex ignores the default index", std::nullopt, jellyfinDefault, MediaBackend::plex, nullptr, std::nullopt,
             twoAudio, "1", P::defaultTrack},
            {"item language over profile", std::nullopt, std::nullopt, MediaBackend::plex, "ja",
             profile(std::nullopt, "en", nullptr), twoAudio, "2", P::perMedia},
            {"profile", audio("carried", "fre"), std::nullopt, MediaBackend::plex, nullptr,
             profile(std::nullopt, "ja", nullptr), twoAudio, "2", P::profile},
            {"default flag",
             std::nullopt,
             std::nullopt,
             MediaBackend::plex,
             nullptr,
             std::nullopt,
             {twoAudio[0], defaultFlagged},
             "2",
             P::defaultTrack},
            {"first track", std::nullopt, std::nullopt, MediaBackend::plex, nullptr, std::nullopt, twoAudio, "1",
             P::defaultTrack},
    };
    for (const auto &c : cases) {
        const TrackSelectionService service(nullptr, c.user, movieWithAudio(c.backend, c.itemLanguage), c.info);
        const auto result = service.selectAudioTrack(c.tracks, c.carried);
        // A failed ASSERT leaves the whole test, which keeps the dereferences below from touching
        // an empty result.
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->track.id, QString::fromUtf8(c.id)) << c.name;
        EXPECT_EQ(result->priority, c.priority) << c.name;
    }
    const TrackSelectionService service(nullptr, std::nullopt, movieWithAudio(MediaBackend::plex), std::nullopt);
    // Without tracks there is no audio result at all, whereas an empty subtitle list can still
    // yield the off track.
    EXPECT_FALSE(service.selectAudioTrack({}, std::nullopt));
    // With autoSelectAudio off the profile chooses nothing.
    MediaServerUserProfile manual = profile(std::nullopt, "ja", nullptr);
    // The profile still prefers ja, which would otherwise fit track 2, so the empty result comes
    // from this switch.
    manual.autoSelectAudio = false;
    EXPECT_FALSE(TrackSelectionService::findAudioTrackByProfile(twoAudio, manual));
}

TEST(TrackSelectionService, SubtitlePrecedenceAndPending)
{
    const QList<SubtitleTrack> tracks{sub("1", "eng", "subrip", "English"), sub("2", "fre", "subrip", "French")};
    MediaSourceInfo plexSelectsFrench;
    plexSelectsFrench.subtitleTracks = {stream(10, "en", "srt", "English"), stream(11, "fr", "srt", "French")};
    plexSelectsFrench.subtitleTracks[1].selected = true;
    MediaSourceInfo plexSelectsNone;
    // A listed stream with none selected means the server chose no subtitles. That becomes the off
    // track once a player track exists or waiting is disabled; until then the answer stays open.
    plexSelectsNone.subtitleTracks = {stream(10, "en", "srt", "English")};
    MediaSourceInfo plexTwoNone = plexSelectsFrench;
    // Two streams are listed and none is selected. If the player reports just the French track,
    // the English one may still arrive, so an English intent stays pending. Against the
    // single-stream list above, one reported track is already the full count, so the same intent
    // is declined and the server's off applies.
    plexTwoNone.subtitleTracks[1].selected.reset();
    MediaSourceInfo jellyfinOff;
    jellyfinOff.subtitleTracks = {stream(0, "en", "srt")};
    // The value -1 is an explicit off, not a missing index. It takes effect even with an empty
    // track list and waiting enabled, and it outranks the profile's mode.
    jellyfinOff.defaultSubtitleStreamIndex = -1;
    SubtitleTrack defaultFlagged = tracks[1];
    // Two rows end on this track for different reasons: mode always picks it for its language, fr,
    // while defaultMode ignores the profile's en and follows the flag. The id is 2 both times, so
    // the priority tells them apart.
    defaultFlagged.isDefault = true;
    const auto englishIntent = SubtitlePreference::intent({.language = text("en"), .codec = text("subrip")});
    const auto always = profile(SubtitlePlaybackMode::always, nullptr, "fr");

    const struct
    {
        const char *name;
        std::optional<SubtitlePreference> preference;
        std::optional<MediaSourceInfo> info;
        MediaBackend backend;
        std::optional<MediaServerUserProfile> user;
        QList<SubtitleTrack> tracks;
        // Permits an empty answer while tracks may still arrive. Two rows share plexSelectsNone
        // and an empty list: true gives no result, false gives off. Without server data there is
        // nothing to wait for, so the "nothing" row is off at once despite true.
        bool wait;
        std::optional<const char *> id; // none: pending
        P priority;
    } cases[] = {
            {"preference over server", englishIntent, plexSelectsFrench, MediaBackend::plex, always, tracks, true, "1",
             P::navigation},
            {"off preference", SubtitlePreference::off(), plexSelectsFrench, MediaBackend::plex, std::nullopt, tracks,
             true, "no", P::navigation},
            {"server over mode", std::nullopt, plexSelectsFrench, MediaBackend::plex,
             profile(SubtitlePlaybackMode::none, nullptr, nullptr), tracks, true, "2", P::serverSelected},
            {"plex lists but selects none: pending",
             std::nullopt,
             plexSelectsNone,
             MediaBackend::plex,
             std::nullopt,
             {},
             true,
             std::nullopt,
             P::off},
            {"plex lists but selects none: off once tracks exist", std::nullopt, plexSelectsNone, MediaBackend::plex,
             std::nullopt, tracks, true, "no", P::serverSelected},
            {"plex lists but selects none: off without waiting",
             std::nullopt,
             plexSelectsNone,
             MediaBackend::plex,
             std::nullopt,
             {},
             false,
             "no",
             P::serverSelected},
            {"jellyfin index -1 before any track",
             std::nullopt,
             jellyfinOff,
             MediaBackend::jellyfin,
             always,
             {},
             true,
             "no",
             P::serverSelected},
            {"mode over default",
             std::nullopt,
             std::nullopt,
             MediaBackend::jellyfin,
             always,
             {tracks[0], defaultFlagged},
             true,
             "2",
             P::profile},
            {"defaultMode is no profile",
             std::nullopt,
             std::nullopt,
             MediaBackend::jellyfin,
             profile(SubtitlePlaybackMode::defaultMode, nullptr, "en"),
             {tracks[0], defaultFlagged},
             true,
             "2",
             P::defaultTrack},
            {"nothing: off", std::nullopt, std::nullopt, MediaBackend::plex, std::nullopt, {}, true, "no", P::off},
            {"intent for a stream not yet reported: pending",
             englishIntent,
             plexTwoNone,
             MediaBackend::plex,
             std::nullopt,
             {tracks[1]},
             true,
             std::nullopt,
             P::off},
            {"intent declined once every embedded stream is reported",
             englishIntent,
             plexSelectsNone,
             MediaBackend::plex,
             std::nullopt,
             {tracks[1]},
             true,
             "no",
             P::serverSelected},
    };
    for (const auto &c : cases) {
        const TrackSelectionService service(nullptr, c.user, movieWithAudio(c.backend), c.info);
        const auto result = service.selectSubtitleTrack(c.tracks, c.preference, std::nullopt, c.wait);
        // Pending is an empty result, not the off track with id "no". The row has to end here
        // because there is nothing to dereference, which also means its priority is not compared.
        if (!c.id) {
            EXPECT_FALSE(result) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->track.id, QString::fromUtf8(*c.id)) << c.name;
        EXPECT_EQ(result->priority, c.priority) << c.name;
    }
}

TEST(TrackSelectionService, ProfileModesAndForcedTracks)
{
    // Forced by its flag and in the preferred language, so it wins over the plain English track
    // listed before it as well as the forced Japanese one.
    SubtitleTrack englishForced = sub("1", "eng", "subrip", "English");
    englishForced.isForced = true;
    const SubtitleTrack signs = sub("2", "jpn", "ass", "Signs (Forced)"); // forced by its title
    const SubtitleTrack english = sub("3", "eng", "subrip", "Full");
    SubtitleTrack french = sub("4", "fre", "subrip");
    // The flag sits on a track outside the preferred language to separate the steps. With foreign
    // audio, English beats it, but it beats an unflagged track listed earlier. With English audio,
    // smart mode ends at off and ignores the flag.
    french.isDefault = true;

    const struct
    {
        const char *name;
        SubtitlePlaybackMode mode;
        const char *audioLanguage; // of the selected audio track
        QList<SubtitleTrack> tracks;
        const char *id;
    } cases[] = {
            {"smart, audio in a preferred language: forced preferred",
             SubtitlePlaybackMode::smart,
             "en",
             {english, englishForced, signs},
             "1"},
            {"smart, audio preferred: any forced", SubtitlePlaybackMode::smart, "en", {english, signs}, "2"},
            {"smart, audio preferred: off", SubtitlePlaybackMode::smart, "en", {english, french}, "no"},
            {"smart, foreign audio: preferred language", SubtitlePlaybackMode::smart, "ja", {french, english}, "3"},
            {"smart, foreign audio: default flag", SubtitlePlaybackMode::smart, "ja", {signs, french}, "4"},
            {"smart, foreign audio: first track", SubtitlePlaybackMode::smart, "ja", {signs}, "2"},
            {"always without tracks: off", SubtitlePlaybackMode::always, "ja", {}, "no"},
            {"onlyForced", SubtitlePlaybackMode::onlyForced, "ja", {english, signs}, "2"},
            {"none", SubtitlePlaybackMode::none, "ja", {english}, "no"},
    };
    for (const auto &c : cases) {
        // Both preferred languages are English, so in the smart rows en audio counts as preferred
        // and ja as foreign.
        const TrackSelectionService service(nullptr, profile(c.mode, "en", "en"),
                                            movieWithAudio(MediaBackend::jellyfin), std::nullopt);
        const auto result = service.selectSubtitleTrack(c.tracks, std::nullopt, audio("1", c.audioLanguage));
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->track.id, QString::fromUtf8(c.id)) << c.name;
        // An off result from a mode still carries the profile priority: the profile has decided,
        // and the default-track rule gets no turn.
        EXPECT_EQ(result->priority, P::profile) << c.name;
    }
}

TEST(TrackSelectionService, BestSubtitleMatchAndLanguageMatches)
{
    const TrackSelectionService service(nullptr, std::nullopt, movieWithAudio(MediaBackend::plex), std::nullopt);
    SubtitleTrack a = sub("1", "en", "subrip", "A");
    SubtitleTrack b = sub("2", "en", "subrip", "B");
    a.uri = b.uri = QStringLiteral("/tmp/shared.srt");
    // A URI shared by two tracks does not decide; the three passes do.
    SubtitleTrack wanted = sub("7", "en", "subrip", "B");
    wanted.uri = a.uri;
    // Id 7 belongs to neither candidate, and language and codec tie, so title B decides for id 2.
    EXPECT_EQ(service.findBestSubtitleMatch({a, b}, wanted)->id, u"2");
    // With just a language to go on, both candidates tie and the first one is taken.
    EXPECT_EQ(service.findBestSubtitleMatch({a, b}, sub("9", "en"))->id, u"1");
    // The off track comes back although the candidates do not contain it, so a wish for no
    // subtitles is kept.
    EXPECT_EQ(service.findBestSubtitleMatch({a}, sub("no"))->id, u"no");
    // An equal id is not enough: French against English finds nothing.
    EXPECT_FALSE(service.findBestSubtitleMatch({a}, sub("1", "fr")));

    EXPECT_TRUE(TrackSelectionService::languageMatches(text("en-US"), text("en")));
    EXPECT_TRUE(TrackSelectionService::languageMatches(text("ger"), text("de")));
    // A missing language is no match, not a wildcard.
    EXPECT_FALSE(TrackSelectionService::languageMatches(std::nullopt, text("en")));
}

TEST(TrackSelectionService, ApplyOrderSpeedAndSecondary)
{
    // Commands are compared as an ordered list, with audio before subtitle and the optional ones
    // last. Speed 1.0 sends no command. No row sets both a speed and a working secondary, so their
    // relative order is not pinned here.
    const struct
    {
        double speed;
        // Track 9 is not in the player's list; its facts, fre and subrip, resolve to id 3.
        std::optional<SubtitlePreference> secondary;
        QStringList commands;
    } cases[] = {
            {1.0, std::nullopt, {"aid 1", "sid no"}},
            {1.25, std::nullopt, {"aid 1", "sid no", "speed 1.25"}},
            {1.0, SubtitlePreference::track(sub("9", "fre", "subrip")), {"aid 1", "sid no", "secondary-sid 3"}},
            // A secondary that resolves to the off track selects nothing.
            {1.0, SubtitlePreference::track(sub("no")), {"aid 1", "sid no"}},
    };
    for (const auto &c : cases) {
        test::FakeTrackPlayer player;
        // The entry "auto" is listed first, yet the expected command is "aid 1", so it must not be
        // taken for the first real track.
        player.tracks = {.audio = {audio("auto"), audio("1", "eng")},
                         .subtitle = {sub("2", "eng", "subrip"), sub("3", "fre", "subrip")}};
        TrackSelectionService service(&player, std::nullopt, movieWithAudio(MediaBackend::plex), std::nullopt);
        QList<SharedFuture<void>> dispatched;
        TrackSelectionPass pass{.isCurrent = [] { return true; },
                                .onMutationDispatched = [&](SharedFuture<void> f) { dispatched << f; },
                                .playbackSpeed = c.speed,
                                .secondaryPreference = c.secondary};
        EXPECT_TRUE(test::runTask(service.selectAndApplyTracks(pass)));
        EXPECT_EQ(player.commands, c.commands);
        // Each command must report one future through the callback, so a command sent without
        // reporting it shows up as a count mismatch.
        EXPECT_EQ(dispatched.size(), c.commands.size());
    }
}

TEST(TrackSelectionService, ApplyStopsWhenSupersededAndNeedsAPlayer)
{
    test::FakeTrackPlayer player;
    player.tracks = {.audio = {audio("1", "eng")}, .subtitle = {sub("2", "eng")}};
    TrackSelectionService service(&player, std::nullopt, movieWithAudio(MediaBackend::plex), std::nullopt);
    // Calls 1 to 3 answer true and the fourth answers false. The limit depends on how often the
    // service asks during the audio step, so adding or removing a check there means adjusting this
    // number.
    int checks = 0;
    // Current for the audio step only: the pass ends before the subtitle command.
    TrackSelectionPass pass{.isCurrent = [&] { return ++checks <= 3; }, .playbackSpeed = 1.25};
    EXPECT_FALSE(test::runTask(service.selectAndApplyTracks(pass)));
    // Speed 1.25 would have added its own command, so the single entry shows that the later steps
    // were skipped too.
    EXPECT_EQ(player.commands, QStringList{QStringLiteral("aid 1")});

    TrackSelectionService decideOnly(nullptr, std::nullopt, movieWithAudio(MediaBackend::plex), std::nullopt);
    // The pass is current, so the error comes from the null player alone.
    EXPECT_THROW(test::runTask(decideOnly.selectAndApplyTracks({.isCurrent = [] { return true; }})), StateError);
}
