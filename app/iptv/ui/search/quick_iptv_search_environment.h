#pragma once

#include "app/iptv/ui/search/iptv_search_screen.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace zorvan {

class IptvService;

// The search page's player and details sheet in the running application,
// opened from the page. Goes with the page.
class QuickIptvSearchEnvironment final : public QObject, public IptvSearchEnvironment
{
    Q_OBJECT

public:
    using QObject::QObject;

    void setView(QQuickItem *page) { m_page = page; }

    void openPlayer(const Channel &channel, IptvService &service, QList<Channel> zapList) override;
    void showProgrammeDetails(const Channel &channel, const Programme &programme,
                              std::function<void(bool favorite)> onFavorite, std::function<void()> onWatch) override;

private:
    QPointer<QQuickItem> m_page;
};

// Pushes the search page over `service` on the navigator nearest to `from`.
void pushIptvSearchScreen(QQuickItem *from, IptvService &service);

} // namespace zorvan
