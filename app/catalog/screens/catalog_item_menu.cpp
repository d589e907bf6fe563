/*
 * Builds and runs the context menu of one catalogue entry. The route handler wraps the element in
 * an environment object and hands it to showCatalogItemMenu, which looks up the watchlist
 * membership, finds an anchor, builds the rows, waits for the user's choice and carries it out.
 * Rows and actions are paired by index, so the number that comes back from the menu is enough to
 * find the action. The environment is shared by the coroutine and reports missing objects as null,
 * none or false, because the element can disappear while the menu or a watchlist change is
 * pending.
 */
#include "app/catalog/screens/catalog_item_menu.h"

#include "app/catalog/screens/catalog_navigation.h"
#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/catalog/services/library_watchlist_candidates.h"
#include "app/catalog/services/watchlist_refusal.h"
#include "app/composition/context/app_context.h"
#include "app/i18n/translations.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/screens/catalog_menu_watchlist.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/update_notice.h"
#include "app/widgets/snack_bar.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <exception>

namespace zorvan {

namespace {

namespace glyph {
constexpr quint32 info = 0xE88E;
constexpr quint32 movie = 0xE1C4;
constexpr quint32 openInNew = 0xE89E;
constexpr quint32 bookmarkAdd = 0xE598;
constexpr quint32 bookmarkRemove = 0xE59A;
} // namespace glyph

QCoro::Task<QVariant> openCatalogItemMenu(AppContext &app, QQuickItem *from, CatalogItemMenuRequest request)
{
    // The coroutine gets its own share of the environment, so the environment stays alive across
    // every suspension of the menu.
    auto environment = std::make_shared<ContextCatalogItemMenuEnvironment>(app, from);
    co_await showCatalogItemMenu(std::move(environment), std::move(request.item), request.position);
    co_return QVariant();
}

} // namespace

CatalogItemMenuContent catalogItemMenuContent(const CatalogItem &item, std::optional<bool> onWatchlist,
                                              bool canViewDetails, const i18n::Translations &texts)
{
    CatalogItemMenuContent content;
    const auto add = [&content](CatalogMenuAction action, QString label, quint32 icon) {
        // The value is the size of actions before the append, so it equals the index the action is
        // about to get. With details, a trailer and one link the rows carry 0, 1 and 2.
        AppMenuItem row{.value = int(content.actions.size()), .label = std::move(label), .icon = icon};
        content.entries.push_back(std::move(row));
        content.actions.append(std::move(action));
    };
    if (canViewDetails)
        add({.type = CatalogMenuActionType::viewDetails}, texts.mediaMenu()->viewDetails(), glyph::info);
    if (item.trailerUrl && !item.trailerUrl->isEmpty())
        add({.type = CatalogMenuActionType::openUrl, .url = *item.trailerUrl},
            texts.explore()->detail()->watchTrailer(), glyph::movie);
    if (item.links) {
        for (const CatalogLink &link : *item.links) {
            // A skipped link leaves no gap, since values are counted from the actions added so
            // far.
            if (link.label.isEmpty() || link.url.isEmpty())
                continue;
            add({.type = CatalogMenuActionType::openUrl, .url = link.url},
                texts.explore()->detail()->openOn({.site = link.label}), glyph::openInNew);
        }
    }
    // Three states: no value means the membership is unknown and gives no row, true offers
    // removal, false offers adding.
    if (onWatchlist) {
        if (*onWatchlist)
            add({.type = CatalogMenuActionType::toggleWatchlist}, texts.explore()->removeFromWatchlist(),
                glyph::bookmarkRemove);
        else
            add({.type = CatalogMenuActionType::toggleWatchlist}, texts.explore()->addToWatchlist(),
                glyph::bookmarkAdd);
    }
    return content;
}

void launchCatalogUrl(UrlLauncher &launcher, const QString &url)
{
    const AppLogger log = appLogger(lcCatalog());
    const std::optional<QUrl> address = externalCatalogUrl(url);
    if (!address) {
        log.warning(QStringLiteral("Catalog context menu ignored an invalid external URL"));
        return;
    }
    // An exception from the launcher ends here as a log line, so the awaiting menu coroutine still
    // completes normally.
    try {
        if (!launcher.launch(*address))
            log.warning(QStringLiteral("Catalog context menu could not launch an external URL"));
    } catch (...) {
        log.warning(QStringLiteral("Catalog context menu failed to launch an external URL"),
                    describeError(std::current_exception()).text);
    }
}

QCoro::Task<void> showCatalogItemMenu(std::shared_ptr<CatalogItemMenuEnvironment> environment, CatalogItem item,
                                      std::optional<QPointF> position)
{
    // The watchlist source and what it knows of the entry now.
    std::weak_ptr<CatalogSource> watchlistSource;
    std::optional<bool> membership;
    CatalogSourcesProvider *provider = environment->catalogSources();
    if (provider && !provider->isDisposed()) {
        if (const std::shared_ptr<CatalogSource> source = provider->watchlistSourceFor(item)) {
            // Only a weak reference outlives this block, so an open menu does not keep the source
            // alive by itself.
            watchlistSource = source;
            membership = source->isOnWatchlist(item.kind, item.ids);
            // This menu goes without the entry; a later one has it.
            if (!membership)
                startWatchlistLoad(source);
        }
    }
    // A pointer position becomes a rectangle of zero size at that point; without one the focused
    // element's box is used.
    std::optional<QRectF> anchor;
    if (position)
        anchor = QRectF(*position, QSizeF(0, 0));
    else
        anchor = environment->anchorRect();
    if (!anchor)
        co_return;
    const i18n::Translations &texts = environment->texts();
    CatalogItemMenuContent content = catalogItemMenuContent(item, membership, environment->canViewDetails(), texts);
    if (content.actions.isEmpty())
        co_return;
    // Only the entries are moved out. The actions stay in content, because they are looked up
    // after the menu closes.
    AppMenuRequest request{.entries = std::move(content.entries), .anchorRect = anchor};
    request.focusFirstItem = !position.has_value();
    const QString title = item.title;
    const std::optional<QVariant> chosen = co_await environment->showMenu(std::move(request), title);
    // The element may have been destroyed while the menu was open, so this is checked again before
    // the environment is used for the action.
    if (!chosen || !chosen->isValid() || !environment->isMounted())
        co_return;
    // A value that is not a number converts to 0, which is also the first row; the flag tells the
    // two apart.
    bool isIndex = false;
    const int index = chosen->toInt(&isIndex);
    if (!isIndex || index < 0 || index >= content.actions.size())
        co_return;
    const CatalogMenuAction action = content.actions.at(index);
    switch (action.type) {
    case CatalogMenuActionType::viewDetails:
        // The item can be moved away here because this branch returns; only the watchlist branch
        // below still reads it.
        co_await environment->viewDetails(std::move(item));
        co_return;
    case CatalogMenuActionType::openUrl:
        launchCatalogUrl(environment->urlLauncher(), action.url);
        co_return;
    case CatalogMenuActionType::toggleWatchlist:
        break;
    }
    // The membership as it is now, not as the row showed it.
    std::optional<bool> current;
    if (const std::shared_ptr<CatalogSource> source = watchlistSource.lock())
        current = source->isOnWatchlist(item.kind, item.ids);
    // The fresh value wins over the one read before the menu opened, and unknown counts as not on
    // the list. If the source is gone and membership was true, add is false and the entry is
    // removed; if current is false, add is true whatever was read earlier.
    const bool add = !current.value_or(membership.value_or(false));
    WatchlistCandidate candidate{.ids = item.ids, .source = watchlistSource};
    // Kept beyond the handler, since the same exception is logged first and turned into the user's
    // message afterwards.
    std::exception_ptr failure;
    try {
        co_await mutateWatchlistMembership(environment->watchlistMutations(), item.kind, std::move(candidate), add);
    } catch (...) {
        failure = std::current_exception();
        appLogger(lcCatalog())
                .debug(QStringLiteral("Catalog context menu could not update the watchlist"),
                       describeError(failure).text);
    }
    // The change may finish after the screen has closed; the failure then stays in the log only.
    if (failure && environment->isMounted())
        environment->showErrorSnackBar(watchlistChangeFailureText(environment->texts(), failure));
}

ContextCatalogItemMenuEnvironment::ContextCatalogItemMenuEnvironment(AppContext &app, QQuickItem *from)
    : m_app(app), m_from(from), m_launcher(std::make_unique<DesktopUrlLauncher>())
{}

// Defined here because the header only forward declares UrlLauncher, and unique_ptr needs the
// complete type to delete it.
ContextCatalogItemMenuEnvironment::~ContextCatalogItemMenuEnvironment() = default;

CatalogSourcesProvider *ContextCatalogItemMenuEnvironment::catalogSources()
{
    // The navigation object is found through the element's QML engine. A destroyed element gives
    // null, and the menu then simply has no watchlist row.
    RootNavigation *navigation = m_from ? RootNavigation::create(qmlEngine(m_from), nullptr) : nullptr;
    return navigation ? navigation->sessionCatalogSources() : nullptr;
}

WatchlistMutationGuard &ContextCatalogItemMenuEnvironment::watchlistMutations()
{
    return m_app.watchlistMutations();
}

const i18n::Translations &ContextCatalogItemMenuEnvironment::texts()
{
    return m_app.localeSettings().currentTranslations();
}

UrlLauncher &ContextCatalogItemMenuEnvironment::urlLauncher()
{
    return *m_launcher;
}

std::optional<QRectF> ContextCatalogItemMenuEnvironment::anchorRect()
{
    QQuickWindow *window = m_from ? m_from->window() : nullptr;
    if (!window)
        return std::nullopt;
    // Asked for by key: the focused element (the card) is the one it is for.
    QQuickItem *box = window->activeFocusItem();
    if (!box || !box->isVisible() || box->width() <= 0 || box->height() <= 0)
        box = m_from;
    // Reached with either the focused item or the fallback, so a hidden or empty fallback also
    // yields no anchor.
    if (!box->isVisible() || box->width() <= 0 || box->height() <= 0)
        return std::nullopt;
    return QRectF(box->mapToGlobal(QPointF(0, 0)), box->size());
}

bool ContextCatalogItemMenuEnvironment::isMounted()
{
    // QPointer becomes null when the item is destroyed. An item that is merely hidden still counts
    // as mounted.
    return !m_from.isNull();
}

bool ContextCatalogItemMenuEnvironment::canViewDetails()
{
    return canNavigateToCatalogItem(m_from);
}

QCoro::Task<std::optional<QVariant>> ContextCatalogItemMenuEnvironment::showMenu(AppMenuRequest request, QString title)
{
    Navigator *root = m_from ? rootNavigatorOf(m_from) : nullptr;
    QQuickWindow *window = m_from ? m_from->window() : nullptr;
    if (!root || !window)
        co_return std::nullopt;
    // The anchor arrives in global coordinates and the menu is placed within the window. With the
    // window at (200, 100), a corner at (250, 180) becomes (50, 80); the size is unchanged. The
    // corner is rounded to whole pixels first.
    if (request.anchorRect)
        request.anchorRect = QRectF(QPointF(window->mapFromGlobal(request.anchorRect->topLeft().toPoint())),
                                    request.anchorRect->size());
    const std::optional<QString> shownTitle = title;
    co_return co_await showAdaptiveAppMenu(*root, std::move(request), shownTitle);
}

QCoro::Task<void> ContextCatalogItemMenuEnvironment::viewDetails(CatalogItem item)
{
    co_await navigateToCatalogItem(m_app, m_from, std::move(item));
}

void ContextCatalogItemMenuEnvironment::showErrorSnackBar(const QString &message)
{
    // The qualification is needed: inside the class the plain name finds this method, not the free
    // function.
    if (m_from)
        zorvan::showErrorSnackBar(m_from, message);
}

void registerCatalogItemMenuRoute(ScreenRoutes &routes)
{
    routes.add<CatalogItemMenuRequest>(screen_route::catalogItemMenu, &openCatalogItemMenu);
}

} // namespace zorvan
