/*
 * Runs a complete player screen under a test's control and keeps what it asks of its surroundings
 * in plain lists and counters. A test usually registers a server with addPlayingServer and then
 * calls mount, after which start-up takes its player from environment() and its playback data from
 * the client's result. Queued work and frames move through settle, manual time through advance,
 * and waitUntil waits in real time for work the clock does not govern. access() opens the parts of
 * the mounted screen, so it needs a mount first. Teardown closes the screen before it lets
 * database and preference work finish, because that work still needs the context.
 */
#pragma once

// The player screen's state driven offscreen: an application context over a
// fresh data folder, the manual clock and frames, a recording player (or any
// player a test makes), the runner's display methods answered by a recording
// stand-in on the player channel, and recording hooks for the UI around the
// route (messages, pops, dialogs). Cases of the screen's areas share it.

#include "app/composition/context/app_context.h"
#include "app/focus/frame_scheduler.h"
#include "app/navigation/video_player_navigation.h"
#include "app/screens/video_player/video_player_companion_remote.h"
#include "app/screens/video_player/video_player_display_matching.h"
#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/video_player_errors.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_layout.h"
#include "app/screens/video_player/video_player_lifecycle.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_picture.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_prompts.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "engine/binary_messenger.h"
#include "tests/app/mpv/fake_player_runner.h"
#include "tests/app/services/fake_player.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_managed_clients.h"
#include "tests/support/temp_data_root.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace zorvan {

// What tests may look at inside the state.
class VideoPlayerScreenTestAccess
{
public:
    // Keeps a reference and no ownership, so an accessor stored by a test must not be used after
    // the screen is reset or another one is mounted.
    explicit VideoPlayerScreenTestAccess(VideoPlayerScreenState &state) : s(state) {}
    VideoPlayerScreenState &s;

    // The screen's parts, as it holds them.
    VideoPlayerCompanionRemote &companionRemote() const { return *s.companionRemote(); }
    // Like the other part accessors, this dereferences what the screen returns without a check, so
    // the part must exist when it is called.
    VideoPlayerDisplayMatching &displayMatching() const { return *s.displayMatching(); }
    VideoPlayerEpisodes &episodes() const { return *s.episodes(); }
    VideoPlayerErrors &errors() const { return *s.errors(); }
    VideoPlayerExit &exit() const { return *s.exit(); }
    VideoPlayerLayout &layout() const { return *s.layout(); }
    VideoPlayerLifecycle &lifecycle() const { return *s.lifecycle(); }
    VideoPlayerLiveTv &liveTv() const { return *s.liveTv(); }
    VideoPlayerMediaControls &mediaControls() const { return *s.mediaControls(); }
    VideoPlayerPicture &picture() const { return *s.picture(); }
    VideoPlayerPlaybackServices &playbackServices() const { return *s.playbackServices(); }
    VideoPlayerPrompts &prompts() const { return *s.prompts(); }
    VideoPlayerSession &session() const { return *s.session(); }
    VideoPlayerStartup &startup() const { return *s.startup(); }
    VideoPlayerTransport &transport() const { return *s.transport(); }
    VideoPlayerWatchTogetherBridge &watchTogether() const { return *s.watchTogetherBridge(); }

    // Generations are narrowed to int so that tests can compare them with plain literals.
    // Comparing the value before and after an action tells whether a new attempt was begun.
    int playbackGeneration() const { return int(s.session()->playbackAttempts().generation()); }
    int initializationGeneration() const { return int(s.startup()->playerInitializations().generation()); }
    bool streamRecoveryParked() const { return s.playbackServices()->streamRecoveryParked(); }
    bool playbackIntentPlaying() const { return s.transport()->playbackIntentPlaying(); }
    int videoLayoutUpdates() const { return s.layout()->m_videoLayoutUpdates; }
    CompletionLatch &completionLatch() { return s.prompts()->completionLatch(); }
    std::shared_ptr<PlaybackProgressTracker> progressTracker() const { return s.playbackServices()->progressTracker(); }
    const std::optional<SubtitlePreference> &userSubtitlePreference() const
    {
        return s.session()->userSubtitlePreference();
    }
    const std::optional<AudioTrack> &userSelectedAudioTrack() const { return s.session()->userSelectedAudioTrack(); }

    // Lets a test hold a playback transition itself and so play the competing operation. The
    // returned lease is what advance() and release() expect back.
    PlaybackTransitionLeasePtr tryAcquire(PlaybackTransition t) { return s.session()->tryAcquirePlaybackTransition(t); }
    bool advance(const PlaybackTransitionLeasePtr &lease) { return s.session()->advancePlaybackTransition(lease); }
    void release(const PlaybackTransitionLeasePtr &lease) { s.session()->releasePlaybackTransition(lease); }
    void forceIdle() { s.session()->forcePlaybackTransitionIdle(); }
    QCoro::Task<void> waitForIdle() { return s.session()->waitForPlaybackTransitionIdle(); }
    void beginAttempt() { s.session()->beginPlaybackAttempt(s.startup()->player()); }

    QCoro::Task<void> remoteTransport(TransportCommand c)
    {
        // The source label is fixed, so each command sent this way reaches the transport as a
        // hardware key press.
        return s.transport()->remoteTransport(c, QStringLiteral("Hardware media key"));
    }
    QCoro::Task<void> controlsTransport(TransportCommand c) { return s.transport()->handleControlsTransport(c); }
    QCoro::Task<void> back(bool home = false) { return s.exit()->handleBackButton(home); }
    QCoro::Task<void> audioTrackChanged(AudioTrack t) { return s.transport()->onAudioTrackChanged(std::move(t)); }
    void rememberSubtitle(const SubtitleTrack &t, SubtitleSelectionSlot slot, std::optional<int> id = {})
    {
        s.transport()->rememberNativeSubtitleSelectionForSlot(t, slot, id);
    }
    void commitSession(PlaybackSession session) { s.session()->commitPlaybackSession(std::move(session)); }
    void scheduleLayout(QSizeF size) { s.layout()->scheduleVideoLayoutUpdate(size); }
    QCoro::Task<void> stoppedOnce() { return s.exit()->sendStoppedProgressOnce(); }
    void setRewindOnResume(int seconds) { s.startup()->m_rewindOnResumeSeconds = seconds; }
    QCoro::Task<void> waitForProfileSettings() { return s.startup()->waitForProfileSettingsIfNeeded(); }

    // flow: errors, episodes, prompts, reload and source switch.
    void setNeighbours(std::optional<MediaItem> next, std::optional<MediaItem> previous,
                       QueueNavigationStatus nextStatus = QueueNavigationStatus::found)
    {
        s.m_episodes->m_nextEpisode = std::move(next);
        s.m_episodes->m_previousEpisode = std::move(previous);
        s.m_episodes->m_nextEpisodeStatus = nextStatus;
    }
    void playerError(const PlayerError &error) { s.errors()->onPlayerError(error); }
    void playerLog(const PlayerLog &log) { s.errors()->onPlayerLog(log); }
    void openPhase503Expired() { s.errors()->onOpenHttp503Persistent(); }
    QCoro::Task<void> videoCompleted(bool skipCountdown = false)
    {
        // The first argument is fixed to true, so a test can vary only whether the countdown is
        // skipped.
        return s.prompts()->onVideoCompleted(true, skipCountdown);
    }
    void sheetsClosed() { s.prompts()->onSheetsClosed(); }
    QCoro::Task<void> playNext() { return s.episodes()->playNext(); }
    QCoro::Task<void> restartOrPlayPrevious() { return s.episodes()->restartOrPlayPrevious(); }
    QCoro::Task<MediaReloadOutcome> reload(MediaReloadRequest request)
    {
        return s.session()->reloadMediaInPlace(std::move(request));
    }
    QCoro::Task<PlaybackSourceChangeOutcome> switchSource(PlaybackSourceChange change)
    {
        return s.session()->switchPlaybackSource(std::move(change));
    }
    bool isLoadingNext() const { return s.episodes()->isLoadingNext(); }
    bool completionLatched() const { return s.prompts()->completionLatch().isLatched(); }
    void rearmCompletionLatch() { s.prompts()->rearmCompletionLatch(); }
    int playNextRetryCount() const { return s.prompts()->playNextRetryCount(); }
    std::optional<PlaybackFailureReason> lastFailureReason() const { return s.episodes()->lastPlaybackFailureReason(); }
    bool playbackStartFailed() const { return s.session()->playbackStartFailed(); }
    // flow: end
};

namespace test {

// A player that records what the screen asks of it; a property write can be
// made to fail by name, and open can be held until the test releases it.
class RecordingScreenPlayer : public FakePlayer
{
public:
    // Different kinds of call share one list, so a test can check their order, for example that a
    // property was set before the open.
    QStringList calls; // "set name=value", "open <uri>", "play", "pause", "seek <ms>", "sub <id>", ...
    std::set<QString> failingProperties; // writes of these fail
    // Kept apart from the writes: a value sent through setProperty is not read back by getProperty
    // unless the test also puts it here.
    std::map<QString, QString> readable; // what reads of these properties answer (none for the rest)
    std::vector<Media> opens;
    std::vector<OpenOptions> openOptions;
    int disposes = 0;
    bool lastDisposePreservedDisplay = false;
    // While set, pauses wait until the test releases them.
    bool holdPauses = false;
    // One promise for each pause that is waiting, oldest first. A deque does not move its elements
    // when another is added at the end, so a held promise stays where it is.
    std::deque<Promise<void>> heldPauses;

    QStringList properties() const
    {
        QStringList out;
        for (const QString &c : calls)
            if (c.startsWith(QStringLiteral("set ")))
                out << c.mid(4);
        // Drops the four characters of "set ", so "set volume=50" becomes "volume=50". Order and
        // repeated writes are kept.
        return out;
    }
    // Goes through the writes to the end, so the last one wins; with no write the result is empty.
    // The equals sign is part of the match, which keeps "sub" from matching "sub-delay=1". Refused
    // writes count too, because setProperty records before it throws.
    std::optional<QString> property(const QString &name) const
    {
        std::optional<QString> value;
        for (const QString &p : properties())
            if (p.startsWith(name + QLatin1Char('=')))
                value = p.mid(name.size() + 1);
        return value;
    }

    // Finishes at once and sends no stream signal. A test that needs the first frame has to notify
    // playbackRestart on playerStreams itself.
    QCoro::Task<> open(Media media, OpenOptions options) override
    {
        calls << QStringLiteral("open ") + media.uri;
        opens.push_back(media);
        openOptions.push_back(options);
        playerState.playing = options.play;
        co_return;
    }
    QCoro::Task<> play() override
    {
        calls << QStringLiteral("play");
        playerState.playing = true;
        co_return;
    }
    QCoro::Task<> pause() override
    {
        calls << QStringLiteral("pause");
        // The state changes before the wait below, so while a pause is held the player already
        // reads as paused although the call has not returned.
        playerState.playing = false;
        if (!holdPauses)
            co_return;
        heldPauses.emplace_back();
        // The future is copied into the coroutine before it suspends, so resuming does not depend
        // on the deque entry still being there.
        const SharedFuture<void> released = heldPauses.back().future();
        co_await released;
    }
    QCoro::Task<> playOrPause() override
    {
        calls << QStringLiteral("playOrPause");
        playerState.playing = !playerState.playing;
        co_return;
    }
    QCoro::Task<> seek(PlayerDuration position) override
    {
        calls << QStringLiteral("seek %1").arg(position.count());
        playerState.position = position;
        co_return;
    }
    QCoro::Task<> stop() override
    {
        calls << QStringLiteral("stop");
        co_return;
    }
    QCoro::Task<> setProperty(QString name, QString value) override
    {
        // Recorded before the refusal, so a test can see that the write was attempted. The
        // exception reaches the caller when it awaits the task.
        calls << QStringLiteral("set ") + name + QLatin1Char('=') + value;
        if (failingProperties.count(name))
            throw StateError(QStringLiteral("property refused: ") + name);
        co_return;
    }
    QCoro::Task<> selectSubtitleTrack(SubtitleTrack track) override
    {
        calls << QStringLiteral("sub ") + track.id;
        // The primary choice is reflected in the player state as well as recorded; the secondary
        // selection below is recorded only.
        playerState.track.subtitle = track;
        co_return;
    }
    QCoro::Task<> selectSecondarySubtitleTrack(SubtitleTrack track) override
    {
        calls << QStringLiteral("secondary ") + track.id;
        co_return;
    }
    QCoro::Task<std::optional<QString>> getProperty(QString name) override
    {
        const auto it = readable.find(name);
        // A missing entry answers with an empty optional, while an entry holding an empty string
        // answers with that string.
        co_return it == readable.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<> setLogLevel(QString level) override
    {
        calls << QStringLiteral("logLevel ") + level;
        co_return;
    }
    QCoro::Task<bool> setVisible(bool visible) override
    {
        calls << QStringLiteral("visible %1").arg(visible ? u"yes" : u"no");
        co_return true;
    }
    QCoro::Task<> setVolume(double volume) override
    {
        calls << QStringLiteral("volume %1").arg(volume);
        co_return;
    }
    QCoro::Task<> dispose(bool preserveDisplayMode) override
    {
        // Disposal is counted here and not added to calls. The recordings stay readable
        // afterwards, which lets a test examine a player whose screen has closed.
        ++disposes;
        lastDisposePreservedDisplay = preserveDisplayMode;
        co_return;
    }
};

// A Jellyfin server whose client answers the playback initialisation with
// `result` and records the playback reports it is sent.
class PlayingJellyfinClient : public FakeJellyfinClient
{
public:
    using FakeJellyfinClient::FakeJellyfinClient;

    // Copied out on each request, so a test can change it between two starts and the next start
    // receives the new answer.
    PlaybackInitializationResult result;
    QStringList reports; // "started <ms>", "progress <ms> playing|paused", "stopped <ms>"
    // Null unless a test sets it, in which case createScrubPreviewSource answers with no source.
    std::shared_ptr<ScrubPreviewSource> scrubPreview;

    QCoro::Task<std::shared_ptr<ScrubPreviewSource>> createScrubPreviewSource(MediaItem, MediaSourceInfo) override
    {
        calls << QStringLiteral("createScrubPreviewSource");
        co_return std::shared_ptr<ScrubPreviewSource>(scrubPreview);
    }

    QCoro::Task<PlaybackInitializationResult> getPlaybackInitialization(PlaybackInitializationOptions) override
    {
        // The options are ignored, so each item and each retry gets the same result.
        calls << QStringLiteral("getPlaybackInitialization");
        co_return PlaybackInitializationResult(result);
    }
    QCoro::Task<void> reportPlaybackStarted(StartedReport report) override
    {
        reports << QStringLiteral("started %1").arg(report.positionMs);
        co_return;
    }
    QCoro::Task<void> reportPlaybackProgress(ProgressReport report) override
    {
        // A paused report at 1500 ms reads "progress 1500 paused". Reports go to their own list
        // and do not appear in calls.
        reports << QStringLiteral("progress %1 %2").arg(report.positionMs).arg(report.paused ? u"paused" : u"playing");
        co_return;
    }
    QCoro::Task<void> reportPlaybackStopped(StoppedReport report) override
    {
        reports << QStringLiteral("stopped %1").arg(report.positionMs);
        co_return;
    }
};

// The UI around the route, recorded.
struct RecordingRouteHooks
{
    QStringList messages; // "error: text" or "info: text"
    // One entry per pop, holding the result it was given, so the size is the number of pops.
    std::vector<bool> pops;
    int popsToFirst = 0;
    bool canPop = true;
    bool routeCurrent = true;
    bool confirmAnswer = true;
    int confirms = 0;
    bool sheetOpen = false;
};

class VideoPlayerScreenFixture : public ::testing::Test
{
protected:
    VideoPlayerScreenFixture()
        : scopedClock(clock), displayChannel(messengers.platform(), QStringLiteral("com.quilby/mpv_player"))
    {
        setLoggerLevel(true);
        runTask(context->openDatabase(false));
    }
    ~VideoPlayerScreenFixture() override
    {
        // The screen goes first because its environment holds raw pointers to the context, the
        // frames and the launch guards, and callbacks that capture this fixture.
        state.reset();
        drainEvents();
        // Database reads a closed screen left in flight answer before the
        // context goes: the worker runs them in order, so one more read waits
        // for them all.
        try {
            // The rows are not needed, only the wait. Exceptions are swallowed because one that
            // escaped a destructor would end the whole test program.
            runTask(context->database().getAllDownloadedMetadata());
        } catch (...) {}
        drainEvents();
        // Lets writes nobody waited for land before the context goes.
        if (auto store = context->preferences().openedStore()) {
            try {
                runTask(store->flush());
            } catch (...) {}
        }
        drainEvents();
        // This state belongs to the class and not to the fixture, so it would otherwise carry over
        // into the next test.
        LogRedactionManager::clearTrackedValues();
        setLoggerLevel(false);
    }

    SettingsService &settings() { return *runTask(context->preferences().settings()); }

    // The environment of a screen over the fixture's parts; `player` is what
    // each start-up attempt gets (a new recording player when empty).
    VideoPlayerScreenEnvironment environment()
    {
        // What is built here points into the fixture, so neither the environment nor a screen made
        // from it may outlive the fixture.
        VideoPlayerScreenEnvironment env;
        env.app = context.get();
        env.messenger = messengers.app();
        env.transportControls = transportControls;
        env.frames = &frames;
        env.routeGuard = &guards.activeRoute;
        env.wakelock = std::make_shared<WakelockController>([this](bool on) -> QCoro::Task<void> {
            wakelockToggles.push_back(on);
            co_return;
        });
        env.createPlayer = [this]() -> std::shared_ptr<Player> {
            // Looked up on each call, so a test can swap the factory between attempts. A player
            // from makePlayer is not added to players, which means lastPlayer() does not see it.
            if (makePlayer)
                return makePlayer();
            auto player = std::make_shared<RecordingScreenPlayer>();
            // The names are copied when the player is made. Adding one to the fixture's set later
            // affects the next player, not those already running.
            for (const QString &name : failingProperties)
                player->failingProperties.insert(name);
            players.push_back(player);
            return player;
        };
        // This and the hooks below read their fields when called, so a test can change an answer
        // while the screen is running.
        env.isRouteCurrent = [this] { return hooks.routeCurrent; };
        env.canPop = [this] { return hooks.canPop; };
        // Only records the request. The screen stays mounted after a pop until the test resets
        // state.
        env.pop = [this](bool result) { hooks.pops.push_back(result); };
        env.popToFirst = [this] { ++hooks.popsToFirst; };
        env.hasOpenSheet = [this] { return hooks.sheetOpen; };
        env.showMessage = [this](const QString &text, bool error, std::optional<qint64>) {
            hooks.messages << (error ? QStringLiteral("error: ") : QStringLiteral("info: ")) + text;
        };
        env.confirm = [this](QString, QString, QString, bool) -> QCoro::Task<bool> {
            ++hooks.confirms;
            co_return bool(hooks.confirmAnswer);
        };
        return env;
    }

    // Makes and mounts a screen for `args`; the start-up runs on.
    VideoPlayerScreenState &mount(VideoPlayerRouteArgs args, std::optional<VideoPlayerScreenEnvironment> env = {})
    {
        // The new screen is constructed before the assignment destroys an earlier one, so the two
        // overlap briefly. A test that must not have that resets state first. The returned
        // reference lasts until the next mount or reset.
        state = std::make_unique<VideoPlayerScreenState>(std::move(args), env ? std::move(*env) : environment());
        state->open();
        return *state;
    }

    // Registers a Jellyfin server `serverId` whose client plays `url`; online once this returns.
    std::shared_ptr<PlayingJellyfinClient> addPlayingServer(const QString &serverId, const QString &url)
    {
        // The client does not exist yet: the factory makes it later, when the connection is added.
        // The outer shared pointer is a box that both this function and the stored factory hold,
        // so the factory can fill it and the last line can read it.
        auto made = std::make_shared<std::shared_ptr<PlayingJellyfinClient>>();
        ServerClientFactories::MediaBrowser jellyfin;
        jellyfin.client = [made, url](JellyfinConnection c,
                                      std::function<void()>) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
            *made = std::make_shared<PlayingJellyfinClient>(std::move(c));
            (*made)->result.videoUrl = url;
            co_return std::shared_ptr<ManagedJellyfinClient>(*made);
        };
        // The factory must be registered before the connection is added, since adding the
        // connection is what calls for a client.
        context->serverClientFactories().registerMediaBrowser(MediaBackend::jellyfin, std::move(jellyfin));
        const JellyfinConnection user = jellyfinUser(serverId, QStringLiteral("u"), QStringLiteral("t"),
                                                     {QStringLiteral("http://127.0.0.1:1/j")});
        EXPECT_TRUE(runTask(context->serverManager().addJellyfinConnection(user)));
        return *made;
    }

    // Lets queued work and the frames run.
    void settle(int rounds = 5)
    {
        for (int i = 0; i < rounds; ++i) {
            drainEvents();
            frames.drawFrame();
        }
        drainEvents();
    }
    // Moves the clock on in steps, letting work run between them.
    void advance(qint64 ms, qint64 step = 100)
    {
        // The last step is cut to what remains, so advance(250) moves the clock by 100, 100 and
        // 50. Short steps let a timer started by one step expire in a later one. The step must be
        // above zero or the loop does not end, and advance(0) runs nothing.
        for (qint64 done = 0; done < ms; done += step) {
            clock.advance(std::min(step, ms - done));
            settle(1);
        }
    }
    // Waits in real time (the clock stands still) until `done`, at most `timeoutMs`.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        // Events are processed between polls, and a frame is drawn before each check so that work
        // tied to frames also gets on. The result is false when the time runs out, so callers have
        // to test it.
        return QTest::qWaitFor(
                [&] {
                    frames.drawFrame();
                    return done();
                },
                timeoutMs);
    }

    static bool logged(const QString &text)
    {
        const QList<LogEntry> entries = MemoryLogOutput::getLogs();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const LogEntry &entry) { return entry.message.contains(text); });
    }

    // Null until start-up has made a recording player. The pointer stays valid after the screen
    // closes because players shares ownership.
    RecordingScreenPlayer *lastPlayer() const { return players.empty() ? nullptr : players.back().get(); }
    VideoPlayerScreenTestAccess access() { return VideoPlayerScreenTestAccess(*state); }
    // The accessor is a temporary, but the reference it yields belongs to the mounted screen and
    // remains valid as long as that screen does.
    VideoPlayerSession &session() { return access().session(); }
    VideoPlayerPrompts &prompts() { return access().prompts(); }
    VideoPlayerEpisodes &episodes() { return access().episodes(); }
    VideoPlayerLayout &layout() { return access().layout(); }

    // A fixed starting point, so times derived from this clock are the same on each run.
    ManualClock clock{1'760'000'000'000};
    ScopedClock scopedClock;
    // Declared before context, which is built from its paths, and therefore destroyed after it.
    TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    // Both displayChannel and transportControls are built on these messengers, so they have to
    // come later in the class.
    engine::MessengerPair messengers;
    // The run's transport controls, which every screen of a test is handed
    // (music would show and hear through the same one).
    keelson::Keelson transportControls = keelson::Keelson::overChannels(messengers.app());
    FakePlayerRunner displayChannel;
    ManualFrameScheduler frames;
    VideoPlayerLaunchGuards guards;
    RecordingRouteHooks hooks;
    std::vector<bool> wakelockToggles;
    std::set<QString> failingProperties;
    std::function<std::shared_ptr<Player>()> makePlayer;
    std::vector<std::shared_ptr<RecordingScreenPlayer>> players;
    // Declared last, so even without the explicit reset in the destructor the screen would be the
    // first member to go.
    std::unique_ptr<VideoPlayerScreenState> state;
};

} // namespace test
} // namespace zorvan
