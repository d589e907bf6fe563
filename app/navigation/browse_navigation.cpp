/*
 * Turns a hub request into a page pushed on the navigator found from the context, and answers
 * every item request with `none` without looking at it. The request is moved into the page, which
 * keeps its callbacks until it is destroyed.
 */
#include "app/navigation/browse_navigation.h"

#include "app/navigation/navigator.h"

namespace zorvan {

HubDetailStandInPage::HubDetailStandInPage(HubDetailRequest request, QQuickItem *parent)
    : QQuickItem(parent), m_request(std::move(request))
{
    setObjectName(QStringLiteral("hubDetailPage"));
}

QCoro::Task<MediaNavigationResult> NavigatorBrowseNavigation::navigateToMediaItem(QQuickItem *context,
                                                                                  MediaItemNavigationRequest request)
{
    Q_UNUSED(context);
    Q_UNUSED(request);
    co_return MediaNavigationResult::none;
}

void NavigatorBrowseNavigation::openHubDetail(QQuickItem *context, HubDetailRequest request)
{
    Navigator *navigator = Navigator::of(context);
    // Without a navigator the request is dropped silently.
    if (!navigator)
        return;
    navigator->pushRoute(new HubDetailStandInPage(std::move(request)));
}

} // namespace zorvan
