#pragma once

#include "app/media/media_hub.h"

#include <QCoroTask>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

// What opening an item led to, as the card and the browse rows act on it.
enum class MediaNavigationResult { opened, listRefreshNeeded, unsupported, none };

struct MediaItemNavigationRequest
{
    MediaItem item;
    // Called with the item after it changed on its page.
    std::function<void(const MediaItem &)> onRefresh;
    bool isOffline = false;
    // Play the item at once instead of opening its details.
    bool playDirectly = false;
};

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
    virtual QCoro::Task<MediaNavigationResult> navigateToMediaItem(QQuickItem *context,
                                                                   MediaItemNavigationRequest request) = 0;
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

// Opens hub listings as stand-in pages on the nearest navigator; item pages
// are not built yet, so opening an item answers `none`.
class NavigatorBrowseNavigation final : public BrowseNavigation
{
public:
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(QQuickItem *context,
                                                           MediaItemNavigationRequest request) override;
    void openHubDetail(QQuickItem *context, HubDetailRequest request) override;
};

} // namespace zorvan
