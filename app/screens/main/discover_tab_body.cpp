/*
 * Ties the home screen's state to the running application. The tab body builds an environment over
 * the context and the session's two providers, and then a state that works through that
 * environment. The view comes later by attachView, and from it the environment finds the window,
 * the focus manager and the side navigation. Settings are read afresh on each call, while the card
 * and browse helpers are made on first use and kept. Opening or playing an item starts a detached
 * coroutine, so those calls give the caller no result.
 */
#include "app/screens/main/discover_tab_body.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/navigation/video_player_launch_context.h"
#include "app/navigation/video_player_navigation.h"
#include "app/screens/main/context_discover_app_bar_environment.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/screens/media_navigation_environment.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/hubs/browse_navigation.h"

#include <QQuickWindow>

namespace zorvan {

namespace {

// A home setting; its default while the settings are not open yet (the home
// tab's state is built with the main screen and reads these at once).
bool discoverSetting(AppContext &context, const BoolPref &pref)
{
    if (const std::shared_ptr<SettingsService> settings = context.preferences().settingsOrNull())
        return pref.readFrom(*settings);
    // A resolver may decline by returning an empty optional, and then the fixed default stands.
    // The test is on the optional, not on the bool inside it: a resolver that gives false wins
    // over a defaultValue of true.
    if (pref.defaultResolver)
        if (const std::optional<bool> resolved = pref.defaultResolver())
            return *resolved;
    return pref.defaultValue;
}

} // namespace

ContextDiscoverScreenEnvironment::ContextDiscoverScreenEnvironment(AppContext &context, DiscoverProvider *discover,
                                                                   TrendingProvider *trending, QObject *parent)
    : DiscoverScreenEnvironment(parent),
      m_context(context),
      m_discover(discover),
      m_trending(trending),
      m_appBar(new ContextDiscoverAppBarEnvironment(context, this))
{
    // The TV layout's spotlight draws with these (the rail and the rows
    // follow the cards' settings themselves).
    if (const std::shared_ptr<SettingsService> settings = m_context.preferences().settingsOrNull()) {
        // One signal serves all four settings and does not say which one changed, so a listener
        // has to read again what it uses. With this as the context object, the connections end
        // when the environment is destroyed.
        const auto notify = [this] { Q_EMIT settingsChanged(); };
        // The settings are listed by pointers to their common base, so one loop serves them
        // whatever type of value each holds.
        for (const PrefBase *pref : std::initializer_list<const PrefBase *>{
                     &SettingsCatalogue::tvCornerSpotlightBackdrop, &SettingsCatalogue::libraryDensity,
                     &SettingsCatalogue::episodePosterMode, &SettingsCatalogue::tvFullCardLayout})
            connect(&pref->bindListenableValue(*settings), &ObservableValueBase::changed, this, notify);
    }
}

ContextDiscoverScreenEnvironment::~ContextDiscoverScreenEnvironment() = default;

void ContextDiscoverScreenEnvironment::setView(QQuickItem *view)
{
    m_view = view;
    // The app bar's environment is told separately; setting m_view alone would not reach it.
    m_appBar->setView(view);
}

DiscoverAppBarEnvironment *ContextDiscoverScreenEnvironment::appBar()
{
    return m_appBar;
}

const i18n::Translations &ContextDiscoverScreenEnvironment::texts() const
{
    return m_context.localeSettings().currentTranslations();
}

bool ContextDiscoverScreenEnvironment::isTv() const
{
    return PlatformDetector::isTV();
}

bool ContextDiscoverScreenEnvironment::showHeroSection() const
{
    return discoverSetting(m_context, SettingsCatalogue::showHeroSection);
}

bool ContextDiscoverScreenEnvironment::hideSpoilers() const
{
    return discoverSetting(m_context, SettingsCatalogue::hideSpoilers);
}

bool ContextDiscoverScreenEnvironment::showServerNameOnHubs() const
{
    return discoverSetting(m_context, SettingsCatalogue::showServerNameOnHubs);
}

bool ContextDiscoverScreenEnvironment::tvCornerSpotlightBackdrop() const
{
    return discoverSetting(m_context, SettingsCatalogue::tvCornerSpotlightBackdrop);
}

MediaCardEnvironment *ContextDiscoverScreenEnvironment::cards()
{
    // Made on the first call and kept. The hook reads m_view each time it is asked, so cards made
    // before a view is attached still find the later one, and get null once the view is destroyed.
    if (!m_cards)
        m_cards = std::make_unique<ContextMediaCardEnvironment>(
                m_context, nullptr, mediaCardHooks(m_context, [this] { return m_view.data(); }));
    return m_cards.get();
}

BrowseNavigation *ContextDiscoverScreenEnvironment::browseNavigation()
{
    // This is built over cards(), so asking for the navigation first creates the card environment
    // as well.
    if (!m_navigation)
        m_navigation = std::make_unique<NavigatorBrowseNavigation>(m_context, cards());
    return m_navigation.get();
}

TmdbLogoService *ContextDiscoverScreenEnvironment::tmdbLogos()
{
    return &m_context.tmdbLogos();
}

std::shared_ptr<MediaServerClient> ContextDiscoverScreenEnvironment::clientForItem(const MediaItem &item) const
{
    const std::optional<QString> serverId = item.serverId();
    // An item without a server id gives null, so callers must be ready for no client.
    return serverId ? m_context.serverManager().getClient(*serverId) : nullptr;
}

void ContextDiscoverScreenEnvironment::openItem(const MediaItem &item, bool playDirectly)
{
    MediaCardEnvironment *environment = cards();
    // The lambda captures nothing on purpose of lifetime: parameters are copied into the
    // coroutine's frame, while captures would stay in the lambda object, which is gone once
    // openItem returns.
    auto open = [](QPointer<MediaCardEnvironment> cards, MediaItem item, bool playDirectly) -> QCoro::Task<void> {
        if (!cards)
            co_return;
        const MediaNavigationOptions options{.playDirectly = playDirectly};
        co_await cards->navigateToMediaItem(std::move(item), options);
    };
    runDetached(open(environment, item, playDirectly), QStringLiteral("Opening a home item failed"));
}

void ContextDiscoverScreenEnvironment::playItem(const MediaItem &item)
{
    std::shared_ptr<ScreenVideoPlayerLaunchContext> launch = screenPlayerLaunch(m_context, m_view);
    // Without a launch context nothing is played, and the caller is not told.
    if (!launch)
        return;
    // The item is copied into the coroutine's frame, so the caller's reference need not outlive
    // this call.
    auto play = [](std::shared_ptr<VideoPlayerLaunchContext> context, MediaItem item) -> QCoro::Task<void> {
        co_await navigateToVideoPlayer(std::move(context), std::move(item));
    };
    runDetached(play(launch, item), QStringLiteral("Home playback failed"));
}

void ContextDiscoverScreenEnvironment::focusSidebar()
{
    MainScreenFocusScope::focusSidebarOf(m_view);
}

FrameScheduler *ContextDiscoverScreenEnvironment::frames() const
{
    // Each step depends on the one before: a missing view, a view in no window, or a window
    // without a focus manager all end in null.
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    FocusManager *focus = window ? FocusManager::of(*window) : nullptr;
    return focus ? &focus->frames() : nullptr;
}

bool ContextDiscoverScreenEnvironment::focusIsInScreen() const
{
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    if (!window)
        return false;
    // The view is tested by itself because isAncestorOf counts only the items below it.
    if (window->activeFocusItem() == m_view)
        return true;
    const FocusManager *manager = FocusManager::of(*window);
    const FocusNode *focused = manager ? manager->primaryFocus() : nullptr;
    // When no node holds the focus, the answer is true: focus counts as outside only if some node
    // has it and that node's item is not below the view.
    return !focused || m_view->isAncestorOf(focused->item());
}

DiscoverTabBody::DiscoverTabBody(AppContext &context, DiscoverProvider *discover, TrendingProvider *trending,
                                 QObject *parent)
    : TabBodyState(NavigationTabId::discover, parent),
      m_environment(new ContextDiscoverScreenEnvironment(context, discover, trending, this)),
      m_state(new DiscoverScreenState(*m_environment, this))
{}

DiscoverTabBody::~DiscoverTabBody() = default;

void DiscoverTabBody::attachView(QQuickItem *view)
{
    // The view goes in first, so that the state can already reach the window and its frames
    // through the environment when it applies the pending focus.
    m_environment->setView(view);
    m_state->applyPendingTvBrowseRailFocus();
}

} // namespace zorvan
