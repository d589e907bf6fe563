#pragma once

#include "app/navigation/video_player_navigation.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

class Navigator;
class Route;

// The name a player route's page carries (its objectName).
inline constexpr QStringView kVideoPlayerRouteName = u"/video_player";

// Names `page` as a player route's page. Both transitions of a player route
// take no time.
void markVideoPlayerRoute(QQuickItem &page);
// The route shows the player.
bool isVideoPlayerRoute(const Route &route);
// Pops the navigator's top route when it is the player and may be popped.
bool popVideoPlayerIfTop(Navigator &navigator);

// The state of the player page while the player screen itself is not there:
// it shows what would play, registers itself with the active-route guard
// when it comes up and leaves it when it goes, and closes its route with
// false. QML: VideoPlayerStandInPage.qml.
class VideoPlayerStandInState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player route")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int mediaIndex READ mediaIndex CONSTANT)
    Q_PROPERTY(bool isOffline READ isOffline CONSTANT)

public:
    // Activates the route guard for the arguments' identity at once.
    VideoPlayerStandInState(VideoPlayerActiveRouteGuard &guard, VideoPlayerRouteArgs args, QObject *parent = nullptr);
    // Clears the route guard (when still the registered screen).
    ~VideoPlayerStandInState() override;

    QString title() const;
    int mediaIndex() const { return m_args.selectedMediaIndex; }
    bool isOffline() const { return m_args.isOffline; }
    const VideoPlayerRouteArgs &args() const { return m_args; }

    // Leaves the player: the route is closed with false.
    Q_INVOKABLE void close();
    // What closes the route (set by whoever pushed it).
    void setCloseHandler(std::function<void(bool)> handler) { m_close = std::move(handler); }

private:
    VideoPlayerActiveRouteGuard &m_guard;
    VideoPlayerRouteArgs m_args;
    std::function<void(bool)> m_close;
};

} // namespace zorvan
