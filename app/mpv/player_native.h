#pragma once

// The channel-backed player: initialisation, open, commands and properties,
// the decoding of the runner's events, seeking with its playhead
// bookkeeping, the audio state and the audio player's gapless next entry.

#include "app/mpv/player.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/async/shared_future.h"

#include "engine/channel_value.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QHash>
#include <QMap>

#include <array>
#include <map>
#include <set>

namespace zorvan {

class PlayerNative;

// Which player is the newest user of each event channel, and the one stream
// of each event channel that all its players listen on (the runner serves one
// listener per channel: a player that outlives its successor must not cancel
// it). One per app end of a messenger; the composition root owns it, tests
// make their own. Outlives the players it serves.
class APP_EXPORT PlayerChannelOwners
{
public:
    PlayerChannelOwners();
    ~PlayerChannelOwners();
    PlayerNative *owner(const QString &eventChannel) const;
    void set(const QString &eventChannel, PlayerNative *player);
    void release(const QString &eventChannel, PlayerNative *player);
    engine::EventStream &eventStream(const QString &eventChannel, const engine::BinaryMessenger &messenger);
    // Alive while this record is: a player's release that comes in late
    // (its native dispose answered after the app's teardown) finds it gone.
    LifeGuard::Token lifeToken() const { return m_life.token(); }

private:
    LifeGuard m_life;
    QHash<QString, PlayerNative *> m_owners;
    std::map<QString, std::unique_ptr<engine::EventStream>> m_streams;
};

// The longest wait for a previous user of the same channel.
inline constexpr qint64 kNativeOwnershipDisposeTimeoutMs = 3000;
// Position reports are published at most this often.
inline constexpr qint64 kPositionThrottleMs = 250;

enum class PlayerKind { video, audio };

// libmpv's track list read into tracks, with the ids it marks selected.
struct ParsedTrackList
{
    std::optional<QString> selectedAudio;
    std::optional<QString> selectedSubtitle;
    Tracks tracks;
};
// `externalSubtitleMetadata`: the external subtitles given to the last open,
// by URI; their titles, languages and flags win over libmpv's.
APP_EXPORT ParsedTrackList parseTrackList(const engine::ValueList &list,
                                          const QMap<QString, QList<SubtitleTrack>> &externalSubtitleMetadata);

class APP_EXPORT PlayerNative : public Player
{
public:
    PlayerNative(PlayerKind kind, PlayerEnvironment environment);
    ~PlayerNative() override;
    PlayerNative(const PlayerNative &) = delete;
    PlayerNative &operator=(const PlayerNative &) = delete;

    const PlayerState &state() const override { return m_state; }
    PlayerStreams &streams() override { return m_streams; }
    PlayerDuration currentPosition() const override { return PlayerDuration(m_lastPositionMs); }
    bool isAudioPlayer() const override { return m_kind == PlayerKind::audio; }
    bool isDisposed() const override { return unavailable(); }
    bool audioPassthroughActive() const override { return m_appliedAudio.passthrough; }
    bool hardwareDecoding() const { return true; }
    const QString &methodChannelName() const { return m_methodChannel.name(); }
    const QString &eventChannelName() const { return m_eventChannelName; }
    // Completes when the player has been disposed (its streams end).
    SharedFuture<void> disposed() const { return m_disposedPromise.future(); }
    // The final position of the source the last gapless hand-over replaced.
    std::optional<PlayerDuration> outgoingSourcePosition() const { return m_outgoingSourcePosition; }

    QCoro::Task<> open(Media media, OpenOptions options = {}) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> playOrPause() override;
    QCoro::Task<> seek(PlayerDuration position) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> command(QStringList args) override;
    QCoro::Task<> setProperty(QString name, QString value) override;
    QCoro::Task<std::optional<QString>> getProperty(QString name) override;
    QCoro::Task<> setLogLevel(QString level) override;
    QCoro::Task<bool> setVisible(bool visible) override;
    QCoro::Task<> selectAudioTrack(AudioTrack track) override;
    QCoro::Task<> selectSubtitleTrack(SubtitleTrack track) override;
    QCoro::Task<> selectSecondarySubtitleTrack(SubtitleTrack track) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setRate(double rate) override;
    QCoro::Task<> setAudioDevice(AudioDevice device) override;
    QCoro::Task<> setAudioPassthrough(bool enabled) override;
    QCoro::Task<> setAudioNormalization(bool enabled) override;
    QCoro::Task<> setAudioDownmix(bool enabled, int centerBoostDb, bool normalize) override;
    QCoro::Task<> configureSubtitleFonts() override;
    // There is no platform audio focus: granted while the player is available.
    QCoro::Task<bool> requestAudioFocus();
    QCoro::Task<> abandonAudioFocus() { co_return; }
    std::optional<AudioRenderingMode> getAudioRenderingMode() const { return std::nullopt; }
    QCoro::Task<> setNext(std::optional<Media> media) override;
    QCoro::Task<> dispose(bool preserveDisplayMode = false) override;

    // Observes one more libmpv property under the next observe id.
    QCoro::Task<> observeProperty(QString name, QString format);
    // The gated channel call every operation goes through: nothing is sent
    // once the player is unavailable, and every call first waits (at most
    // 3 s) for the channel's previous user to let it go.
    QCoro::Task<std::optional<engine::Value>> invoke(QString method, engine::Value arguments = {});

    // Video player only: places the runner's video at a rectangle of the
    // window in physical pixels (see physicalVideoRect); completes when the
    // runner has answered, its failure passed on.
    QCoro::Task<> setVideoRect(int left, int top, int right, int bottom, double devicePixelRatio);

    // Seeking bookkeeping, also used by relocations (a step to the next
    // subtitle line moves the playhead by an amount only libmpv knows).
    int beginPlayheadRelocation();
    void commitPlayheadRelocation(int sequence);
    void publishPlayheadRelocation(PlayerDuration position, int sequence);

protected:
    bool unavailable() const { return m_disposed || m_disposeRequested; }

private:
    // The seeks issued while earlier ones were still unanswered.
    struct SeekGroup
    {
        qint64 originMs = 0;
        std::set<int> pending;
        int latestSequence = 0;
        int landedSequence = 0;
        std::optional<PlayerDuration> landedTarget;
        std::optional<qint64> landedClock; // steady ms when the landed seek was issued
    };
    // What libmpv was last told of the audio state; passthrough and
    // normalization as they took effect. A NaN rate is one libmpv may not
    // have, so the next reconciliation sends it.
    struct AppliedAudioState
    {
        bool passthrough = false;
        bool normalization = false;
        bool downmix = false;
        int downmixCenterBoostDb = 0;
        bool downmixNormalize = false;
        double rate = 1.0;
    };
    using AudioRequestCounters = std::array<quint64, 4>;

    // The gate without the dispose-requested check (dispose's own calls).
    QCoro::Task<std::optional<engine::Value>> invokeCore(QString method, engine::Value arguments);
    // Waits (at most 3 s) for the channel's previous user; false on a time-out.
    QCoro::Task<bool> previousOwnerReleased();
    QCoro::Task<> ensureInitialized();
    QCoro::Task<> doInitialize();
    QCoro::Task<> showSurface();
    QCoro::Task<> sendCommand(QStringList args);
    QCoro::Task<> callSetProperty(QString name, QString value);
    QCoro::Task<> teardown(bool preserveDisplayMode);
    QCoro::Task<> runSeek(PlayerDuration target, int sequence);
    // Takes the armed next entry out of libmpv's playlist. When libmpv already
    // plays it, the entry is adopted as the current source (a track change)
    // only with `adoptIfRolledIn`: a new next entry adopts, open and stop do
    // not. During dispose the calls go straight to the channel.
    QCoro::Task<> disarmNext(bool adoptIfRolledIn, bool dispose);

    QCoro::Task<> enqueueAudioStateReconciliation(int groups);
    QCoro::Task<> reconcileAudioState(AudioStateSnapshot request, int groups, AudioRequestCounters counters);
    QCoro::Task<> applyAudioState(AudioStateSnapshot target, bool forceDownmix, bool forceNormalization);
    QCoro::Task<> applyPassthrough(bool enabled);
    QCoro::Task<> writeAudioProperty(QString name, QString value);

    // Observed properties whose text form a change notice gives exactly (those
    // observed as "string" or "flag") are served from m_propertyTexts: filled
    // by the notices and by reads that go through, emptied by every write
    // (a command or property write may change any property) and not used
    // while one is unanswered.
    class PropertyWrite;
    const std::optional<QString> *cachedPropertyText(const QString &name) const;
    void notePropertyChange(const QString &name, const engine::Value &value);

    void handleEvent(const engine::Value &payload);
    void handlePlayerEvent(const QString &name, const engine::Value *data);
    void handlePropertyChange(const QString &name, const engine::Value &value);
    void handleAudioFileLoaded();
    void completeArmedAdvance(QString uri);
    void handleDemuxerCacheState(const engine::Value &value);
    void updateSelectedAudioTrack(const engine::Value &value);
    void updateSelectedSubtitleTrack(const engine::Value &value);
    void updateSelectedSecondarySubtitleTrack(const engine::Value &value);
    void setSeekable(bool value);
    void setVolumeState(double volume);
    void forwardToAppLogger(const PlayerLog &log) const;
    void reportError(PlayerError error);

    void setPlaybackPosition(PlayerDuration position);
    void announcePlayheadJump(std::optional<PlayerDuration> position);
    void resetPlaybackProgress(PlayerDuration position);
    void takeSourceOwnership();
    void takeOperationOwnership(int sequence);
    bool hasUnresolvedSeekNewerThan(int sequence) const;
    PlayerDuration progressedFrom(PlayerDuration target, std::optional<qint64> clockStartMs) const;
    void repairRejectedWrite(const std::shared_ptr<SeekGroup> &group);
    bool resolveDeferredRelocation(const std::shared_ptr<SeekGroup> &group);
    qint64 eventClockMs() const;

    const PlayerKind m_kind;
    PlayerEnvironment m_environment;
    PlayerChannelOwners m_ownOwners; // used when the environment gives none
    PlayerChannelOwners *m_owners;
    LifeGuard::Token m_ownersLife; // m_owners is still there
    engine::MethodChannel m_methodChannel;
    QString m_eventChannelName;
    engine::EventSubscription m_eventSubscription;
    NotifierSubscription m_logSubscription;

    PlayerState m_state;
    PlayerStreams m_streams;
    bool m_disposed = false;
    bool m_disposeRequested = false;
    // Calls to the runner still waiting for their answers when the player
    // goes end quietly instead of resuming into it.
    LifeGuard m_life;
    bool m_initialized = false;
    std::optional<SharedFuture<void>> m_initializing;
    int m_initAttempt = 0;
    std::optional<SharedFuture<void>> m_disposing;
    std::optional<SharedFuture<void>> m_nativeOwnershipReady;
    Promise<void> m_nativeOwnershipReleased;
    Promise<void> m_disposedPromise;
    bool m_ownershipReleased = false;
    qint64 m_eventClockStart = 0;

    std::map<int, QString> m_observedPropertyNames;
    int m_nextObserveId = 0;
    // The format of each name's first accepted observation (the runner keeps
    // that one).
    QHash<QString, QString> m_observedFormats;
    QHash<QString, std::optional<QString>> m_propertyTexts;
    int m_writesInFlight = 0;
    quint64 m_writeGeneration = 0; // raised by every write
    QMap<QString, QList<SubtitleTrack>> m_externalSubtitleMetadata;
    std::optional<PlayerDuration> m_timelineDuration;

    // Events and properties.
    bool m_inFile = false;
    bool m_primaryTrackSeen = false;
    qint64 m_lastPositionEmitMs = 0;
    qint64 m_lastCacheEmitMs = 0;
    qint64 m_lastPositionMs = 0;
    qint64 m_sourcePositionMs = 0;

    // Seeking.
    int m_operationSequence = 0;
    int m_ownerSequence = 0;
    int m_unreportedSequence = 0;
    std::shared_ptr<SeekGroup> m_seekGroup;
    struct DeferredRelocation
    {
        std::optional<PlayerDuration> position;
        int sequence = 0;
    };
    std::optional<DeferredRelocation> m_deferredRelocation;
    std::optional<qint64> m_frozenOutgoingPositionMs;
    std::optional<PlayerDuration> m_outgoingSourcePosition;

    // Audio state: what was asked for, what libmpv was last told, what the
    // last successful reconciliation left; one reconciliation at a time.
    AudioStateSnapshot m_requestedAudio;
    AppliedAudioState m_appliedAudio;
    AudioStateSnapshot m_acceptedAudio;
    AudioRequestCounters m_audioRequestCounters{};
    SerialFutureQueue m_audioStateQueue;

    // Gapless next entry (audio player).
    bool m_nextArmed = false;
    QString m_armedNextUri;
    // Removals of spent playlist entries; teardown waits for them, so none
    // resumes into a player that is gone.
    std::vector<SharedFuture<void>> m_background;
    bool m_audioOpenPending = false;
    bool m_currentHasHeaders = false;
    bool m_armedHasHeaders = false;
};

// The physical rectangle of a logical one: the top left rounded down, the
// bottom right rounded up, so the video never leaves a gap at an edge.
APP_EXPORT QRect physicalVideoRect(const QRectF &logical, double devicePixelRatio);

} // namespace zorvan
