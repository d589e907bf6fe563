#pragma once

// The one implementation of the music service. Its concerns are spread over
// four files: music_playback_service_impl.cpp (state, the session's
// lifecycle, opening tracks, failures, progress reports and the user
// operations), music_gapless_arming.cpp (arming the next track and the
// automatic advance), music_sleep_volume_controls.cpp (the sleep timer, the
// volume and the system transport controls).

#include "app/mpv/player.h"
#include "app/music/models/music_queue_controller.h"
#include "app/music/services/music_playback_service.h"
#include "app/music/services/music_source_resolver.h"
#include "app/services/platform/keelson.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n

class AppDatabase;
class MediaControlRouter;
class MediaControlsManager;
class MediaServerClient;
class MultiServerManager;
class OfflineProgressQueue;
class PlaybackCoordinator;
class PlaybackProgressTracker;
class SettingsService;
class WatchStateNotifier;

// What the profile session hands its music service. The borrowed services
// outlive it. The factories default to the runner's audio-only player and a
// transport-controls manager over `keelson`.
struct MusicPlaybackServiceDependencies
{
    AppDatabase *database = nullptr;
    OfflineProgressQueue *offlineWatchSync = nullptr;
    MultiServerManager *servers = nullptr;
    PlaybackCoordinator *coordinator = nullptr;
    // "music_volume" and "music_quality_preset"; none: neither read nor written.
    SettingsService *settings = nullptr;
    WatchStateNotifier *watchStateNotifier = nullptr;
    std::optional<keelson::Keelson> keelson;
    Clock *clock = nullptr; // none: the process clock
    std::function<std::unique_ptr<Player>()> playerFactory;
    std::function<std::unique_ptr<MediaControlsManager>()> controlsFactory;
    // None: a ServerMusicSourceResolver over `servers` and `settings` (the
    // session gives one over the whole context).
    std::shared_ptr<MusicSourceResolver> resolver;
    // The client of a server id for instant mixes, lyrics and the controls'
    // artwork; none: the client `servers` holds for it.
    std::function<std::shared_ptr<MediaServerClient>(const QString &serverId)> clientLookup;
    // The texts of the failures the service reports itself; none: English.
    std::function<const i18n::Translations *()> texts;
};

class MusicPlaybackServiceImpl final : public MusicPlaybackService
{
    Q_OBJECT

public:
    explicit MusicPlaybackServiceImpl(MusicPlaybackServiceDependencies dependencies, QObject *parent = nullptr);
    ~MusicPlaybackServiceImpl() override;

    // MusicPlaybackService
    MusicPlaybackStatus status() const override { return m_status; }
    const std::optional<MediaItem> &currentTrack() const override { return m_currentTrack; }
    const std::optional<MusicPlayContext> &playContext() const override { return m_playContext; }
    QList<MediaItem> queue() const override { return m_queue.queue(); }
    int currentIndex() const override { return m_queue.cursor(); }
    bool shuffled() const override { return m_queue.shuffled(); }
    MusicRepeatMode repeatMode() const override { return m_queue.repeatMode(); }
    PlayerDuration position() const override;
    std::optional<PlayerDuration> duration() const override;
    BaseNotifier<PlayerDuration> &positionStream() override { return m_positionStream; }
    BaseNotifier<std::optional<PlayerDuration>> &playheadJumpStream() override { return m_playheadJumpStream; }
    BaseNotifier<std::exception_ptr> &errors() override { return m_errorStream; }
    LifeGuard::Token currentQueue() const override { return m_queues.current(); }
    bool sleepTimerActive() const override { return m_sleepTimer.has_value(); }
    std::optional<Duration> sleepTimerDuration() const override { return m_sleepTimerDuration; }
    bool sleepTimerEndOfTrack() const override { return m_sleepTimerEndOfTrack; }
    double volume() const override { return m_volume; }
    BaseNotifier<double> &volumeNotifier() override { return m_volumeNotifier; }

    QCoro::Task<void> playFromList(MusicPlayContext context, QList<MediaItem> tracks, bool shuffle = false,
                                   std::optional<MediaItem> startTrack = std::nullopt) override;
    QCoro::Task<void> playInstantMix(MediaItem item) override;
    QCoro::Task<void> addNext(QList<MediaItem> tracks) override;
    QCoro::Task<void> addToEnd(QList<MediaItem> tracks) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> togglePlayPause() override;
    QCoro::Task<void> next() override;
    QCoro::Task<void> previous() override;
    QCoro::Task<void> seek(PlayerDuration position) override;
    QCoro::Task<void> stop() override;
    void setRepeatMode(MusicRepeatMode mode) override;
    void toggleShuffle() override;
    void reorder(int from, int to) override;
    QCoro::Task<void> removeAt(int position) override;
    QCoro::Task<void> jumpTo(int position) override;
    void clearUpcoming() override;
    void setSleepTimer(std::optional<Duration> duration, bool endOfTrack = false) override;
    QCoro::Task<void> setVolume(double value, bool persist = true) override;
    QCoro::Task<std::optional<Lyrics>> fetchLyrics(MediaItem item) override;
    LifeGuard::Token beginPlayIntent() override { return m_playIntents.begin(); }
    void dispose() override;

    // For tests: the player of the session (none outside one) and the controls.
    Player *player() const { return m_player.get(); }
    MediaControlsManager *controls() const { return m_controls.get(); }
    int generation() const { return int(m_playGeneration.generation()); }

private:
    // Makes every request in flight stale (a new queue, a stop, the dispose).
    void supersedeRequests();

    struct ArmedTrack
    {
        MediaItem item;
        MusicSource source;
    };

    // --- state, lifecycle, opening, failures, progress (music_playback_service_impl.cpp)
    QCoro::Task<void> startQueue(MusicPlayContext context, QList<MediaItem> tracks, bool autoplay, bool shuffle,
                                 std::optional<MediaItem> startTrack);
    QCoro::Task<void> openCurrent(int generation, bool autoplay);
    // The steps of an open up to the bound track; `player` is set to the
    // player of this open once it is ensured.
    QCoro::Task<void> runOpen(int generation, bool autoplay, MediaItem track, Player *&player);
    // Reuses the player or makes one; false when none can be made.
    bool ensurePlayer();
    QCoro::Task<void> advanceTo(int position);
    void bindTrackServices(const MediaItem &track, const MusicSource &source);
    void finalizeCurrentTrack(std::optional<PlayerDuration> positionOverride = std::nullopt);
    QCoro::Task<void> stopSession(MusicPlaybackStatus status);
    QCoro::Task<void> teardown(bool stopPlayer);
    void handleFailure(std::exception_ptr error);
    // Sets the status and notifies (`always`: even when unchanged).
    void setStatus(MusicPlaybackStatus status, bool always = false);
    void subscribePlayer();
    void onPosition(PlayerDuration position);
    void onPlayingEdge(bool playing);
    void onPlayerError(const PlayerError &error);
    std::shared_ptr<MediaServerClient> clientFor(const MediaItem &item) const;
    // True when the player reports its file as played to the end.
    bool playerCompleted() const;
    bool playerPlaying() const;
    QCoro::Task<void> pause();
    QCoro::Task<void> seekRelative(PlayerDuration delta);
    QCoro::Task<void> enqueue(QList<MediaItem> tracks, bool next);
    // After a queue edit: re-arm when a player and a track exist, refresh the
    // transport buttons, notify.
    void afterQueueEdit();
    Clock &clock() const;
    const i18n::Translations &texts() const;
    // The generation and player an operation captured are still current.
    bool isCurrent(int generation, const Player *player) const
    {
        return !isDisposed() && this->generation() == generation && m_player.get() == player;
    }

    // --- gapless arming and automatic advance (music_gapless_arming.cpp)
    void requestArmNext();
    void invalidateArmRequests();
    void ensureArmDrain();
    QCoro::Task<void> runArmDrain();
    QCoro::Task<void> applyArmNext(int generation, int requestId);
    QCoro::Task<bool> trySetNext(Player *player, std::optional<Media> media);
    void rememberStaleArm();
    void onTrackTransition(const QString &uri);
    void onCompleted(bool completed);
    QCoro::Task<void> handleQueueCompleted();
    void parkAtEnd();
    void cancelCompletionTimer();
    // Forgets the armed and the stale arm (a new open, a stop).
    void clearArms();

    // --- sleep timer, volume, transport controls (music_sleep_volume_controls.cpp)
    void ensureControls();
    void cancelSleepTimer();
    void onSleepTimerFired();
    QCoro::Task<void> scheduleVolumeWrite(double value);
    QCoro::Task<void> runVolumeWrites();
    // The enabled buttons, and the queue's shuffle, repeat and volume.
    void refreshControlsEnabled();
    void updateControlsPlaybackState(bool force);
    void sendControlsMetadata(const MediaItem &track, const MusicSource &source);
    void onControlEvent(const keelson::MediaControlEvent &event);
    QCoro::Task<void> teardownControls();

    MusicPlaybackServiceDependencies m_deps;
    std::shared_ptr<MusicSourceResolver> m_resolver;

    MusicPlaybackStatus m_status = MusicPlaybackStatus::idle;
    std::optional<MediaItem> m_currentTrack;
    std::optional<MusicSource> m_currentSource;
    std::optional<MusicPlayContext> m_playContext;
    MusicQueueController m_queue;
    std::unique_ptr<Player> m_player;
    std::vector<NotifierSubscription> m_playerSubscriptions;
    std::unique_ptr<MediaControlsManager> m_controls;
    std::shared_ptr<PlaybackProgressTracker> m_progressTracker;
    // Each start, jump, stop or park supersedes the one before.
    LifeGuard m_playGeneration;
    std::optional<int> m_openingGeneration;
    LifeGuard m_playIntents;
    LifeGuard m_queues;
    int m_consecutiveFailures = 0;
    PlayerDuration m_lastPosition{0};
    BaseNotifier<PlayerDuration> m_positionStream;
    BaseNotifier<std::optional<PlayerDuration>> m_playheadJumpStream;
    BaseNotifier<std::exception_ptr> m_errorStream;
    // Made on first use when no texts were given.
    mutable std::unique_ptr<i18n::LocaleSettings> m_fallbackTexts;
    // Ends every suspended step of this file quietly once the service is destroyed.
    LifeGuard m_life;

    // gapless arming
    std::optional<ArmedTrack> m_armedTrack;
    std::optional<ArmedTrack> m_staleArm;
    int m_staleArmGeneration = -1;
    int m_armRequestId = 0;
    bool m_armRequested = false;
    // The running drain's serial number, none while no drain runs.
    std::optional<quint64> m_armDrain;
    quint64 m_armDrainSerial = 0;
    std::optional<Clock::TimerId> m_completionTimer;
    PlayerDuration m_completionGrace{400};

    // sleep timer, volume, transport controls
    std::optional<Clock::TimerId> m_sleepTimer;
    std::optional<Duration> m_sleepTimerDuration;
    bool m_sleepTimerEndOfTrack = false;
    double m_volume = 100;
    BaseNotifier<double> m_volumeNotifier;
    std::optional<double> m_pendingVolume;
    std::optional<SharedFuture<void>> m_volumeWriteDrain;
    NotifierSubscription m_controlEventSubscription;
    std::unique_ptr<MediaControlRouter> m_controlRouter;
    bool m_resumeAfterInterruption = false;
    // Completes the running volume write loop's future.
    std::optional<Promise<void>> m_volumeWritePromise;
};

} // namespace zorvan
