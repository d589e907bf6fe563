/*
 * Checks which source stream is named to the server for the track the player is on. The player and
 * the server number their tracks separately, so a stream is found by its delivery URL, by its
 * position among the real tracks, or from the source's own selection. Two table tests call the
 * selection functions directly. The last test goes through PlaybackProgressTracker and shows how
 * the remember setting and missing source details change the result.
 */
#include "app/services/tracks/reported_stream_selection.h"

#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/services/prefs_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// An unset selected means the source says nothing about the stream, which is not the same as
// false.
MediaAudioTrack sourceAudio(int id, std::optional<bool> selected = std::nullopt, bool external = false)
{
    MediaAudioTrack t;
    t.id = id;
    t.selected = selected;
    t.external = external;
    return t;
}

MediaSubtitleTrack sourceSubtitle(int id, std::optional<QString> key = std::nullopt, bool external = false)
{
    MediaSubtitleTrack t;
    t.id = id;
    t.key = std::move(key);
    t.external = external;
    return t;
}

AudioTrack reportedAudio(const char *id)
{
    return AudioTrack{.id = QString::fromLatin1(id)};
}
// A URI makes the track external. isExternal is read before uri is moved from, which is certain
// because braced initializers are evaluated from left to right.
SubtitleTrack reportedSubtitle(const char *id, std::optional<QString> uri = std::nullopt)
{
    return SubtitleTrack{.id = QString::fromLatin1(id), .isExternal = uri.has_value(), .uri = std::move(uri)};
}

} // namespace

TEST(ReportedStreamSelection, AudioStreamOfThePlayersTrack)
{
    MediaSourceInfo threeWithSecondSelected;
    threeWithSecondSelected.audioTracks = {sourceAudio(11), sourceAudio(12, true), sourceAudio(13)};
    MediaSourceInfo twoByDefault;
    twoByDefault.audioTracks = {sourceAudio(21), sourceAudio(22)};
    // Matches a stream's id, not its place in the list: 22 names the second stream.
    twoByDefault.defaultAudioStreamIndex = 22;

    struct Case
    {
        const char *name;
        MediaBackend backend;
        // A reference, so the two sources must outlive the table; both are locals declared above
        // it.
        const MediaSourceInfo &source;
        QList<AudioTrack> player;
        std::optional<AudioTrack> current;
        std::optional<int> expected;
    };
    // The entries "auto" and "no" are not real tracks and do not count as positions. For plex, "3"
    // follows "no", "1" and "2", so it is the third real track and gives 13. Jellyfin and emby
    // with one real track fall back to the source's selected or default stream, 12 and 22. With
    // two real tracks jellyfin goes by position again, so "1" gives 21 although the default is 22.
    const Case cases[] = {
            {"jellyfin, one real player track: the source's selected one",
             MediaBackend::jellyfin,
             threeWithSecondSelected,
             {reportedAudio("auto"), reportedAudio("1")},
             reportedAudio("1"),
             12},
            {"emby, one real track: the source's default one",
             MediaBackend::emby,
             twoByDefault,
             {reportedAudio("1")},
             reportedAudio("1"),
             22},
            {"plex: the player's position",
             MediaBackend::plex,
             threeWithSecondSelected,
             {reportedAudio("no"), reportedAudio("1"), reportedAudio("2"), reportedAudio("3")},
             reportedAudio("3"),
             13},
            {"jellyfin with two real tracks: the player's position",
             MediaBackend::jellyfin,
             twoByDefault,
             {reportedAudio("1"), reportedAudio("2")},
             reportedAudio("1"),
             21},
            {"no current track", MediaBackend::plex, twoByDefault, {reportedAudio("1")}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reportedAudioStreamIndex(c.backend, c.source, c.player, c.current), c.expected) << c.name;
}

TEST(ReportedStreamSelection, SubtitleStreamOfThePlayersTrack)
{
    MediaSourceInfo source;
    source.subtitleTracks = {sourceSubtitle(31), sourceSubtitle(32, QStringLiteral("/Videos/42/Subtitles/32"), true)};
    // The URL contains the key path of stream 32 and adds a host, a file name and a query, so the
    // two have to be matched by more than equality.
    const QString delivered = QStringLiteral("http://127.0.0.1/Videos/42/Subtitles/32/Stream.srt?api_key=x");
    const auto deliberate = [] { return true; };
    const auto notChosen = [] { return false; };

    struct Case
    {
        const char *name;
        QList<SubtitleTrack> player;
        std::optional<SubtitleTrack> current;
        std::function<bool()> offIsDeliberate;
        // Here -1 says that subtitles are off, while no value says that nothing is known and
        // leaves the server's choice alone.
        std::optional<int> expected;
    };
    // Off is reported as -1 when the callback returns true or is empty, and withheld when it
    // returns false. The external track stands first in the player, where position would give 31;
    // its URL must win and give 32.
    const Case cases[] = {
            {"switched off by the user",
             {reportedSubtitle("no"), reportedSubtitle("1")},
             reportedSubtitle("no"),
             deliberate,
             -1},
            {"off without a callback", {reportedSubtitle("1")}, std::nullopt, {}, -1},
            {"off because none was chosen", {reportedSubtitle("1")}, reportedSubtitle("no"), notChosen, std::nullopt},
            {"the server's delivery URL, listed first by the player",
             {reportedSubtitle("1", delivered), reportedSubtitle("2")},
             reportedSubtitle("1", delivered),
             deliberate,
             32},
            {"the player's position",
             {reportedSubtitle("no"), reportedSubtitle("1"), reportedSubtitle("2")},
             reportedSubtitle("1"),
             deliberate,
             31},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reportedSubtitleStreamIndex(source, c.player, c.current, c.offIsDeliberate), c.expected) << c.name;
}

class ReportedStreamSelectionSetting : public test::PrefsFixture
{};

TEST_F(ReportedStreamSelectionSetting, WithoutRememberedTracksOnlyTheSourceIsReported)
{
    // The local hides the fixture's method of the same name, so this-> is needed to call it.
    const std::shared_ptr<SettingsService> settings = this->settings();
    test::FakePlayer player;
    player.playerState.tracks = Tracks{.audio = {reportedAudio("1"), reportedAudio("2")}};
    player.playerState.track = TrackSelection{.audio = reportedAudio("2")};
    MediaSourceInfo source;
    source.mediaSourceId = QStringLiteral("ms-1");
    source.audioTracks = {sourceAudio(11), sourceAudio(12)};
    // The options hold plain pointers to the player and the settings, so both are declared before
    // the trackers and are destroyed after them.
    const auto trackerWith = [&](std::optional<MediaSourceInfo> info) {
        PlaybackProgressTrackerOptions o{
                .item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie)};
        o.player = &player;
        o.settings = settings.get();
        o.mediaInfo = std::move(info);
        return PlaybackProgressTracker::create(std::move(o));
    };
    const auto tracker = trackerWith(source);
    // The player's second audio track maps to stream 12. No subtitle is selected, which is
    // reported as -1.
    EXPECT_EQ(test::runTask(tracker->currentStreamSelectionForProgress()),
              (PlaybackStreamSelection{QStringLiteral("ms-1"), 12, -1}));
    // Changed after the tracker was created, so the tracker must look the setting up again. The
    // source id is still reported, but both streams become unset instead of -1.
    test::runTask(settings->write(SettingsCatalogue::rememberTrackSelections, false));
    EXPECT_EQ(test::runTask(tracker->currentStreamSelectionForProgress()),
              (PlaybackStreamSelection{QStringLiteral("ms-1"), std::nullopt, std::nullopt}));
    EXPECT_EQ(tracker->currentStreamSelectionForStopped(),
              (PlaybackStreamSelection{QStringLiteral("ms-1"), std::nullopt, std::nullopt}));

    // No source details (an offline file without cached details): nothing to name.
    const auto bare = trackerWith(std::nullopt);
    EXPECT_TRUE(test::runTask(bare->currentStreamSelectionForProgress()).isEmpty());
    EXPECT_TRUE(bare->currentStreamSelectionForStopped().isEmpty());
}
