#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/playback/live_backend.h"
#include "app/iptv/core/playback/timeshift.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n

namespace live_status {
Q_NAMESPACE
QML_NAMED_ELEMENT(LiveStatus)
// Where the playback of the tuned channel stands.
enum class LiveStatus { idle, loading, playing, reconnecting, failed };
Q_ENUM_NS(LiveStatus)
} // namespace live_status
using live_status::LiveStatus;

// "LiveStatus.playing".
QString toString(LiveStatus status);

// What the player screen draws of the live playback.
struct LivePlaybackState
{
    std::optional<Channel> channel; // none only before the first play and after stop
    LiveStatus status = LiveStatus::idle;
    int attempt = 0; // the reconnect attempt (1 to 3) while reconnecting, else 0
    std::optional<QString> error; // the failure text while failed
    bool refused = false; // while failed: the stream's server refused it (HTTP 401 or 403)
    bool fullscreen = false; // from the first play until stop

    // The fields to change in a copy; every one left out keeps its value.
    struct Change
    {
        std::optional<Channel> channel;
        std::optional<LiveStatus> status;
        std::optional<int> attempt;
        bool clearError = false;
        std::optional<bool> fullscreen;
    };
    LivePlaybackState copy(const Change &change) const;

    bool operator==(const LivePlaybackState &) const = default;
    // "LivePlaybackState(<channel or none>, <status>, attempt 0, fullscreen: true[, error: ...])".
    QString toString() const;
};
size_t qHash(const LivePlaybackState &state, size_t seed = 0);

// Plays one IPTV channel at a time on an attached LiveBackend: resolves the
// channel's stream address, opens it, counts it as started at its first
// frame, reconnects 2, 4 and 8 seconds after a failure and then gives up with
// a message, reports the channel as recently watched after ten seconds of
// uninterrupted playback, and while it plays reads the stream's format and
// the player's cache every second for the badges and the timeshift.
//
// Every attempt to play is a generation of `m_generations`: a late stream
// address, timer or backend event of an older one does nothing. Backend calls
// are started without waiting and their failures are dropped, so a slow
// player never holds the state up. Timers run on the app clock. UI thread only.
class LivePlaybackController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the IPTV playback session")
    Q_PROPERTY(zorvan::live_status::LiveStatus status READ status NOTIFY stateChanged)
    Q_PROPERTY(int attempt READ attempt NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY stateChanged)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY stateChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY stateChanged)
    Q_PROPERTY(QStringList badges READ badges NOTIFY badgesChanged)
    Q_PROPERTY(bool captions READ captions NOTIFY captionsChanged)
    Q_PROPERTY(double behindLive READ behindLive NOTIFY timeshiftChanged)
    Q_PROPERTY(bool live READ live NOTIFY timeshiftChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY timeshiftChanged)
    Q_PROPERTY(double timeshiftWindow READ timeshiftWindow NOTIFY timeshiftChanged)

public:
    // The stream address of a channel and its headers (the engine's
    // "streamUrl"); an `IptvFailure` carries the text to show.
    using ResolveUrl = std::function<QCoro::Task<ChannelStream>(ChannelKey)>;
    // Records a channel as recently watched (the engine's "recordRecent").
    using OnRecent = std::function<QCoro::Task<void>(ChannelKey)>;

    static constexpr qint64 kOpenTimeoutMs = 20'000;
    static constexpr qint64 kRecentAfterMs = 10'000;
    static constexpr qint64 kFreshSeriesAfterMs = 30'000;
    static constexpr qint64 kFirstReadMs = 500;
    static constexpr qint64 kReadIntervalMs = 1'000;
    static constexpr int kMaxReconnects = 3;

    // Shown when the address cannot be had for a reason of its own and when
    // the reconnects are used up.
    static QString streamFailureText(const i18n::Translations &texts);
    // Shown when the stream's server refused it (HTTP 401 or 403).
    static QString streamRefusedText(const i18n::Translations &texts);

    LivePlaybackController(ResolveUrl resolveUrl, OnRecent onRecent, QObject *parent = nullptr);
    ~LivePlaybackController() override;

    // Told when the user changes captions (the session stores the choice).
    void setOnCaptionsChanged(std::function<void(bool)> callback) { m_onCaptionsChanged = std::move(callback); }
    // Where the failure texts come from (the current locale's table); none
    // given or none returned: the base table.
    void setTexts(std::function<const i18n::Translations *()> texts) { m_texts = std::move(texts); }
    const i18n::Translations &texts() const;

    // Plays `channel`; the one already loading or playing is left alone.
    void play(const Channel &channel);
    // After a failure, tries the tuned channel again.
    Q_INVOKABLE void retry();
    // Stops and forgets the channel.
    void stop();

    void attach(LiveBackend *backend);
    // Stops and lets the backend go; false when another one is attached or
    // after dispose.
    bool detach(LiveBackend *backend);

    // The application went away in a way that must stop the stream, and came back.
    void hostStopped();
    void hostStarted();

    // `save` false: the stored choice, not the user's change.
    void setCaptions(bool on, bool save = true);
    Q_INVOKABLE void toggleCaptions() { setCaptions(!m_captions); }

    // Timeshift requests; each acts only while a stream plays in full screen.
    Q_INVOKABLE void setPaused(bool paused);
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void goLive();
    // `seconds` is signed (negative goes back); true when a command went out.
    Q_INVOKABLE bool skip(double seconds);
    // `seconds` is the wanted distance behind live.
    Q_INVOKABLE bool scrubTo(double seconds);

    // After this nothing acts and no signal is sent.
    void dispose();

    const LivePlaybackState &state() const { return m_state; }
    const QStringList &badges() const { return m_badges; }
    bool captions() const { return m_captions; }
    const Timeshift &timeshift() const { return m_timeshift; }
    TimeshiftSnapshot timeshiftSnapshot() const { return m_timeshift.snapshot(); }

    LiveStatus status() const { return m_state.status; }
    int attempt() const { return m_state.attempt; }
    QString errorText() const { return m_state.error.value_or(QString()); }
    bool refused() const { return m_state.refused; }
    bool fullscreen() const { return m_state.fullscreen; }
    bool hasChannel() const { return m_state.channel.has_value(); }
    QString channelName() const { return m_state.channel ? m_state.channel->name : QString(); }
    double behindLive() const { return m_timeshift.snapshot().behind; }
    bool live() const { return m_timeshift.snapshot().live; }
    bool paused() const { return m_timeshift.snapshot().paused; }
    double timeshiftWindow() const { return m_timeshift.snapshot().window; }

Q_SIGNALS:
    // The state: channel, status, attempt, error, full screen.
    void stateChanged();
    void badgesChanged();
    void captionsChanged();
    void timeshiftChanged();

private:
    void endGeneration();
    void update(const LivePlaybackState &state);
    void load(LiveStatus status, int attempt, qint64 delayMs, std::optional<bool> fullscreen = std::nullopt);
    QCoro::Task<void> resolve(LifeGuard::Token generation, ChannelKey key);
    void open(LiveBackend *backend, const ChannelStream &stream);
    QCoro::Task<void> loadStream(LiveBackend *backend, ChannelStream stream, LifeGuard::Token generation);
    void onEvent(LiveBackend *backend, LiveBackendEvent event);
    void playbackStarted();
    void startRecentTimer();
    void streamFailed();
    void streamRefused();
    void fail(const QString &text, bool refused = false);
    void stopStream();
    // The stream on the backend belongs to the generation now.
    bool openIsCurrent() const { return m_open && m_open->alive(); }

    void resetTimeshift();
    void followFormat();
    void stopReads();
    QCoro::Task<void> readFormat(LifeGuard::Token reads);
    void readingAnswered(const std::optional<PlayerReading> &reading, const LifeGuard::Token &generation,
                         const LifeGuard::Token &commands);
    void refreshBadges();
    void setBadges(const QStringList &badges);

    bool timeshiftable() const;
    bool send(const std::optional<TimeshiftCommand> &command, const TimeshiftSnapshot &before);
    void emitTimeshiftIfChanged(const TimeshiftSnapshot &before);
    void notify(void (LivePlaybackController::*signal)());

    ResolveUrl m_resolveUrl;
    OnRecent m_onRecent;
    std::function<void(bool)> m_onCaptionsChanged;
    std::function<const i18n::Translations *()> m_texts;
    mutable std::unique_ptr<i18n::LocaleSettings> m_baseTexts;

    LivePlaybackState m_state;
    QStringList m_badges;
    bool m_captions = false;
    Timeshift m_timeshift;

    QPointer<LiveBackend> m_backend;
    QMetaObject::Connection m_events;
    std::optional<Channel> m_tuned;
    // A new request at every load, failure and stop; ended at dispose.
    LifeGuard m_generations;
    // The generation whose stream is open on the backend; cleared once its
    // failure was handled and at every new generation.
    std::optional<LifeGuard::Token> m_open;
    bool m_streamOpen = false;
    std::optional<ChannelStream> m_pendingStream;
    int m_failures = 0;
    std::optional<qint64> m_startedAtMs;
    bool m_recordedRecent = false;
    bool m_hostStopped = false;
    bool m_resumeOnHostStart = false;
    bool m_silent = false; // the listeners are gone (dispose)
    bool m_disposed = false;

    bool m_followingFormat = false;
    // Superseded whenever format reads stop: a read chain carries its request.
    LifeGuard m_reads;
    // Superseded at every timeshift command sent (and automatic resume): a
    // cache reading taken across one describes the player before it.
    LifeGuard m_commands;
    bool m_captionsSeen = false;
    QStringList m_formatBadges;

    ClockTimer m_loadTimer;
    ClockTimer m_openTimer;
    ClockTimer m_recentTimer;
    ClockTimer m_formatTimer;
    LifeGuard m_life;
};

} // namespace zorvan
