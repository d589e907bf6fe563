/*
 * Keeps the state of one playback for the player screen: the current item, the chosen version and
 * quality, the committed session, the track manager and the user's track picks. Most of the work
 * runs in QCoro tasks that can suspend while another attempt, reload or source switch begins. Two
 * mechanisms deal with that: LifeGuard tokens tell a resumed task whether its attempt is still the
 * current one, and transition leases are handed through reloads and switches. Other parts read the
 * state through inline accessors and change it through a small set of setters.
 */
#pragma once

// The playback session of the screen: the start of a playback attempt and
// the transitions that keep attempts apart, the open of resolved media, the
// in-place reload and the switch to another source.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// QML can name this type but not create it; C++ builds it around an existing screen state.
class VideoPlayerSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    using PlaybackAttempt = VideoPlayerScreenState::PlaybackAttempt;
    using MediaOpenResult = VideoPlayerScreenState::MediaOpenResult;
    using PlaybackOpenTiming = VideoPlayerScreenState::PlaybackOpenTiming;
    using ResolvedMediaOpenResult = VideoPlayerScreenState::ResolvedMediaOpenResult;
    using OpenMediaRequest = VideoPlayerScreenState::OpenMediaRequest;

    // The screen is taken by reference and kept as a reference member, so it must outlive this
    // object and every task still running on it.
    explicit VideoPlayerSession(VideoPlayerScreenState &screen);
    ~VideoPlayerSession() override;

    // A plain start can omit the flag; a reload has to pass true.
    PlaybackAttempt beginPlaybackAttempt(const std::shared_ptr<Player> &player, bool isMediaReload = false);
    LifeGuard::Token beginPlaybackGeneration(bool isMediaReload);
    // Asks about both the token and the player, because either can be replaced while a task is
    // suspended. Ask again after each co_await, before touching shared state.
    bool isCurrentPlaybackGeneration(const LifeGuard::Token &generation, const std::shared_ptr<Player> &player) const;
    // Not a coroutine: the caller gets its answer at once instead of queueing. Code that has to
    // wait for a running transition awaits waitForPlaybackTransitionIdle().
    PlaybackTransitionLeasePtr tryAcquirePlaybackTransition(PlaybackTransition transition);
    // Advancing and releasing both take the lease back from the caller, so a task has to keep its
    // lease until its transition is over.
    bool advancePlaybackTransition(const PlaybackTransitionLeasePtr &lease);
    void releasePlaybackTransition(const PlaybackTransitionLeasePtr &lease);
    void forcePlaybackTransitionIdle();
    void changePlaybackTransition(PlaybackTransition transition);
    QCoro::Task<void> waitForPlaybackTransitionIdle();
    void commitPlaybackSession(PlaybackSession session);
    PlaybackSession updatePlaybackSessionSubtitleSelection(const PlaybackSession &session,
                                                           PlaybackSubtitleSelection selection);
    QCoro::Task<void> startPlayback();
    QCoro::Task<std::optional<ResolvedMediaOpenResult>> openResolvedMedia(OpenMediaRequest request);
    // The request is a const reference in a coroutine, so the coroutine frame does not copy it.
    // The caller must keep it alive until the task has finished, for instance by awaiting the task
    // where the request is a local. The other arguments are owned by the frame.
    QCoro::Task<MediaOpenResult> openMediaOnPlayer(const OpenMediaRequest &request, Media media,
                                                   QList<SubtitleTrack> subtitlesAtOpen, bool playNow,
                                                   PlaybackOpenTiming timing);
    // The player comes by value, so the task's own share keeps it alive across suspensions even if
    // the screen lets go of it meanwhile.
    QCoro::Task<void> applyNetworkStreamTuning(bool networkVod, bool transcoding, std::shared_ptr<Player> player,
                                               std::optional<MediaVersion> version);
    // Static, so the timing depends on the arguments alone; an unknown duration or start is passed
    // as an empty optional, not as 0.
    static PlaybackOpenTiming playbackOpenTiming(std::optional<qint64> durationMs, bool transcoding,
                                                 std::optional<PlayerDuration> start);
    PlaybackSession commitSidecarFallbackSession(const PlaybackSession &session);
    QCoro::Task<PlaybackSubtitleSelection>
    resolveSubtitleSelectionForOpen(MediaItem item, std::optional<AudioTrack> preservedAudio,
                                    std::optional<SubtitlePreference> preservedSecondary,
                                    std::optional<SubtitlePreference> subtitleOverride,
                                    PlaybackInitializationResult result, bool preserveSubtitleSourceIdentity = true);
    QCoro::Task<std::optional<PlayerDuration>> resolveOpenResumePosition(bool offline, MediaItem item,
                                                                         std::optional<PlayerDuration> requested);
    void buildTrackManager(const OpenMediaRequest &request, const PlaybackSubtitleSelection &selection);
    void resetScrubPreviewForNewItem(std::shared_ptr<MediaServerClient> client, std::optional<MediaSourceInfo> info,
                                     MediaItem item);
    // Returns nothing to await, so a caller cannot tell from this call when, or whether, frames
    // arrive; scrubPreviewSource() shows what has been set.
    void queueScrubPreviewLoad(std::shared_ptr<MediaServerClient> client, std::optional<MediaSourceInfo> info,
                               MediaItem item);
    QCoro::Task<MediaReloadOutcome> reloadMediaInPlace(MediaReloadRequest request);
    // The lease is a by-value parameter: the caller has to hold one already, and the coroutine
    // frame keeps a share of it while the reload runs.
    QCoro::Task<MediaReloadOutcome> runMediaReload(MediaReloadRequest request, PlaybackTransitionLeasePtr lease);
    // A reload that failed after its open command went out: the restored item
    // opened again where it was; parked when that fails too.
    QCoro::Task<void> reopenRestoredItem(MediaItem item, PlayerDuration position);
    QCoro::Task<PlaybackSourceChangeOutcome> switchPlaybackSource(PlaybackSourceChange change);
    QCoro::Task<PlaybackSourceChangeOutcome> performPlaybackSourceSwitch(std::shared_ptr<Player> player,
                                                                         PlaybackSourceChange change,
                                                                         PlaybackTransitionLeasePtr lease);
    // `isCurrent` lets the caller define what makes the choice outdated. The function object lives
    // in the coroutine frame, but whatever it captures by reference or pointer must last as long
    // as the task.
    QCoro::Task<bool> selectSourceSubtitleLocally(std::shared_ptr<Player> player, PlaybackSourceSubtitleChoice choice,
                                                  std::function<bool()> isCurrent);
    void clearScrubPreview();

    // The scrub frame of the playing item at `position`; none without frames.
    std::optional<ScrubFrame> getThumbnailData(PlayerDuration position) const;
    // This and the next three queries return by value, so the result stays usable after the
    // session they were read from is replaced.
    std::optional<MediaSourceInfo> currentMediaInfo() const;
    std::optional<QString> playbackPlayMethod() const;
    std::optional<QString> playbackPlaySessionId() const;
    QList<MediaVersion> availableVersions() const;

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    const MediaItem &currentMetadata() const { return m_currentMetadata; }
    int effectiveSelectedMediaIndex() const { return m_effectiveSelectedMediaIndex; }
    // The accessors that return a const reference refer to the live member. Copy the value before
    // a co_await if the old one is still needed afterwards.
    const std::optional<QString> &selectedMediaSourceId() const { return m_selectedMediaSourceId; }
    TranscodeQualityPreset selectedQualityPreset() const { return m_selectedQualityPreset; }
    const std::optional<int> &selectedAudioStreamId() const { return m_selectedAudioStreamId; }
    const QString &playbackSessionIdentifier() const { return m_playbackSessionIdentifier; }
    const QString &playbackTranscodeSessionId() const { return m_playbackTranscodeSessionId; }
    const std::optional<SharedFuture<PlaybackContext>> &playbackContextFuture() const
    {
        return m_playbackContextFuture;
    }
    const std::optional<PlaybackSession> &playbackSession() const { return m_playbackSession; }
    // Unlike the other accessors, this hands out a mutable reference, so parts outside this class
    // can also supersede the running attempt.
    LifeGuard &playbackAttempts() { return m_playbackAttempts; }
    PlaybackTransition playbackTransition() const { return m_playbackTransition; }
    const PlaybackTransitionLeasePtr &playbackTransitionLease() const { return m_playbackTransitionLease; }
    const std::shared_ptr<Promise<void>> &playbackTransitionIdleCompleter() const
    {
        return m_playbackTransitionIdleCompleter;
    }
    bool playbackStartFailed() const { return m_playbackStartFailed; }
    // One-way: it sets the flag and cannot clear it.
    void markPlaybackStartFailed() { m_playbackStartFailed = true; }
    const std::shared_ptr<TrackManager> &trackManager() const { return m_trackManager; }
    const std::shared_ptr<ScrubPreviewSource> &scrubPreviewSource() const { return m_scrubPreviewSource; }
    const std::optional<AudioTrack> &userSelectedAudioTrack() const { return m_userSelectedAudioTrack; }
    const std::optional<SubtitlePreference> &userSubtitlePreference() const { return m_userSubtitlePreference; }
    const std::optional<SubtitlePreference> &userSecondarySubtitlePreference() const
    {
        return m_userSecondarySubtitlePreference;
    }

    // ---- what the screen and its other parts change in it ----
    // The item the screen opens with.
    void setCurrentMetadata(MediaItem metadata) { m_currentMetadata = std::move(metadata); }
    // The version, source and quality the screen opens with, under fresh
    // session ids, with no audio stream chosen yet.
    void beginSelection(int mediaIndex, std::optional<QString> mediaSourceId, TranscodeQualityPreset quality,
                        QString sessionIdentifier, QString transcodeSessionId);
    // Stores the choice and nothing more; media that is already open is not reloaded by this call.
    void setSelectedQualityPreset(TranscodeQualityPreset preset) { m_selectedQualityPreset = preset; }
    void setPlaybackContextFuture(SharedFuture<PlaybackContext> future) { m_playbackContextFuture = std::move(future); }
    // The context and session of a playback that ended.
    void forgetPlaybackContext();
    // At teardown: whoever waits for an idle transition goes on.
    void releasePlaybackTransitionIdleWaits();
    void disposeTrackManager();
    // Passing an empty pointer drops the current source.
    void setScrubPreviewSource(std::shared_ptr<ScrubPreviewSource> source) { m_scrubPreviewSource = std::move(source); }
    // The user's own picks, kept for the next item.
    void rememberUserAudioTrack(AudioTrack track) { m_userSelectedAudioTrack = std::move(track); }
    void rememberSubtitlePreference(SubtitleSelectionSlot slot, SubtitlePreference preference);

private:
    // The test helpers reach private members directly, so renaming or retyping a field can break
    // them.
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    std::shared_ptr<TrackPlayer> m_trackPlayer;
    std::shared_ptr<PlexClient> m_plexClient;
    // Set while the item a failed reload left is opened again.
    bool m_restoringAfterFailedReload = false;

    // Default-constructed until the screen sets an item; not being optional, it cannot itself
    // signal that no item is set.
    MediaItem m_currentMetadata;
    // Starts at 0, the first index, until a selection is made.
    int m_effectiveSelectedMediaIndex = 0;
    std::optional<QString> m_selectedMediaSourceId;
    TranscodeQualityPreset m_selectedQualityPreset = TranscodeQualityPreset::original;
    std::optional<int> m_selectedAudioStreamId;
    QString m_playbackSessionIdentifier;
    QString m_playbackTranscodeSessionId;
    std::optional<SharedFuture<PlaybackContext>> m_playbackContextFuture;
    // Empty when no session is committed, so test it before dereferencing.
    std::optional<PlaybackSession> m_playbackSession;
    // A newer playback attempt supersedes the one under way.
    LifeGuard m_playbackAttempts;
    PlaybackTransition m_playbackTransition = PlaybackTransition::idle;
    PlaybackTransitionLeasePtr m_playbackTransitionLease;
    std::shared_ptr<Promise<void>> m_playbackTransitionIdleCompleter;
    bool m_playbackStartFailed = false;
    std::shared_ptr<TrackManager> m_trackManager;
    // set once frames were found
    std::shared_ptr<ScrubPreviewSource> m_scrubPreviewSource;
    std::optional<AudioTrack> m_userSelectedAudioTrack;
    // Empty means the user has made no choice. Turning subtitles off is a choice too and is stored
    // as a value, so the two cases must not be merged.
    std::optional<SubtitlePreference> m_userSubtitlePreference;
    std::optional<SubtitlePreference> m_userSecondarySubtitlePreference;
};

} // namespace zorvan
