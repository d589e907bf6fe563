#pragma once

// The player's start-up: one attempt at a time makes and configures the
// player, waits for the profile's settings and starts playback; a retry
// starts a new attempt.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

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

private:
    friend class VideoPlayerScreenState;
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    std::vector<QMetaObject::Connection> m_playerConnections;
    std::vector<QMetaObject::Connection> m_serviceConnections;
};

} // namespace zorvan
