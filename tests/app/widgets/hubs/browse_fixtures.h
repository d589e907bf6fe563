#pragma once

#include "app/i18n/locale_settings.h"
#include "app/media/items/media_hub.h"
#include "app/navigation/navigator.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/browse_navigation.h"

#include <QCoroTask>
#include <QQuickItem>

#include <vector>

namespace zorvan::test {

// A home route holding a TV rail ("rail", 800 by 400, without animations) and
// a focusable item below it ("other") to take the focus away from the rail.
inline constexpr auto tvRailSceneQml = R"(
import QtQuick
import Zorvan
Item {
    TvBrowseRailState { objectName: "rail"; width: 800; height: 400; focusDuration: 0 }
    Item { objectName: "other"; y: 500; width: 10; height: 10; FocusNode.debugLabel: "other" }
}
)";

// A Plex movie "<server>:<id>" titled as its id.
inline MediaItem browseItem(const QString &id, const QString &serverId = QStringLiteral("s1"),
                            MediaKind kind = MediaKind::movie)
{
    return MediaItem::create(MediaBackend::plex, id, kind, {.title = id, .serverId = serverId});
}

// A hub of `count` movies "<key>-0" ... on server "s1".
inline MediaHub browseHub(const QString &key, int count, bool more = false)
{
    MediaHub hub;
    hub.hubKey = key;
    hub.title = key;
    hub.type = QStringLiteral("movie");
    hub.serverId = QStringLiteral("s1");
    hub.more = more;
    for (int i = 0; i < count; ++i)
        hub.items << browseItem(key + QLatin1Char('-') + QString::number(i));
    hub.size = count;
    return hub;
}

// Keeps what a browse row asked to open.
class RecordingBrowseNavigation final : public BrowseNavigation
{
public:
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(QQuickItem *context, MediaItem item,
                                                           MediaNavigationOptions options) override
    {
        Q_UNUSED(context);
        items.push_back({std::move(item), std::move(options)});
        co_return MediaNavigationResult::navigated;
    }
    void openHubDetail(QQuickItem *context, HubDetailRequest request) override
    {
        hubs.push_back(std::move(request));
        // A blank page where the hub page would go, so the route is seen.
        if (Navigator *navigator = Navigator::of(context))
            navigator->pushRoute(new QQuickItem);
    }

    struct Opened
    {
        MediaItem item;
        MediaNavigationOptions options;
    };
    std::vector<Opened> items;
    std::vector<HubDetailRequest> hubs;
};

// The cards' environment of a browse row: English texts, the card settings
// the test sets (the defaults at first), no watch-state store; it keeps the
// menus the cards opened.
class BrowseCardEnvironment final : public MediaCardEnvironment
{
public:
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    MediaCardSettings settings() const override { return cardSettings; }
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaItem item, MediaNavigationOptions) override
    {
        navigations << item.globalKey();
        co_return MediaNavigationResult::navigated;
    }
    void navigateToMediaItemDetails(const MediaItem &, bool, std::function<void(const MediaItem &)>) override {}
    QCoro::Task<void> showMediaContextMenu(MediaContextMenuRequest request, std::optional<QPointF>) override
    {
        menus << request.item.globalKey();
        co_return;
    }
    void showCatalogItemMenu(const CatalogItem &, std::optional<QPointF>) override {}
    void showAppSnackBar(const QString &) override {}

    i18n::LocaleSettings locale;
    MediaCardSettings cardSettings;
    QStringList navigations;
    QStringList menus;
};

// A card that counts the context menus it was asked to open.
class RecordingCard : public QQuickItem
{
    Q_OBJECT

public:
    using QQuickItem::QQuickItem;
    Q_INVOKABLE void showContextMenu() { ++menus; }
    int menus = 0;
};

} // namespace zorvan::test
