/*
 * Ties the explore screen's state to the running application, with the session's explore and
 * catalog source providers behind it. The tab body builds the environment first and then the state
 * over it. Providers that are destroyed or disposed read as absent, and settings that are not open
 * read as their defaults. Cards and browse navigation are made on first use, and both the card
 * hooks and the sidebar focus go through the current view. A catalog search opens as a separate
 * page, and only when the view's routes contain one.
 */
#include "app/screens/main/explore_tab_body.h"

#include "app/catalog/explore/explore_provider.h"
#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/composition/context/app_context.h"
#include "app/navigation/screen_routes.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/screens/media_navigation_environment.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/hubs/browse_navigation.h"

namespace zorvan {

namespace {

// The view and the source are taken by value, so the coroutine's frame keeps its own weak view
// pointer and its own share of the source. The context is only a reference and must outlive the
// page's opening.
QCoro::Task<void> openSearchPage(AppContext &context, QPointer<QQuickItem> view, std::shared_ptr<CatalogSource> source)
{
    co_await openScreenRoute(screen_route::catalogSearch, context, view.data(), std::move(source));
}

} // namespace

ContextExploreScreenEnvironment::ContextExploreScreenEnvironment(AppContext &context, ExploreProvider *explore,
                                                                 CatalogSourcesProvider *sources, QObject *parent)
    : ExploreScreenEnvironment(parent), m_context(context), m_explore(explore), m_sources(sources)
{
    // The TV layout draws with these.
    if (const std::shared_ptr<SettingsService> settings = m_context.preferences().settingsOrNull()) {
        // The lambda is copied into each connection below. The signal carries no value, so a
        // listener has to read the settings again, whichever of the five has changed.
        const auto notify = [this] { Q_EMIT settingsChanged(); };
        connect(&settings->listenableOf(SettingsCatalogue::hideSpoilers), &ObservableValueBase::changed, this, notify);
        connect(&settings->listenableOf(SettingsCatalogue::libraryDensity), &ObservableValueBase::changed, this,
                notify);
        connect(&settings->listenableOf(SettingsCatalogue::episodePosterMode), &ObservableValueBase::changed, this,
                notify);
        connect(&settings->listenableOf(SettingsCatalogue::tvFullCardLayout), &ObservableValueBase::changed, this,
                notify);
        connect(&settings->listenableOf(SettingsCatalogue::tvCornerSpotlightBackdrop), &ObservableValueBase::changed,
                this, notify);
    }
}

ContextExploreScreenEnvironment::~ContextExploreScreenEnvironment() = default;

ExploreProvider *ContextExploreScreenEnvironment::explore() const
{
    // Two separate cases give null: the QPointer is empty once the object is destroyed, and
    // isDisposed() covers a provider that still exists but has been shut down. Callers must check
    // the result on each use.
    return m_explore && !m_explore->isDisposed() ? m_explore.data() : nullptr;
}

CatalogSourcesProvider *ContextExploreScreenEnvironment::sources() const
{
    return m_sources && !m_sources->isDisposed() ? m_sources.data() : nullptr;
}

const i18n::Translations &ContextExploreScreenEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

bool ContextExploreScreenEnvironment::isTv() const
{
    return PlatformDetector::isTV();
}

bool ContextExploreScreenEnvironment::hideSpoilers() const
{
    // The shared pointer is held in a local so that the service stays alive while the value is
    // read from it.
    const std::shared_ptr<SettingsService> settings = m_context.preferences().settingsOrNull();
    return settings ? SettingsCatalogue::hideSpoilers.readFrom(*settings)
                    : SettingsCatalogue::hideSpoilers.defaultValue;
}

bool ContextExploreScreenEnvironment::tvCornerSpotlightBackdrop() const
{
    const std::shared_ptr<SettingsService> settings = m_context.preferences().settingsOrNull();
    return settings ? SettingsCatalogue::tvCornerSpotlightBackdrop.readFrom(*settings)
                    : SettingsCatalogue::tvCornerSpotlightBackdrop.defaultValue;
}

MediaCardEnvironment *ContextExploreScreenEnvironment::cards()
{
    // Created once, on demand. The hook looks up m_view at each call instead of storing the view,
    // so a view that is replaced or destroyed later is handled without rebuilding the cards.
    if (!m_cards)
        m_cards = std::make_unique<ContextMediaCardEnvironment>(
                m_context, nullptr, mediaCardHooks(m_context, [this] { return m_view.data(); }));
    return m_cards.get();
}

BrowseNavigation *ContextExploreScreenEnvironment::browseNavigation()
{
    // The navigation works over the same card environment that cards() returns, and creates it if
    // this is called first.
    if (!m_navigation)
        m_navigation = std::make_unique<NavigatorBrowseNavigation>(m_context, cards());
    return m_navigation.get();
}

std::shared_ptr<MediaServerClient> ContextExploreScreenEnvironment::clientForItem(const MediaItem &item) const
{
    const std::optional<QString> serverId = item.serverId();
    // The item's server id is optional; without one no lookup is made and the result is null.
    return serverId ? m_context.serverManager().getClient(*serverId) : nullptr;
}

void ContextExploreScreenEnvironment::focusSidebar()
{
    MainScreenFocusScope::focusSidebarOf(m_view);
}

void ContextExploreScreenEnvironment::openCatalogSearch(std::shared_ptr<CatalogSource> source)
{
    // The routes are found through the view, so without a view there are none and the search
    // cannot open.
    const ScreenRoutes *routes = m_view ? screenRoutesOf(m_view) : nullptr;
    // The order of the tests matters, as contains() may only be called once routes is known to be
    // non-null. If any test fails, a warning is logged and no page opens.
    if (!source || !routes || !routes->contains(screen_route::catalogSearch)) {
        appLogger(lcCatalog()).warning(QStringLiteral("Explore: no page to search the catalog source in"));
        return;
    }
    // The source is moved only here, after the checks that still needed it.
    runDetached(openSearchPage(m_context, m_view, std::move(source)),
                QStringLiteral("Explore: opening the catalog search failed"));
}

// The environment is made before the state because the state's constructor takes it by reference.
// It is also given this body as its parent.
ExploreTabBody::ExploreTabBody(AppContext &context, ExploreProvider *explore, CatalogSourcesProvider *sources,
                               QObject *parent)
    : TabBodyState(NavigationTabId::explore, parent),
      m_environment(new ContextExploreScreenEnvironment(context, explore, sources, this)),
      m_state(new ExploreScreenState(*m_environment, this))
{}

ExploreTabBody::~ExploreTabBody() = default;

} // namespace zorvan
