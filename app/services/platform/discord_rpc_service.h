#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace zorvan {

class ClockTimer;
class DiscordIpcClient;
class HttpClientRegistry;
class HttpStreamClient;
class MediaServerClient;
class MediaServerHttpClient;
class PlaybackTimeline;
class PreferenceServices;

// The Discord application id this build was made with (the build option
// ZORVAN_DISCORD_CLIENT_ID); empty when none was given, and then presence
// never starts.
QString defaultDiscordClientId();
// The poster host this build was made with (the build option
// ZORVAN_DISCORD_POSTER_HOST, an https origin); empty when none was given,
// and then no poster is uploaded.
QUrl defaultDiscordPosterHost();

// When an uploaded poster's URL stops being reused, from the poster host's
// answer: "expiresIn" whole seconds of an object body; 0 or less gives `now`
// (not cached), 1 to 31,536,000 gives now plus that, anything else (missing,
// not an integer, larger, past the representable dates) now plus 3 hours.
QDateTime posterCacheExpiryFromResponse(const JsonValue &body, const QDateTime &now);

struct DiscordRpcOptions
{
    QString clientId = defaultDiscordClientId();
    // The https origin whose "/posters" takes uploads.
    QUrl posterHost = defaultDiscordPosterHost();
    // Carries the poster downloads and uploads; a platform client when none,
    // which joins `httpClients` (none: no exit drain reaches it).
    std::shared_ptr<HttpStreamClient> httpClient;
    HttpClientRegistry *httpClients = nullptr;
};

// Shows what the user watches as their Discord activity while the setting
// "enable_discord_rpc" is on: keeps a link to the local Discord client
// (reconnecting every 30 s while it is away), follows the player (start,
// pause, resume, jumps, speed, stop) and publishes a watching activity with a
// poster uploaded to the poster host. Nothing it does ever fails its caller:
// every IPC and upload error is logged. One per application context; UI
// thread only.
class DiscordRPCService : public QObject
{
    Q_OBJECT
public:
    using Duration = std::chrono::milliseconds;

    static constexpr qint64 kReconnectDelayMs = 30'000;
    static constexpr qint64 kReadyPresenceDelayMs = 200;
    static constexpr qint64 kJumpRefreshIntervalMs = 1'000;
    static constexpr qint64 kPosterDownloadTimeoutMs = 10'000;
    static constexpr qint64 kPosterUploadTimeoutMs = 15'000;
    static constexpr qint64 kMaxPosterBytes = 5'242'880;

    explicit DiscordRPCService(PreferenceServices &preferences, DiscordRpcOptions options = {},
                               QObject *parent = nullptr);
    ~DiscordRPCService() override;

    // Once: reads the setting and connects when it is on.
    QCoro::Task<void> initialize();
    // Applies a changed setting: on connects and shows the current item, off
    // disconnects (the current item is kept for a later enable).
    QCoro::Task<void> setEnabled(bool enabled);

    // A new item plays on the server of `client`.
    QCoro::Task<void> startPlayback(MediaItem item, std::shared_ptr<MediaServerClient> client);
    // Playback ended: forgets the item and clears the presence.
    QCoro::Task<void> stopPlayback();
    QCoro::Task<void> pausePlayback();
    QCoro::Task<void> resumePlayback();
    // On every position change; refreshes the presence only on a jump of more
    // than 5 s, at most once a second.
    void updatePosition(Duration position);
    // On every rate change.
    void updatePlaybackSpeed(double speed);
    QCoro::Task<void> clearPresence();

    bool isEnabled() const { return m_isEnabled; }
    bool isConnected() const { return m_isConnected; }

    // The activity lines of an item.
    static QString buildDetails(const MediaItem &item);
    static std::optional<QString> buildState(const MediaItem &item);

private:
    struct CachedUrl
    {
        QString url;
        QDateTime expiresAt;
        bool isExpired(const QDateTime &now) const { return now > expiresAt; }
    };

    QCoro::Task<void> connectClient();
    void releaseClient();
    void disconnectClient();
    void scheduleReconnect();
    void onClientReady();
    void onClientDisconnected();
    QCoro::Task<void> publishCurrent(LifeGuard::Token playback);
    QCoro::Task<void> updatePresence();
    void updatePresenceDetached();
    std::optional<Json> buildTimestamps() const;
    QCoro::Task<std::optional<QString>> uploadThumbnail(MediaItem item, std::shared_ptr<MediaServerClient> client);
    std::optional<QString> absolutePosterUrl(const QString &url) const;
    QUrl posterUploadEndpoint() const;

    PreferenceServices &m_preferences;
    DiscordRpcOptions m_options;
    std::shared_ptr<MediaServerHttpClient> m_http;

    std::unique_ptr<DiscordIpcClient, void (*)(DiscordIpcClient *)> m_client;
    bool m_isConnected = false;
    bool m_isEnabled = false;
    bool m_isInitialized = false;
    std::optional<MediaItem> m_currentItem;
    std::shared_ptr<MediaServerClient> m_currentServerClient;
    std::optional<QString> m_posterUrl;
    std::optional<QDateTime> m_sessionStart;
    std::unique_ptr<PlaybackTimeline> m_timeline;
    double m_playbackSpeed = 1.0;
    LifeGuard m_playbacks; // each start or stop of playback supersedes the one before
    std::unique_ptr<ClockTimer> m_reconnectTimer;
    std::unique_ptr<ClockTimer> m_readyTimer;
    std::optional<qint64> m_lastJumpPresenceAtMs;
    std::array<QMetaObject::Connection, 3> m_subscriptions;
    QHash<QString, CachedUrl> m_posterUrlCache;
    LifeGuard m_life;
};

} // namespace zorvan
