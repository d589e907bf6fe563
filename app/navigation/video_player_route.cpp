#include "app/navigation/video_player_route.h"

#include "app/navigation/navigator.h"

namespace zorvan {

void markVideoPlayerRoute(QQuickItem &page)
{
    page.setObjectName(kVideoPlayerRouteName.toString());
}

bool isVideoPlayerRoute(const Route &route)
{
    return route.item() && route.item()->objectName() == kVideoPlayerRouteName;
}

bool popVideoPlayerIfTop(Navigator &navigator)
{
    Route *top = navigator.currentRoute();
    if (!top || !isVideoPlayerRoute(*top) || !navigator.canPop())
        return false;
    return navigator.maybePop();
}

VideoPlayerStandInState::VideoPlayerStandInState(VideoPlayerActiveRouteGuard &guard, VideoPlayerRouteArgs args,
                                                 QObject *parent)
    : QObject(parent), m_guard(guard), m_args(std::move(args))
{
    m_guard.activate(this, m_args.identity);
}

VideoPlayerStandInState::~VideoPlayerStandInState()
{
    m_guard.clear(this);
}

QString VideoPlayerStandInState::title() const
{
    return m_args.metadata.displayTitle();
}

void VideoPlayerStandInState::close()
{
    if (m_close)
        m_close(false);
}

} // namespace zorvan
