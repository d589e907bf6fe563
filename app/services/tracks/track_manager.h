#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_stream.h"
#include "app/mpv/player_types.h"
#include "app/profiles/media_server_user_profile.h"
#include "app/services/tracks/subtitle_preference.h"
#include "app/services/tracks/track_player.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the server is told when the user's track choice is remembered.
struct TrackPersistRequest
{
    qint64 partId = 0;
    QString trackType; // "audio" or "subtitle"
    int streamId = 0; // 0: subtitles off
};

struct TrackManagerOptions
{
    TrackPlayer *player = nullptr;
    // True while the screen is mounted and its current player is `player`.
    std::function<bool()> isActive;
    // Given only for Plex items: saves the selected stream of a part.
    std::function<QCoro::Task<void>(TrackPersistRequest)> trackPersister;
    std::function<std::optional<MediaServerUserProfile>()> profileLookup;
    // Completes when the user profile settings are loaded.
    std::function<QCoro::Task<void>()> waitForProfileSettings;
    std::function<void(const QString &text, qint64 durationMs)> showOsdMessage;
    // The setting "remember_track_selections", read on every track change.
    std::function<QCoro::Task<bool>()> rememberTrackSelections;
    // The item's playback speed from the scoped player preferences.
    std::function<QCoro::Task<double>()> playbackSpeed;
    const i18n::Translations *texts = nullptr;
    std::optional<MediaItem> metadata;
    std::optional<MediaSourceInfo> mediaInfo; // none for live TV: nothing is saved
    std::optional<AudioTrack> carriedAudioTrack;
    std::optional<SubtitlePreference> subtitlePreference;
    std::optional<SubtitlePreference> secondarySubtitlePreference;
    // The source is transcoded and its primary subtitle is burnt into the stream.
    bool sourceOwnsPrimarySubtitle = false;
};

// Applies the automatic audio and subtitle choice once the player's track
// list can support it, never lets an older pass act after a newer decision,
// remembers the user's picks on the server and cycles tracks on command.
// One per opened source; made with create() because its passes and timers
// keep it alive. UI thread only.
class TrackManager : public std::enable_shared_from_this<TrackManager>
{
public:
    static std::shared_ptr<TrackManager> create(TrackManagerOptions options);

    void applyTrackSelectionWhenReady();
    QCoro::Task<bool> applyTrackSelection(bool waitForPendingSource = true);

    QCoro::Task<void> onAudioTrackChanged(AudioTrack track);
    QCoro::Task<void> onSubtitleTrackChanged(SubtitleTrack track, std::optional<int> sourceStreamId = std::nullopt);
    QCoro::Task<void> onAudioTrackSelectedByUser(AudioTrack track);
    QCoro::Task<void> onSubtitleTrackSelectedByUser(SubtitleTrack track,
                                                    std::optional<int> sourceStreamId = std::nullopt);

    void cycleAudioTrack();
    std::optional<SubtitleTrack> cycleSubtitleTrack();

    // Moves to a new generation: nothing pending acts any more. Completes when
    // the newest dispatched player command has settled.
    SharedFuture<void> invalidatePendingSelection();
    void dispose();

    void setSubtitlePreference(std::optional<SubtitlePreference> preference)
    {
        m_options.subtitlePreference = std::move(preference);
    }

private:
    explicit TrackManager(TrackManagerOptions options);

    bool managerIsActive() const;
    bool isSelectionCurrent(const LifeGuard::Token &selection) const;
    bool tracksReadyForSelection(const Tracks &tracks) const;
    bool awaitingAdvertisedAudio(const Tracks &tracks) const;
    bool secondaryPreferenceResolves(const Tracks &tracks) const;
    void stopWaiting();
    void onFirstWaitElapsed(const LifeGuard::Token &selection);
    void onDeadline(const LifeGuard::Token &selection);
    void startPass(bool waitForPendingSource);
    QCoro::Task<bool> runPass(LifeGuard::Token selection, bool waitForPendingSource);
    QCoro::Task<std::optional<qint64>> guardTrackChange();
    QCoro::Task<void> saveTrackPreferences(qint64 partId, std::optional<int> streamId, QString trackType);
    void trackDispatchedPlayerMutation(SharedFuture<void> command);

    TrackManagerOptions m_options;
    TrackPlayer &m_player;
    bool m_applyInFlight = false;
    std::optional<Promise<void>> m_applyCompletion;
    std::optional<SharedFuture<void>> m_lastPlayerMutation;
    NotifierSubscription m_tracksSubscription;
    ClockTimer m_readinessTimer; // 5 s, then possibly 25 s
    bool m_disposed = false;
    LifeGuard m_selections; // superseded by each invalidation of the pending selection
};

} // namespace zorvan
