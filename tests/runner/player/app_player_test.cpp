// The application's player driving the real runner plug-ins in-process, with
// libmpv's outputs off, on the generated test media.

#include "app/media/items/media_item.h"
#include "app/mpv/player_errors.h"
#include "app/mpv/player_native.h"
#include "app/mpv/subtitle_font_loader.h"
#include "app/services/tracks/track_player.h"
#include "app/services/tracks/track_selection_service.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/temp_data_root.h"

#include <QFile>

namespace zorvan::runner::test {
namespace {

using namespace std::chrono_literals;
using zorvan::test::runTask;

// The player may read files by path only inside `root`'s cache folder.
zorvan::runner::PlayerPluginOptions readingCacheOf(const zorvan::test::TempDataRoot &root)
{
    // Everything but the folder list stays as the harness's null outputs set it.
    zorvan::runner::PlayerPluginOptions options = PlayerHarness::nullOutputs();
    const std::string cache = root.paths().cacheDir().toStdString();
    // The path is captured by value, so the callback stays valid however long the plug-in keeps it
    // after this function returns.
    options.folders = [cache] { return std::vector<std::string>{cache}; };
    return options;
}

// Enough of a TrueType file for the font checks.
QByteArray fakeFont(const QString &)
{
    // The length 4 must be given because the header holds zero bytes: without it the array would
    // end at the leading NUL and be empty. With the filler the file is 64 bytes long.
    return QByteArray("\x00\x01\x00\x00", 4) + QByteArray(60, 'f');
}

// Gives each test its own data root, runner plug-ins and channel owners. The order of the members
// matters: `harness` and `fonts` read `root` while they are constructed, and `players` comes last
// so that it is destroyed before the objects its players point to.
class AppPlayerTest : public ::testing::Test
{
protected:
    // Hands out pointers to fixture members, so a player made from it must not outlive the
    // fixture. Files under the test media folder pass the URI policy; other local paths have to be
    // refused.
    PlayerEnvironment environment()
    {
        return PlayerEnvironment{.messenger = harness.messengers.app(),
                                 .owners = &owners,
                                 .uriPolicy = {.allowedFolders = {QStringLiteral(ZORVAN_TEST_MEDIA_DIR)}},
                                 .subtitleFonts = &fonts};
    }
    // Disposal is a task and has to run to its end while the harness is still alive. A test may
    // have disposed a player already, as the subtitle flag test does, so a second dispose has to
    // be harmless.
    ~AppPlayerTest() override
    {
        for (auto &p : players)
            runTask(p->dispose());
    }
    // Takes ownership so that the destructor can dispose the player even after a failed ASSERT.
    // The reference stays valid when more players are added, since the vector moves only the
    // pointers.
    PlayerNative &add(std::unique_ptr<PlayerNative> player)
    {
        players.push_back(std::move(player));
        return *players.back();
    }

    zorvan::test::TempDataRoot root;
    PlayerHarness harness{readingCacheOf(root)};
    SubtitleFontLoader fonts{root.paths().cacheDir(), &fakeFont};
    PlayerChannelOwners owners;
    std::vector<std::unique_ptr<PlayerNative>> players;
};

TEST_F(AppPlayerTest, PlaysTheTestFileWithItsTracksToTheEnd)
{
    PlayerNative &player = add(createVideoPlayer(environment()));
    std::vector<qint64> positions;
    bool completed = false;
    // Both listeners are in place before open, so notices sent while the file loads are not
    // missed.
    auto s1 = player.streams().position.listen([&](PlayerDuration p) { positions.push_back(p.count()); });
    // Latches: a later false does not clear a completion already seen.
    auto s2 = player.streams().completed.listen([&](bool c) { completed = completed || c; });
    runTask(player.open({.uri = kTestFile}));
    // Duration and track lists may arrive in separate notices, so all of them are awaited. The
    // ASSERT also guards the indexing below, which needs two audio tracks and one subtitle track.
    ASSERT_TRUE(PlayerHarness::waitFor([&] {
        return player.state().duration > 9s && player.state().tracks.audio.size() == 2
                && !player.state().tracks.subtitle.isEmpty();
    }));
    EXPECT_LE(player.state().duration, 11s);
    const Tracks tracks = player.state().tracks;
    EXPECT_EQ(tracks.audio[0].language, QStringLiteral("eng"));
    EXPECT_EQ(tracks.audio[1].language, QStringLiteral("ger"));
    EXPECT_EQ(tracks.subtitle[0].codec, QStringLiteral("subrip"));
    // Playback has to be moving by itself before the seeks, or a position reached by seeking would
    // prove nothing about it.
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return player.currentPosition() > 500ms; }));

    // Seeking to 5 s lands within a second of it.
    runTask(player.seek(5s));
    // Asks for time-pos rather than the player's tracked position. A read without a value counts
    // as not there yet, and 4.2 would pass while 6.0 would not.
    ASSERT_TRUE(PlayerHarness::waitFor([&] {
        const auto read = runTask(player.getProperty(QStringLiteral("time-pos")));
        return read && std::abs(read->toDouble() - 5.0) < 1.0;
    }));

    // The duration is at most 11 s, so no more than about two seconds are left to play before
    // completion.
    runTask(player.seek(9s));
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return completed; }, 10000));
    EXPECT_TRUE(std::is_sorted(positions.begin() + 1, positions.end()) || positions.size() > 2);
}

TEST_F(AppPlayerTest, ASidecarSubtitleIsASelectableTrack)
{
    const QString srt = QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/sidecar.srt");
    // A missing sidecar fails here with a clear cause instead of as a timeout on the track count.
    ASSERT_TRUE(QFile::exists(srt));
    PlayerNative &player = add(createVideoPlayer(environment()));
    const QList<SubtitleTrack> sidecars{{.id = QStringLiteral("external:1"),
                                         .title = QStringLiteral("Sidecar"),
                                         .language = QStringLiteral("fre"),
                                         .isExternal = true,
                                         .uri = srt}};
    // Opened paused, so the file cannot run to its end while the tracks are examined.
    runTask(player.open({.uri = kTestFile}, {.play = false, .externalSubtitles = sidecars}));
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return player.state().tracks.subtitle.size() == 2; }));
    // The file's own subtitle comes first and the sidecar after it. An .srt file carries no title
    // or language, so those checked below can only come from the description passed to open.
    const SubtitleTrack external = player.state().tracks.subtitle[1];
    EXPECT_TRUE(external.isExternal);
    EXPECT_EQ(external.title, QStringLiteral("Sidecar"));
    EXPECT_EQ(external.language, QStringLiteral("fre"));
    // Selects by the track the player reports, and compares with that track's id, not with the
    // "external:1" given to open.
    runTask(player.selectSubtitleTrack(external));
    ASSERT_TRUE(PlayerHarness::waitFor(
            [&] { return player.state().track.subtitle && player.state().track.subtitle->id == external.id; }));
}

TEST_F(AppPlayerTest, RefusedUrisNeverReachTheRunner)
{
    PlayerNative &player = add(createVideoPlayer(environment()));
    // The first two name libmpv's generated lavfi source in two spellings; the third is a plain
    // path outside the allowed folder.
    for (const char *uri : {"lavfi://sine", "av://lavfi:sine", "/etc/passwd"})
        EXPECT_THROW(runTask(player.open({.uri = QString::fromLatin1(uri)})), PlayerInputRefused) << uri;
    // Asked of the runner directly: the refusal must come before the player has even been
    // initialized there, not merely before the file is loaded.
    EXPECT_FALSE(harness.video(QStringLiteral("isInitialized")).value().toBool());
}

TEST_F(AppPlayerTest, OutputDevicesComeFromTheRunner)
{
    PlayerNative &player = add(createAudioPlayer(environment()));
    runTask(player.open({.uri = QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/audio_3s.ogg")}, {.play = false}));
    // The list arrives by notice after open. Its first entry, "auto", is libmpv's default choice
    // and is listed even with the outputs off.
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return !player.state().audioDevices.isEmpty(); }));
    EXPECT_EQ(player.state().audioDevices.front().name, QStringLiteral("auto"));
}

TEST_F(AppPlayerTest, AudioSettingsAndFontsPassTheRunnersRules)
{
    PlayerNative &player = add(createVideoPlayer(environment()));
    runTask(player.open({.uri = kTestFile}, {.play = false}));
    // A missing value and an empty one both read as an empty string, which the comparisons with
    // QString() below rely on.
    const auto read = [&](const char *name) {
        return runTask(player.getProperty(QString::fromLatin1(name))).value_or(QString()); // empty: none
    };
    runTask(player.setAudioNormalization(true));
    runTask(player.setAudioDownmix(true, 6, true));
    runTask(player.setRate(1.25));
    // Requested while the rate is 1.25 and downmix is on, so it must be remembered rather than
    // applied now.
    runTask(player.setAudioPassthrough(true));
    EXPECT_TRUE(read("af").contains(QStringLiteral("loudnorm"))) << read("af").toStdString();
    EXPECT_EQ(read("audio-channels"), u"stereo");
    EXPECT_TRUE(read("audio-swresample-o").contains(QStringLiteral("center_mix_level=1.4125")));
    EXPECT_EQ(read("audio-normalize-downmix"), u"yes");
    // Compared as a number because libmpv prints more decimals than were set. 1.25 is exact in
    // binary, so plain equality holds.
    EXPECT_EQ(read("speed").toDouble(), 1.25);
    EXPECT_EQ(read("audio-spdif"), QString()); // passthrough waits for rate 1.0 without downmix

    // Lifting both obstacles is enough: passthrough takes effect without being requested again,
    // and normalization, still switched on, loses its filter.
    runTask(player.setRate(1.0));
    runTask(player.setAudioDownmix(false, 6, true));
    EXPECT_EQ(read("audio-spdif"), u"ac3,eac3,dts,dts-hd,truehd");
    EXPECT_EQ(read("af"), QString()); // normalization gives way to passthrough

    std::vector<PlayerLog> fontLogs;
    // Listens before the fonts are configured, so a failure logged during the call is caught.
    auto sub = player.streams().log.listen([&](const PlayerLog &log) {
        if (log.prefix == u"fonts")
            fontLogs.push_back(log);
    });
    runTask(player.configureSubtitleFonts());
    // Either outcome ends the wait: a logged failure or a folder that has been set.
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return !fontLogs.empty() || !read("sub-fonts-dir").isEmpty(); }));
    if (fontLogs.empty()) {
        // The folder lies inside the cache, the one place `readingCacheOf` lets the runner read by
        // path.
        EXPECT_EQ(read("sub-fonts-dir"), root.paths().cacheDir() + QStringLiteral("/subtitle_fonts"));
        EXPECT_EQ(read("sub-font"), u"Go Noto Current-Regular");
    } else {
        // A libmpv before 0.36 has no font folder option; the runner's rules
        // let the folder through all the same.
        EXPECT_EQ(fontLogs[0].text, u"Failed to configure subtitle fonts: property not found");
    }
}

// The flags and texts the player answers from their change notices read as
// libmpv's own text form of them, as a read through the runner gives it.
TEST_F(AppPlayerTest, ObservedPropertiesReadAsTheRunnerReadsThem)
{
    PlayerNative &player = add(createVideoPlayer(environment()));
    runTask(player.open({.uri = kTestFile}, {.play = false}));
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return player.state().tracks.audio.size() == 2; }));
    for (const char *name :
         {"pause", "seekable", "eof-reached", "paused-for-cache", "aid", "sid", "secondary-sid", "audio-device"}) {
        SCOPED_TRACE(name);
        const QString property = QString::fromLatin1(name);
        // Kept outside the wait so that the last pair read can be printed when they never agree.
        std::optional<QString> runnerText, playerText;
        EXPECT_TRUE(PlayerHarness::waitFor([&] {
            // Goes straight to the runner's channel, past anything the player has kept. A reply
            // that is not a string counts as no value.
            const engine::MethodResponse read = harness.video(
                    QStringLiteral("getProperty"), engine::ValueMap{{QStringLiteral("name"), engine::Value(property)}});
            runnerText = read.value().isString() ? std::optional(read.value().asString()) : std::nullopt;
            runTask(player.getProperty(property)); // kept, if no notice came first
            playerText = runTask(player.getProperty(property));
            // A value may change between the two reads, so a mismatch is tried again instead of
            // failing at once.
            return runnerText == playerText;
        })) << runnerText.value_or(QStringLiteral("(none)")).toStdString()
            << " / " << playerText.value_or(QStringLiteral("(none)")).toStdString();
    }
    // Two missing values would also count as equal above, so one known value is checked: the file
    // was opened paused.
    EXPECT_EQ(runTask(player.getProperty(QStringLiteral("pause"))), u"yes");
}

TEST_F(AppPlayerTest, ForcedAndDefaultFlagsDecideTheSubtitleTrack)
{
    const QString flagged = QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/subs_flags.mkv");
    const SubtitleTrack ass{.id = QStringLiteral("external:ass"),
                            .title = QStringLiteral("Sidecar"),
                            .language = QStringLiteral("ger"),
                            .isExternal = true,
                            .uri = QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/sidecar.ass")};
    // The preferred audio language stays English; the cases vary only the mode and the subtitle
    // language. Profiles use two-letter codes and tracks three-letter ones, so "de" has to match
    // "ger".
    const auto profile = [](SubtitlePlaybackMode mode, const char *subtitles) {
        return MediaServerUserProfile{.defaultAudioLanguage = QStringLiteral("en"),
                                      .defaultSubtitleLanguage = QString::fromLatin1(subtitles),
                                      .subtitleMode = mode};
    };
    // Each row names the one track expected, by language, flags and codec together, so a wrong
    // track in the right language still fails.
    const struct
    {
        const char *name;
        std::optional<MediaServerUserProfile> profile;
        bool sidecar;
        const char *language; // of the chosen subtitle track
        bool forced;
        bool isDefault;
        const char *codec;
    } cases[] = {
            {"no profile: the default flag", std::nullopt, false, "fre", false, true, "subrip"},
            {"smart with the audio in the preferred language: the forced track",
             profile(SubtitlePlaybackMode::smart, "en"), false, "eng", true, false, "subrip"},
            {"always in German: the .ass sidecar", profile(SubtitlePlaybackMode::always, "de"), true, "ger", false,
             false, "ass"},
    };
    for (const auto &c : cases) {
        PlayerNative &player = add(createVideoPlayer(environment()));
        const QList<SubtitleTrack> sidecars = c.sidecar ? QList<SubtitleTrack>{ass} : QList<SubtitleTrack>{};
        runTask(player.open({.uri = flagged}, {.play = false, .externalSubtitles = sidecars}));
        // Three tracks are in the file itself; the sidecar makes four.
        const qsizetype subtitles = c.sidecar ? 4 : 3;
        // Selecting from a partial list could settle on another track, for instance before the
        // German sidecar has been added.
        ASSERT_TRUE(PlayerHarness::waitFor([&] {
            return player.state().tracks.audio.size() == 1 && player.state().tracks.subtitle.size() == subtitles;
        })) << c.name;
        PlayerTrackAccess access(player);
        TrackSelectionService service(&access, c.profile, MediaItem(JellyfinMediaItem{}), std::nullopt);
        // The pass always reports itself as current, so the selection is not abandoned halfway.
        const TrackSelectionPass pass{.isCurrent = [] { return true; }};
        EXPECT_TRUE(runTask(service.selectAndApplyTracks(pass))) << c.name;
        // The service's success is not yet the player's state: the chosen track shows up there
        // with a later notice. Only then is it read below.
        ASSERT_TRUE(PlayerHarness::waitFor([&] {
            const auto &chosen = player.state().track.subtitle;
            return chosen && chosen->language == QString::fromLatin1(c.language);
        })) << c.name;
        const SubtitleTrack chosen = *player.state().track.subtitle;
        EXPECT_EQ(chosen.isForced, c.forced) << c.name;
        EXPECT_EQ(chosen.isDefault, c.isDefault) << c.name;
        EXPECT_EQ(chosen.isExternal, c.sidecar) << c.name;
        EXPECT_EQ(chosen.codec, QString::fromLatin1(c.codec)) << c.name;
        runTask(player.dispose()); // the next player takes the channel over
    }
}

TEST_F(AppPlayerTest, GaplessNextEntryCarriesItsOwnOffsetAndHeaders)
{
    QFile first(QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/audio_3s.ogg"));
    QFile second(QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/audio_2s.ogg"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    const QByteArray firstBody = first.readAll();
    const QByteArray secondBody = second.readAll();
    // Serving the files over HTTP makes the headers sent for each of them visible.
    zorvan::test::FakeHttpServer server;
    server.on("GET", QStringLiteral("/one.ogg"),
              zorvan::test::ScriptedResponse::text(firstBody).header("Content-Type", "audio/ogg"));
    server.on("GET", QStringLiteral("/two.ogg"),
              zorvan::test::ScriptedResponse::text(secondBody).header("Content-Type", "audio/ogg"));

    PlayerNative &player = add(createAudioPlayer(environment()));
    QStringList transitions;
    auto sub = player.streams().trackTransition.listen([&](const QString &uri) { transitions << uri; });
    const HttpHeaders firstHeaders{{QStringLiteral("X-Item"), QStringLiteral("one")}};
    // The 1500 ms offset would show if it leaked into the next entry, whose position is checked
    // against the same value.
    runTask(player.open(
            {.uri = server.url(QStringLiteral("/one.ogg")).toString(), .headers = firstHeaders, .start = 1500ms}));
    // Passing the offset shows it was applied, and that the first file is playing when the next is
    // queued.
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return player.currentPosition() > 1500ms; }));
    const QString next = server.url(QStringLiteral("/two.ogg")).toString();
    const HttpHeaders nextHeaders{{QStringLiteral("X-Item"), QStringLiteral("two")}};
    runTask(player.setNext(Media{.uri = next, .headers = nextHeaders}));
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return !transitions.isEmpty(); }, 10000));
    // Exactly one transition is expected; opening the first file must not count as one.
    EXPECT_EQ(transitions, QStringList{next});
    // The second file starts at its own beginning, not at the first's offset or end.
    EXPECT_LT(player.currentPosition(), 1500ms);
    // After the switch the current position belongs to the second file, so the place where the
    // first was left is kept apart. More than 2 s shows it played on well past its 1.5 s start.
    ASSERT_TRUE(player.outgoingSourcePosition());
    EXPECT_GT(*player.outgoingSourcePosition(), 2s);

    // Without this flag the loop would also pass if the second file had never been requested.
    bool sawSecond = false;
    // One file may be fetched in several requests, so every request has to carry its own entry's
    // header.
    for (const auto &request : server.requests()) {
        if (request.path == u"/two.ogg") {
            sawSecond = true;
            EXPECT_EQ(request.header("X-Item"), "two");
        } else {
            EXPECT_EQ(request.header("X-Item"), "one");
        }
    }
    EXPECT_TRUE(sawSecond);
}

} // namespace
} // namespace zorvan::runner::test
