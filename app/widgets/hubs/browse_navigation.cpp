#include "app/widgets/hubs/browse_navigation.h"

#include "app/navigation/navigator.h"

namespace zorvan {

HubDetailStandInPage::HubDetailStandInPage(HubDetailRequest request, QQuickItem *parent)
    : QQuickItem(parent), m_request(std::move(request))
{
    setObjectName(QStringLiteral("hubDetailPage"));
}

QCoro::Task<MediaNavigationResult> NavigatorBrowseNavigation::navigateToMediaItem(QQuickItem *context, MediaItem item,
                                                                                  MediaNavigationOptions options)
{
    Q_UNUSED(context);
    QPointer<MediaCardEnvironment> cards = m_cards;
    if (!cards)
        co_return MediaNavigationResult::unsupported; // nothing to open it with
    const MediaNavigationResult result = co_await cards->navigateToMediaItem(std::move(item), std::move(options));
    co_return result;
}

void NavigatorBrowseNavigation::openHubDetail(QQuickItem *context, HubDetailRequest request)
{
    if (m_openHubPage) {
        m_openHubPage(context, std::move(request));
        return;
    }
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        return;
    navigator->pushRoute(new HubDetailStandInPage(std::move(request)));
}

} // namespace zorvan
