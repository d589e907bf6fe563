#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/widgets/menus/app_menu.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

class AppContext;
class CatalogSourcesProvider;
class ScreenRoutes;
class UrlLauncher;
class WatchlistMutationGuard;

namespace i18n {
class Translations;
}

// What an entry of a catalogue entry's menu does, in menu order.
enum class CatalogMenuActionType { viewDetails, toggleWatchlist, openUrl };

// The value of one menu entry; `url` is set for openUrl only.
struct CatalogMenuAction
{
    CatalogMenuActionType type = CatalogMenuActionType::viewDetails;
    QString url;

    friend bool operator==(const CatalogMenuAction &, const CatalogMenuAction &) = default;
};

// The menu's rows and, at the same index, what each does (a row's value is
// its index).
struct CatalogItemMenuContent
{
    AppMenuEntries entries;
    QList<CatalogMenuAction> actions;
};

// The rows of `item`'s menu: "View details" when a detail page can open;
// "Watch trailer" for a non-empty trailer URL; "Open on <label>" per link with
// a label and a URL, in the entry's order; and, only when the membership is
// known, "Remove from Watchlist" (on it) or "Add to Watchlist". The URLs are
// offered as the source gave them: they are checked when chosen.
CatalogItemMenuContent catalogItemMenuContent(const CatalogItem &item, std::optional<bool> onWatchlist,
                                              bool canViewDetails, const i18n::Translations &texts);

// Hands `url` to the launcher for an application outside this program when
// it is an http or https address with a host; anything else is logged as
// invalid. A launcher that did not open it, or failed, is logged; the user is
// told nothing.
void launchCatalogUrl(UrlLauncher &launcher, const QString &url);

// What the menu reads and asks of the screen it opens over.
class CatalogItemMenuEnvironment
{
public:
    virtual ~CatalogItemMenuEnvironment() = default;

    // The profile session's sources; null without one.
    virtual CatalogSourcesProvider *catalogSources() = 0;
    virtual WatchlistMutationGuard &watchlistMutations() = 0;
    virtual const i18n::Translations &texts() = 0;
    virtual UrlLauncher &urlLauncher() = 0;
    // The global rectangle of the element the menu was asked from; none when
    // it has no box on screen.
    virtual std::optional<QRectF> anchorRect() = 0;
    // The element is still shown.
    virtual bool isMounted() = 0;
    virtual bool canViewDetails() = 0;
    // Shows the rows with the anchor in global coordinates; the chosen row's
    // value, none when dismissed. `title` shows where the menu is a sheet.
    virtual QCoro::Task<std::optional<QVariant>> showMenu(AppMenuRequest request, QString title) = 0;
    // Completes once the detail page is closed.
    virtual QCoro::Task<void> viewDetails(CatalogItem item) = 0;
    virtual void showErrorSnackBar(const QString &message) = 0;
};

// The menu of one catalogue entry: `position` is where a pointer asked for it
// (global coordinates), none for a key or a long press, which also puts the
// focus on the first row. The watchlist entry edits the entry's own source
// when it is connected, else the first connected source that keeps a
// watchlist; while that source's watchlist is not loaded the menu has no
// watchlist entry and starts the load. Completes once the chosen action is
// done. Nothing shows without rows or without an anchor.
QCoro::Task<void> showCatalogItemMenu(std::shared_ptr<CatalogItemMenuEnvironment> environment, CatalogItem item,
                                      std::optional<QPointF> position);

// The environment of a running application over the element `from`: the
// session's sources, the application's watchlist guard and texts, the
// desktop's URL launcher, the item with the active focus as the anchor of a
// menu asked for by key, the root navigator's menu and the page registered
// for catalogue entries.
class ContextCatalogItemMenuEnvironment final : public CatalogItemMenuEnvironment
{
public:
    ContextCatalogItemMenuEnvironment(AppContext &app, QQuickItem *from);
    ~ContextCatalogItemMenuEnvironment() override;

    CatalogSourcesProvider *catalogSources() override;
    WatchlistMutationGuard &watchlistMutations() override;
    const i18n::Translations &texts() override;
    UrlLauncher &urlLauncher() override;
    std::optional<QRectF> anchorRect() override;
    bool isMounted() override;
    bool canViewDetails() override;
    QCoro::Task<std::optional<QVariant>> showMenu(AppMenuRequest request, QString title) override;
    QCoro::Task<void> viewDetails(CatalogItem item) override;
    void showErrorSnackBar(const QString &message) override;

private:
    AppContext &m_app;
    QPointer<QQuickItem> m_from;
    std::unique_ptr<UrlLauncher> m_launcher;
};

// Registers the catalogue entry's menu (screen_route::catalogItemMenu), which
// the media cards open for their catalogue entries.
void registerCatalogItemMenuRoute(ScreenRoutes &routes);

} // namespace zorvan
