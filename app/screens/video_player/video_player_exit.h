#pragma once

// Keys, Back and the way out: the screen's keys, the Back and Home buttons,
// the exit of the player route with its stopped report, and the system UI
// restored after.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerExit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerExit(VideoPlayerScreenState &screen);
    ~VideoPlayerExit() override;

    // A key event that reaches the screen's focus node.
    KeyResult handleScreenKey(const AppKeyEvent &event);
    void handleScreenPlayerNavigation(PlayerNavigationKey key);
    void handleHomeButton();
    QCoro::Task<void> handleBackButton(bool navigateHome = false);
    QCoro::Task<void> exitPlayerRoute(bool navigateHome);
    QCoro::Task<std::optional<PlayerDuration>> pauseAndHidePlayerForRouteExit();
    void finishPlayerNavigation(bool navigateHome);
    QCoro::Task<void> restoreSystemUiAndOrientation();
    QCoro::Task<void> sendStoppedProgressOnce(std::optional<PlayerDuration> positionOverride = std::nullopt);
    void onScreenFocusChanged();
    bool primeInitializationNavigationFocus(const AppKeyEvent &event);

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    ObservableValue<bool> &isExiting() { return m_isExiting; }
    const std::unique_ptr<PlayerNavigationCoordinator> &playerNavigationCoordinator() const
    {
        return m_playerNavigationCoordinator;
    }
    void setPlayerNavigationCoordinator(std::unique_ptr<PlayerNavigationCoordinator> coordinator)
    {
        m_playerNavigationCoordinator = std::move(coordinator);
    }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    bool m_screenFocusRestorePending = false;
    bool m_isHandlingBack = false;

    ObservableValue<bool> m_isExiting{false};
    std::unique_ptr<PlayerNavigationCoordinator> m_playerNavigationCoordinator;
};

} // namespace zorvan
