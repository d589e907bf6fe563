/*
 * Checks the track side of the controls: subtitle visibility, the shader toggle, switching of
 * versions and streams, the follow-up to a subtitle download, and queue selection. Actions go
 * through controls->tracks(), and their effects are read from recordings: property writes on the
 * player, source changes on the screen, presets on the shader service and messages to the user.
 * The player can hold its writes back until releaseWrite(), which lets a test fix the order in
 * which requests, replies and failures meet. Coroutine tasks are run with runTask() before their
 * effects are checked.
 */
#include "tests/app/video_controls/video_controls_fixture.h"

#include "app/services/playback/shader_service.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/utils/errors.h"
#include "app/video_controls/track_controls_state.h"
#include "tests/support/fake_media_server_client.h"

using namespace zorvan;
using namespace zorvan::test;
using namespace std::chrono_literals;

namespace {

// The shader chain of one player: the applied presets, in order.
class RecordingShaderService : public ShaderService
{
public:
    ShaderPreset current = ShaderPreset::off();
    QStringList applied;

    ShaderPreset currentPreset() const override { return current; }
    // Never suspends, so the preset is recorded and in force by the time the task completes.
    QCoro::Task<void> applyPreset(ShaderPreset preset) override
    {
        applied << preset.id;
        // The toggle decides by the current preset, so without this update a second toggle would
        // still see the old one.
        current = preset;
        co_return;
    }
};

// Only the id and the codec are set. The tests use the id 7 again as the streamId of the selected
// choice and of a matching sidecar.
MediaSubtitleTrack srtTrack(int id)
{
    MediaSubtitleTrack t;
    t.id = id;
    t.codec = QStringLiteral("srt");
    return t;
}

class ControlsTracksTest : public VideoControlsFixture
{
public:
    ControlsTracksTest() : VideoControlsFixture(playingWithChromeHidden) {}

    // Changes the player's state directly and sends no notification. The id "no" stands for the
    // off track.
    void showSubtitle(const char *id)
    {
        player.playerState.track.subtitle = SubtitleTrack{.id = QString::fromLatin1(id)};
    }
};

TEST_F(ControlsTracksTest, ABurnedInSubtitleIsNotHiddenButExplained)
{
    struct Case
    {
        const char *name;
        bool transcoding;
        QList<PlaybackSubtitleSidecar> sidecars;
        bool refused;
    };
    // A subtitle counts as burned in when the video is transcoded and no sidecar carries the
    // selected stream. With stream 7 selected, a sidecar for 8 does not help, while one for 7
    // makes the subtitle switchable again.
    const Case cases[] = {
            {"transcoded, no sidecar", true, {}, true},
            {"transcoded, a sidecar of another stream", true, {PlaybackSubtitleSidecar{.streamId = 8}}, true},
            {"transcoded, a sidecar of that stream", true, {PlaybackSubtitleSidecar{.streamId = 7}}, false},
            {"direct play", false, {}, false},
    };
    for (const Case &c : cases) {
        // The player is shared by the rows, so the controls are taken down and its recorded writes
        // cleared, or a refused row could show the write of another.
        unmountControls();
        player.propertyWrites.clear();
        isTranscoding = c.transcoding;
        sidecarSubtitles = c.sidecars;
        sourceSubtitleTracks = {srtTrack(7)};
        selectedSourceSubtitleChoice = {.off = false, .streamId = 7};
        showSubtitle("3");
        mount();
        EXPECT_EQ(controls->tracks()->hasBurnedSourceSubtitle(), c.refused) << c.name;
        controls->tracks()->toggleSubtitles();
        if (c.refused) {
            EXPECT_TRUE(controls->tracks()->subtitlesVisible()) << c.name;
            // A refusal must leave the player untouched as well as the shown value, since hiding
            // the subtitle track cannot remove text that is part of the picture.
            EXPECT_TRUE(player.propertyWrites.isEmpty()) << c.name;
            EXPECT_EQ(messenger->text(),
                      QStringLiteral("Subtitles are burned into this stream. Change them from the "
                                     "subtitle menu."))
                    << c.name;
        } else {
            EXPECT_FALSE(controls->tracks()->subtitlesVisible()) << c.name;
            EXPECT_EQ(player.propertyWrites, QStringList{QStringLiteral("sub-visibility=no")}) << c.name;
            EXPECT_FALSE(messenger->isShowing()) << c.name;
        }
    }
}

TEST_F(ControlsTracksTest, TogglingWithTheOffTrackDoesNothing)
{
    showSubtitle("no");
    mount();
    controls->tracks()->toggleSubtitles();
    // The second form of "no subtitle": no track at all instead of the off track. Both must make
    // the toggle do nothing.
    player.playerState.track.subtitle.reset();
    controls->tracks()->toggleSubtitles();
    EXPECT_TRUE(controls->tracks()->subtitlesVisible());
    EXPECT_TRUE(player.propertyWrites.isEmpty());
}

TEST_F(ControlsTracksTest, QuickTogglesEndAsTheLastRequestAndSkipTheWritesOvertaken)
{
    showSubtitle("3");
    player.holdPropertyWrites = true;
    mount();
    controls->tracks()->toggleSubtitles(); // hide: written at once, held by the player
    controls->tracks()->toggleSubtitles(); // show: waits for the first
    controls->tracks()->toggleSubtitles(); // hide again: overtakes the one waiting
    EXPECT_FALSE(controls->tracks()->subtitlesVisible()) << "the shown value follows every request at once";
    // Three requests have been made, but one write is on its way; the others wait until the player
    // answers.
    EXPECT_EQ(player.propertyWrites, QStringList{QStringLiteral("sub-visibility=no")});

    // The requests were no, yes, no. When the first is answered, only the newest is still wanted,
    // so the next write is "no" and the "yes" never reaches the player.
    player.releaseWrite();
    EXPECT_EQ(player.propertyWrites,
              (QStringList{QStringLiteral("sub-visibility=no"), QStringLiteral("sub-visibility=no")}))
            << "the show that had not started is skipped";
    player.releaseWrite();
    EXPECT_FALSE(controls->tracks()->subtitlesVisible());
    // The confirmed value is the one the player has accepted. It agrees with the shown value once
    // the last write is answered.
    EXPECT_FALSE(controls->tracks()->confirmedSubtitlesVisible());
}

TEST_F(ControlsTracksTest, AFailedWriteRestoresTheConfirmedValueUnlessOvertaken)
{
    showSubtitle("3");
    player.holdPropertyWrites = true;
    mount();
    controls->tracks()->toggleSubtitles();
    // The shown value had changed at the moment of the request, so a refused write has to take it
    // back to what the player last confirmed.
    player.releaseWrite(std::make_exception_ptr(StateError(QStringLiteral("property refused"))));
    EXPECT_TRUE(controls->tracks()->subtitlesVisible()) << "back to the confirmed value";
    EXPECT_TRUE(logged(QStringLiteral("Failed to update subtitle visibility")));

    // A failure that arrives after the player was replaced changes nothing.
    controls->tracks()->toggleSubtitles();
    EXPECT_FALSE(controls->tracks()->subtitlesVisible());
    // The new player is a local that the inputs refer to by pointer. The fixture's inputs go back
    // in at the end, before it is destroyed.
    RecordingControlsPlayer next;
    next.setDuration(2h);
    auto withNext = inputs();
    withNext.player = &next;
    controls->setInputs(withNext);
    player.releaseWrite(std::make_exception_ptr(StateError(QStringLiteral("player gone"))));
    // The late failure belongs to the replaced player. Restoring the confirmed value here would
    // turn subtitles on without a request.
    EXPECT_FALSE(controls->tracks()->subtitlesVisible());
    controls->setInputs(inputs());
}

TEST_F(ControlsTracksTest, PickingASubtitleTrackShowsSubtitlesFirst)
{
    showSubtitle("3");
    mount();
    controls->tracks()->toggleSubtitles();
    ASSERT_FALSE(controls->tracks()->subtitlesVisible());
    // Choosing off while subtitles are hidden writes nothing; a real track then adds exactly one
    // "yes". Otherwise the user would pick a track and see no text.
    controls->tracks()->onSubtitleTrackChanged(SubtitleTrack::off());
    EXPECT_FALSE(controls->tracks()->subtitlesVisible()) << "the off track does not switch them on";
    controls->tracks()->onSubtitleTrackChanged(SubtitleTrack{.id = QStringLiteral("4")});
    EXPECT_TRUE(controls->tracks()->subtitlesVisible());
    EXPECT_EQ(player.propertyWrites,
              (QStringList{QStringLiteral("sub-visibility=no"), QStringLiteral("sub-visibility=yes")}));
    // Both choices are passed on, the off track included: visibility and track selection are
    // separate steps.
    EXPECT_EQ(subtitleTracksChosen, (QStringList{QStringLiteral("no"), QStringLiteral("4")}));
}

TEST_F(ControlsTracksTest, TheShaderToggleGoesOffThenBackToTheRememberedPreset)
{
    RecordingShaderService shaders;
    shaders.current = *ShaderPreset::fromId(QStringLiteral("anime4k_hq_modeA"));
    shaderService = &shaders;
    // The preset is both active and remembered at the start, so the first toggle has something to
    // switch off and the second something to return to.
    runTask(ScopedPlayerPrefs::write(settings(), ScopedPlayerPrefs::shaderPreset, std::optional<MediaItem>(item),
                                     QStringLiteral("anime4k_hq_modeA")));
    mount();

    runTask(controls->tracks()->toggleShaderTask());
    EXPECT_EQ(shaders.applied, QStringList{QStringLiteral("none")});
    EXPECT_EQ(ScopedPlayerPrefs::resolve(settings(), ScopedPlayerPrefs::shaderPreset, item),
              QStringLiteral("anime4k_hq_modeA"))
            << "switching off keeps the remembered preset";
    runTask(controls->tracks()->toggleShaderTask());
    EXPECT_EQ(shaders.applied, (QStringList{QStringLiteral("none"), QStringLiteral("anime4k_hq_modeA")}));
    // One refresh for each toggle, off as well as on.
    EXPECT_EQ(refreshes, 2);

    // A remembered "none" counts as nothing remembered; taken literally, switching on would apply
    // no shader. The toggle falls back to nvscaler and stores it, so it becomes the remembered
    // preset.
    runTask(ScopedPlayerPrefs::write(settings(), ScopedPlayerPrefs::shaderPreset, std::optional<MediaItem>(item),
                                     QStringLiteral("none")));
    shaders.current = ShaderPreset::off();
    runTask(controls->tracks()->toggleShaderTask());
    EXPECT_EQ(shaders.applied.last(), QStringLiteral("nvscaler")) << "with nothing remembered: NVScaler";
    EXPECT_EQ(ScopedPlayerPrefs::resolve(settings(), ScopedPlayerPrefs::shaderPreset, item),
              QStringLiteral("nvscaler"));
}

TEST_F(ControlsTracksTest, OfflinePlaybackOffersNoServerSwitching)
{
    sourceSubtitleTracks = {srtTrack(7)};
    mount();
    auto offline = inputs();
    // The fields that would offer switching are filled in, so their absence from the state can
    // only come from the offline flag.
    offline.isOfflinePlayback = true;
    offline.isTranscoding = true;
    offline.transcoderVideoSupported = true;
    offline.availableVersions = {MediaVersion{}};
    offline.sourceAudioTracks = {MediaAudioTrack{}};
    offline.activeAudioStreamId = 3;
    controls->setInputs(offline);
    const TrackControlsState state = controls->tracks()->buildTrackControlsState();
    EXPECT_TRUE(state.availableVersions.isEmpty());
    EXPECT_TRUE(state.sourceAudioTracks.isEmpty());
    EXPECT_TRUE(state.sourceSubtitleTracks.isEmpty());
    EXPECT_FALSE(state.isTranscoding);
    EXPECT_FALSE(state.serverSupportsTranscoding);
    EXPECT_FALSE(state.selectedSourceAudioStreamId);
    EXPECT_FALSE(state.selectedSourceSubtitleChoice);
    // The callbacks must be empty as well as the lists, so that no control can start a server
    // switch.
    EXPECT_FALSE(state.onVersionSelected || state.onQualityPresetSelected || state.onSourceAudioStreamSelected
                 || state.onSourceSubtitleSelected);
    EXPECT_FALSE(state.showQueue);
    // The state still describes the item, so it was filtered and not simply left blank.
    EXPECT_EQ(state.ratingKey, QStringLiteral("42"));
}

TEST_F(ControlsTracksTest, TheSnapshotsSwitchActionsGoThroughTheScreenAndAFailureIsShown)
{
    sourceSubtitleTracks = {srtTrack(7)};
    selectedSourceSubtitleChoice = {.off = false, .streamId = 7};
    mount();
    const TrackControlsState state = controls->tracks()->buildTrackControlsState();
    // Stops the test here if a callback is missing, before the calls below would run into an empty
    // one.
    ASSERT_TRUE(state.onVersionSelected && state.onSourceSubtitleSelected);
    EXPECT_EQ(state.selectedSourceSubtitleChoice, selectedSourceSubtitleChoice);
    EXPECT_TRUE(state.subtitlesVisible);
    state.onVersionSelected(2);
    state.onSourceSubtitleSelected(PlaybackSourceSubtitleChoice::offChoice());
    ASSERT_EQ(sourceChanges.size(), 2u);
    EXPECT_EQ(sourceChanges[0].newMediaIndex, 2);
    // A change of version leaves the subtitle choice unset, which is not the same as the explicit
    // off choice in the next request.
    EXPECT_FALSE(sourceChanges[0].newSubtitleChoice);
    EXPECT_EQ(sourceChanges[1].newSubtitleChoice, PlaybackSourceSubtitleChoice::offChoice());
    EXPECT_FALSE(messenger->isShowing());

    // The snapshot taken earlier is still used: its callbacks meet the failure set now. The
    // request is recorded first, and the error then reaches the user as a message.
    switchFailure = std::make_exception_ptr(StateError(QStringLiteral("stream refused")));
    state.onQualityPresetSelected(TranscodeQualityPreset::p720_2mbps);
    EXPECT_EQ(sourceChanges.back().newPreset, TranscodeQualityPreset::p720_2mbps);
    EXPECT_EQ(messenger->text(), QStringLiteral("Error: stream refused"));
}

// Server clients by id, each with its capabilities.
class FakeServers : public ServerClientLookup
{
public:
    std::map<QString, std::shared_ptr<MediaServerClient>> clients;

    std::shared_ptr<MediaServerClient> client(const QString &serverId) const override
    {
        // An unknown id gives null, not an error.
        const auto it = clients.find(serverId);
        return it == clients.end() ? nullptr : it->second;
    }
    // Null for every id, so even a server listed as Plex cannot list a downloaded subtitle. The
    // failed outcome below depends on this.
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return {}; }
};

TEST_F(ControlsTracksTest, SubtitleSearchAndTheDownloadFollowUpNeedAPlexServer)
{
    FakeServers servers;
    servers.clients[QStringLiteral("s1")] =
            std::make_shared<FakeMediaServerClient>(QStringLiteral("s1"), MediaBackend::plex);
    servers.clients[QStringLiteral("j1")] =
            std::make_shared<FakeMediaServerClient>(QStringLiteral("j1"), MediaBackend::jellyfin);
    trackServices.servers = &servers;
    mount();
    EXPECT_TRUE(controls->tracks()->buildTrackControlsState().isPlexBacked);
    EXPECT_TRUE(controls->tracks()->buildTrackControlsState().canSearchSubtitles());

    // The server has no Plex client to list the download: a failure, reported as such.
    EXPECT_EQ(runTask(controls->tracks()->onSubtitleDownloaded(QStringLiteral("42"), QStringLiteral("s1"))),
              SubtitleDownloadApplyOutcome::failed);
    EXPECT_TRUE(logged(QStringLiteral("Failed to refresh subtitles after download")));
    // Item 41 is not the one playing, which is 42, so the result is out of date: superseded, not
    // failed.
    EXPECT_EQ(runTask(controls->tracks()->onSubtitleDownloaded(QStringLiteral("41"), QStringLiteral("s1"))),
              SubtitleDownloadApplyOutcome::superseded);

    // The id stays 42 and only the backend and server change, so the different outcome comes from
    // the kind of server and not from a mismatch of items.
    item = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("42"), MediaKind::episode,
                             {.serverId = QStringLiteral("j1")});
    controls->setInputs(inputs());
    EXPECT_FALSE(controls->tracks()->buildTrackControlsState().isPlexBacked);
    EXPECT_EQ(runTask(controls->tracks()->onSubtitleDownloaded(QStringLiteral("42"), QStringLiteral("j1"))),
              SubtitleDownloadApplyOutcome::unavailable);
    // None of the three outcomes may restart the stream through a source change.
    EXPECT_TRUE(sourceChanges.empty());
}

TEST_F(ControlsTracksTest, ChoosingAQueueItemDropsPendingSeeksFirst)
{
    QStringList navigated;
    trackServices.navigateToQueueItem = [&](const MediaItem &to) { navigated << to.id(); };
    mount();
    // Leaves a seek of 30 seconds waiting. It was meant for the current item, and landing after
    // the navigation it would move the new one.
    controls->seeking()->keyboardSeekBy(30);
    controls->tracks()->onQueueItemSelected(
            MediaItem::create(MediaBackend::plex, QStringLiteral("43"), MediaKind::episode));
    EXPECT_EQ(navigated, QStringList{QStringLiteral("43")});
    EXPECT_FALSE(controls->skipFeedback()->visible());
    // The clock runs on, so a seek that was hidden from view but still on its timer would be
    // recorded.
    clock.advance(2000);
    EXPECT_TRUE(seeks.empty());
}

} // namespace
