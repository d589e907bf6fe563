#pragma once

// The player's start-up: one attempt at a time makes and configures the
// player, waits for the profile's settings and starts playback; a retry
// starts a new attempt.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <utility>

namespace zorvan {

class VideoPlayerStartup : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerStartup(VideoPlayerScreenState &screen);
    ~VideoPlayerStartup() override;

    // Starts an attempt unless one runs; the screen's playerInitialization() completes with it.
    void startPlayerInitialization(bool retry);
    void retryPlayerInitialization();
    QCoro::Task<void> runPlayerInitializationAttempt(LifeGuard::Token generation, bool retry);
    bool isPlayerInitializationCurrent(const LifeGuard::Token &generation) const;
    bool ownsPlayerInitializationAttempt(const LifeGuard::Token &generation,
                                         const std::shared_ptr<Player> &player) const;
    QCoro::Task<void> disposePlayerInitializationAttempt(std::shared_ptr<Player> player);
    void disposeVolumeControllerForPlayer(const std::shared_ptr<Player> &player);
    std::vector<QCoro::Task<void>> cancelPlayerStreamSubscriptions(bool includeServices);
    QCoro::Task<void> waitForProfileSettingsIfNeeded();
    QCoro::Task<void> configurePlayer(std::shared_ptr<Player> player, SettingsService &settings);
    PlaybackSourceDependencies sourceDependencies() const;

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    bool serverSupportsVideoTranscode() const { return m_serverSupportsVideoTranscode; }
    const std::shared_ptr<Player> &player() const { return m_player; }
    // The player, which the screen no longer holds.
    std::shared_ptr<Player> takePlayer() { return std::exchange(m_player, {}); }
    const std::shared_ptr<VideoVolumeController> &volumeController() const { return m_volumeController; }
    Player *volumeControllerPlayer() const { return m_volumeControllerPlayer; }
    bool isPlayerInitialized() const { return m_isPlayerInitialized; }
    const std::optional<QString> &playerInitializationError() const { return m_playerInitializationError; }
    const std::optional<SharedFuture<void>> &playerInitializationFuture() const { return m_playerInitializationFuture; }
    LifeGuard &playerInitializations() { return m_playerInitializations; }
    const QString &playerBackend() const { return m_playerBackend; }
    bool listensToFullscreenChanges() const { return m_listensToFullscreenChanges; }
    const QMetaObject::Connection &fullscreenConnection() const { return m_fullscreenConnection; }
    bool exitFullscreenOnPlayerClose() const { return m_exitFullscreenOnPlayerClose; }
    int rewindOnResumeSeconds() const { return m_rewindOnResumeSeconds; }
    bool autoPipEnabled() const { return m_autoPipEnabled; }
    const std::vector<Promise<void>> &profileSettingsWaits() const { return m_profileSettingsWaits; }

    // ---- what the screen and its other parts change in it ----
    void markPlayerInitialized() { m_isPlayerInitialized = true; }
    // Forgets the initialization `future` when it is still the current one.
    void endPlayerInitialization(const SharedFuture<void> &future);
    void stopListeningToFullscreenChanges();
    void releaseVolumeController();
    std::vector<Promise<void>> takeProfileSettingsWaits() { return std::exchange(m_profileSettingsWaits, {}); }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    std::vector<QMetaObject::Connection> m_playerConnections;
    std::vector<QMetaObject::Connection> m_serviceConnections;

    bool m_serverSupportsVideoTranscode = false;
    std::shared_ptr<Player> m_player;
    std::shared_ptr<VideoVolumeController> m_volumeController;
    Player *m_volumeControllerPlayer = nullptr;
    bool m_isPlayerInitialized = false;
    std::optional<QString> m_playerInitializationError;
    std::optional<SharedFuture<void>> m_playerInitializationFuture;
    // A newer start-up attempt supersedes the one under way.
    LifeGuard m_playerInitializations;
    QString m_playerBackend = QStringLiteral("unknown");
    bool m_listensToFullscreenChanges = false;
    QMetaObject::Connection m_fullscreenConnection;
    bool m_exitFullscreenOnPlayerClose = false;
    int m_rewindOnResumeSeconds = 0;
    bool m_autoPipEnabled = false;
    // Waits for the profile's settings still pending; a closed screen ends them.
    std::vector<Promise<void>> m_profileSettingsWaits;
};

} // namespace zorvan
