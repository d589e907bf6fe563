#pragma once

#include "app/media/items/media_hub.h"
#include "app/widgets/cards/media_card.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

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

// The hub listing's page while the listing screen is not built: it names the
// hub and keeps the request. Pushed by NavigatorBrowseNavigation.
class HubDetailStandInPage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by the browse navigation")
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    explicit HubDetailStandInPage(HubDetailRequest request, QQuickItem *parent = nullptr);
    const HubDetailRequest &request() const { return m_request; }
    QString title() const { return m_request.hub.title; }

private:
    HubDetailRequest m_request;
};

// Opens hub listings as stand-in pages on the nearest navigator and items
// through the cards' environment (its item navigation), when there is one.
class NavigatorBrowseNavigation final : public BrowseNavigation
{
public:
    // Opens a hub's listing page; none pushes the stand-in page.
    using HubPageOpener = std::function<void(QQuickItem *context, HubDetailRequest request)>;

    explicit NavigatorBrowseNavigation(MediaCardEnvironment *cards = nullptr, HubPageOpener openHubPage = {})
        : m_cards(cards), m_openHubPage(std::move(openHubPage))
    {}
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(QQuickItem *context, MediaItem item,
                                                           MediaNavigationOptions options) override;
    void openHubDetail(QQuickItem *context, HubDetailRequest request) override;

private:
    QPointer<MediaCardEnvironment> m_cards;
    HubPageOpener m_openHubPage;
};

} // namespace zorvan
