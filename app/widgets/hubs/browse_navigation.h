#pragma once

#include "app/media/items/media_hub.h"
#include "app/widgets/cards/media_card.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <optional>

namespace zorvan {

class AppContext;

// The full listing of one hub ("View All").
struct HubDetailRequest
{
    MediaHub hub;
    // Loads every item of the hub; none lets the page ask the server.
    std::function<QCoro::Task<QList<MediaItem>>()> loadAll;
    bool isContinueWatchingHub = false;
    bool usesContinueWatchingAction = false;
    // Reloads the continue-watching hub after a change on the page.
    std::function<void()> onRefresh;
};

// The pages that browse rows and the TV rail open: an item's page and a hub's
// full listing, pushed on the navigator nearest to `context`. Hosts give the
// rows theirs.
class BrowseNavigation
{
public:
    virtual ~BrowseNavigation() = default;
    virtual QCoro::Task<MediaNavigationResult> navigateToMediaItem(QQuickItem *context, MediaItem item,
                                                                   MediaNavigationOptions options) = 0;
    virtual void openHubDetail(QQuickItem *context, HubDetailRequest request) = 0;
};

// Opens hub listings as the hub page (screen_route::hubDetail) over
// `context` and items through the cards' environment (its item navigation),
// when there is one.
class NavigatorBrowseNavigation final : public BrowseNavigation
{
public:
    explicit NavigatorBrowseNavigation(AppContext &app, MediaCardEnvironment *cards = nullptr)
        : m_app(app), m_cards(cards)
    {}
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(QQuickItem *context, MediaItem item,
                                                           MediaNavigationOptions options) override;
    void openHubDetail(QQuickItem *context, HubDetailRequest request) override;

private:
    AppContext &m_app;
    QPointer<MediaCardEnvironment> m_cards;
};

} // namespace zorvan
