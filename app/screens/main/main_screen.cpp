/*
 * Drives the main screen: decides which tabs are visible, keeps a body for them, and carries
 * selection, focus, keys, offline changes and profile changes to those bodies. The visible set is
 * computed from the offline mode and the live TV and explore flags, so these are set before the
 * bodies are rebuilt. Bodies are reached through onScreen, which skips a body that lacks the hook
 * asked for. Work that needs the new layout waits in afterFrame. Coroutines hold a life token and
 * test it before touching the screen again, as it may go while they wait. initState starts the
 * work, and dispose ends its connections, timers and bodies.
 */
#include "app/screens/main/main_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/companion_remote/providers/companion_remote_receiver.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen_environment.h"
#include "app/screens/main/main_screen_log.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/bars/side_navigation_rail.h"

#include <QQuickWindow>

namespace zorvan {

namespace {

// The bodies the main screen primes and refreshes, in this order.
constexpr NavigationTabId contentTabs[] = {NavigationTabId::discover, NavigationTabId::libraries,
                                           NavigationTabId::search};

// The window's close: the graceful exit, bounded in time, then the exit. It
// reads only the environment, which outlives the screen, and exits even when
// the screen goes first.
QCoro::Task<void> exitAfterGracefulClose(MainScreenEnvironment *env)
{
    // An exception from the graceful part is logged and goes no further, so the exit below is
    // reached whether that part ended well or threw.
    try {
        co_await namedTimeout(env->requestGracefulExit(), MainScreenState::gracefulCloseLimitMs,
                              QStringLiteral("Graceful window close"));
    } catch (...) {
        appLogger(lcMainScreen())
                .warning(QStringLiteral("Graceful window close failed; exiting immediately"),
                         errorText(std::current_exception()));
    }
    env->exitImmediately(0);
}

// After a profile switch: the volatile caches go (a failure only logged) and
// the hidden libraries reload. Reads only the environment, which outlives the
// screen, so both run even when the screen goes meanwhile.
QCoro::Task<void> clearCachesAndReloadHiddenLibraries(MainScreenEnvironment *env)
{
    // Awaited before the reload, so the hidden libraries load after the clearing has ended, well
    // or badly.
    try {
        co_await env->clearVolatileCaches();
    } catch (...) {
        appLogger(lcMainScreen())
                .warning(QStringLiteral("Failed to clear ApiCache on profile switch"),
                         errorText(std::current_exception()));
    }
    // Outside the try: a failure here goes on to invalidateAllScreens, whose caller runs it
    // detached and names the failure.
    co_await env->reloadHiddenLibraries();
}

} // namespace

QString TabBodyState::tabName() const
{
    // The enumerator's own name, which selectTabByName turns back into the id.
    return enumName(m_tab);
}

MainScreenState::MainScreenState(MainScreenEnvironment &environment, TabBodyFactory bodies, MainScreenOptions options,
                                 CompanionRemoteReceiver *companionRemote, QObject *parent)
    : QObject(parent),
      m_env(environment),
      m_bodyFactory(std::move(bodies)),
      m_options(options),
      m_companionRemote(companionRemote)
{
    // The model reads bodyRows again on tabsChanged and tells rows apart by "key", which bodyRows
    // makes from the tab's name and its body.
    m_bodyModel = followedRows(this, &MainScreenState::bodyRows, &MainScreenState::tabsChanged, QStringLiteral("key"));
}

MainScreenState::~MainScreenState()
{
    // The handler is held by the focus manager, not by this object, so it has to be taken out by
    // its id. An id below 0 means that attachContent added none.
    if (m_focusManager && m_leftBehindHandler >= 0)
        m_focusManager->removeHardwareKeyHandler(m_leftBehindHandler);
    unmount();
}

// ---- The tab set -------------------------------------------------------------

TabAvailability MainScreenState::availability(bool offline) const
{
    // The mode comes from the caller, but the other two flags are read from the members. A new
    // value must be stored there before the tab set is computed, or the old set comes out.
    return {.showExplore = m_showExploreTab, .hasLiveTv = m_hasLiveTv, .isOffline = offline};
}

QList<NavigationTabId> MainScreenState::getVisibleTabs(bool offline) const
{
    return visibleTabIds(availability(offline));
}

std::optional<NavigationTabId> MainScreenState::preferredTab() const
{
    // No settings means no preference: the default and normalizing functions then get nullopt.
    if (!m_env.settingsAvailable())
        return std::nullopt;
    return m_env.startupSection();
}

NavigationTabId MainScreenState::defaultTabForMode(bool offline) const
{
    return defaultTabFor(availability(offline), preferredTab());
}

NavigationTabId MainScreenState::normalizeTabForMode(NavigationTabId tab, bool offline) const
{
    return normalizeTabFor(tab, availability(offline), preferredTab());
}

bool MainScreenState::showExploreTabSetting() const
{
    // Without settings the explore tab counts as switched on, so in computeShowExplore the
    // catalogue source alone decides.
    return !m_env.settingsAvailable() || m_env.showExploreTabSetting();
}

bool MainScreenState::computeShowExplore() const
{
    return m_env.hasCatalogSource() && showExploreTabSetting();
}

TabBodyState *MainScreenState::bodyOf(NavigationTabId tab) const
{
    // Null for a tab outside the set, and for a tab whose body the factory did not make. Callers
    // go through onScreen or test the result.
    const auto found = m_bodies.find(tab);
    return found == m_bodies.end() ? nullptr : found->second.get();
}

MultiServerProvider *MainScreenState::serverProvider() const
{
    return m_env.serverProvider();
}

int MainScreenState::currentIndex() const
{
    // indexOf gives -1 for a tab that is not visible, which becomes 0. The clamp covers m_screens
    // being shorter than the visible set: index 4 with 3 screens gives 2.
    const qsizetype index = getVisibleTabs(m_isOfflineMode).indexOf(m_selectedTab);
    if (index < 0 || m_screens.isEmpty())
        return 0;
    return int(std::min(index, m_screens.size() - 1));
}

void MainScreenState::buildScreens(bool offline)
{
    // m_screens holds the tabs in order, m_bodies at most one body for a tab. When the set goes
    // from A, B, C to A, C, the body of B moves to m_leavingBodies, while A and C keep the same
    // body objects.
    m_screens = getVisibleTabs(offline);
    // A body keeps its state while its tab stays visible; the bodies of tabs
    // that left the set go with them, once the view has dropped their pages.
    for (auto it = m_bodies.begin(); it != m_bodies.end();) {
        if (m_screens.contains(it->first)) {
            ++it;
        } else {
            // Moved out before the erase, which would otherwise destroy the body here, while the
            // view may still draw its page. Callers follow up with releaseSoon.
            m_leavingBodies.hold(std::move(it->second));
            it = m_bodies.erase(it);
        }
    }
    // The factory gets the same pair for whichever tab it makes. Both callbacks capture this,
    // which holds as long as the bodies belong to the screen.
    const LibrariesBodyCallbacks callbacks{
            .onLibraryOrderChanged = [this] { onLibraryOrderChanged(); },
            .onLibrarySelected = [this](const QString &key) { handleLibrariesScreenSelected(key); },
    };
    for (NavigationTabId tab : std::as_const(m_screens)) {
        // A body that exists is kept. Without a factory the tabs are still listed, but have no
        // bodies.
        if (m_bodies.contains(tab) || !m_bodyFactory)
            continue;
        if (std::unique_ptr<TabBodyState> body = m_bodyFactory(tab, callbacks))
            m_bodies.emplace(tab, std::move(body));
    }
}

void LeavingTabBodies::releaseSoon(QObject *context)
{
    // Queued, so the bodies are destroyed from the event loop and not inside the current change.
    // The context is the screen that holds this object: if it goes first, Qt drops the call and
    // the captured this is not used.
    if (!m_bodies.empty())
        QMetaObject::invokeMethod(
                context, [this] { m_bodies.clear(); }, Qt::QueuedConnection);
}

// The cast goes sideways from the body to a hook interface. It gives null both for a missing body
// and for a body without that hook, so callers may ask any tab for any hook and the action is
// simply skipped.
template <typename T>
void MainScreenState::onScreen(NavigationTabId tab, const std::function<void(T &)> &action) const
{
    if (auto *hook = dynamic_cast<T *>(bodyOf(tab)))
        action(*hook);
}

void MainScreenState::afterFrame(std::function<void()> callback)
{
    // The callback outlives this call, so it carries a life token. The token is tested first,
    // because isMounted already reads the screen.
    m_env.frames().addPostFrameCallback([life = screenLife().token(), this, callback = std::move(callback)] {
        if (life.alive() && isMounted())
            callback();
    });
    // Asks for a frame, so that the callback does not have to wait until something else needs one.
    m_env.frames().scheduleFrame();
}

bool MainScreenState::isFirstTabSelected() const
{
    // An empty set gives false, so first() is not reached on an empty list.
    const QList<NavigationTabId> tabs = getVisibleTabs(m_isOfflineMode);
    return !tabs.isEmpty() && tabs.first() == m_selectedTab;
}

void MainScreenState::handleTabAvailabilityChanged()
{
    // The caller has already stored the changed flag. The rebuild and the new selection share one
    // setState, so a selected tab that has just left the set is replaced in the same step.
    setState([this] {
        buildScreens(m_isOfflineMode);
        m_selectedTab = normalizeTabForMode(m_selectedTab, m_isOfflineMode);
    });
    m_leavingBodies.releaseSoon(this);
}

void MainScreenState::handleLiveTvChanged()
{
    // Starts as false, so an answer that cannot be read counts as no live TV, and the exception
    // does not reach the sender of the signal.
    bool hasLiveTv = false;
    try {
        hasLiveTv = computeHasLiveTv(m_env.serversOfferLiveTv(), m_env.iptvEnabled());
    } catch (...) {
        appLogger(lcMainScreen())
                .debug(QStringLiteral("Live TV availability unreadable"), errorText(std::current_exception()));
    }
    // The sources can change without changing the answer, as when a second live TV server joins
    // the first. The bodies are then left alone.
    if (hasLiveTv == m_hasLiveTv)
        return;
    m_hasLiveTv = hasLiveTv;
    handleTabAvailabilityChanged();
    // The start section could not be opened at start-up and its tab may have just appeared.
    // selectTab clears the pending value, so this happens once, and a tab chosen by the user
    // before then cancels it.
    if (m_pendingStartupTab && getVisibleTabs(m_isOfflineMode).contains(*m_pendingStartupTab))
        selectTab(*m_pendingStartupTab);
}

void MainScreenState::handleCatalogSourcesChanged()
{
    // Answers both the sources' signal and the setting's, since the result depends on the two
    // together. A failed read hides the tab.
    bool show = false;
    try {
        show = computeShowExplore();
    } catch (...) {
        appLogger(lcMainScreen())
                .debug(QStringLiteral("Explore availability unreadable"), errorText(std::current_exception()));
    }
    if (show == m_showExploreTab)
        return;
    m_showExploreTab = show;
    handleTabAvailabilityChanged();
}

void MainScreenState::selectTab(NavigationTabId tab, bool focusSearchInput)
{
    // A tab outside the current set is ignored, so callers such as the companion remote can ask
    // for a tab without testing whether it is there.
    if (!getVisibleTabs(m_isOfflineMode).contains(tab))
        return;
    const NavigationTabId previous = m_selectedTab;
    // Any selection drops the pending start tab. Online, the choice is also kept as the last
    // online tab. Offline, a move to another tab clears the automatic switch flag, while choosing
    // the same tab again leaves it.
    setState([&] {
        m_selectedTab = tab;
        m_pendingStartupTab.reset();
        if (!m_isOfflineMode)
            m_lastOnlineTab = tab;
        else if (tab != previous)
            m_autoSwitchedToDownloads = false;
    });
    // The old tab hears that it is hidden before the new one hears that it is shown. Choosing the
    // shown tab again sends neither.
    if (tab != previous) {
        onScreen<TabVisibilityAware>(previous, [](TabVisibilityAware &body) { body.onTabHidden(); });
        onScreen<TabVisibilityAware>(tab, [](TabVisibilityAware &body) { body.onTabShown(); });
        // A focused rail keeps its focus. Search takes part only when its field is wanted: a query
        // from the companion remote passes false, and the field is not focused.
        if (!m_isSidebarFocused && (tab != NavigationTabId::search || focusSearchInput))
            onScreen<FocusableTab>(tab, [](FocusableTab &body) { body.focusActiveTabIfReady(); });
    }
    // Outside the test above, so choosing discover while it is already shown refreshes it too.
    if (!m_isOfflineMode && tab == NavigationTabId::discover)
        onDiscoverBecameVisible();
    if (tab == NavigationTabId::search && focusSearchInput) {
        // The field is focused after a frame, once the search tab has had the chance to be laid
        // out as the current one.
        afterFrame([this] {
            onScreen<SearchInputFocusable>(NavigationTabId::search,
                                           [](SearchInputFocusable &body) { body.focusSearchInput(); });
        });
    }
}

void MainScreenState::selectTabByName(const QString &tab)
{
    // A name that matches no tab is ignored.
    if (const std::optional<NavigationTabId> id = enumFromName<NavigationTabId>(tab))
        selectTab(*id);
}

void MainScreenState::onDestinationSelected(const QString &tab)
{
    if (const std::optional<NavigationTabId> id = enumFromName<NavigationTabId>(tab))
        onDestinationSelected(*id);
}

void MainScreenState::onDestinationSelected(NavigationTabId tab)
{
    // Read before selectTab changes the selection. Choosing the shown tab again restores the focus
    // it had; choosing another one focuses that tab's body.
    const bool same = tab == m_selectedTab;
    selectTab(tab);
    focusContent(same);
}

void MainScreenState::attachRail(SideNavigationRailState *rail)
{
    // The list holds both directions, rail to screen and screen to rail. Without this step,
    // attaching the same rail again would handle each signal twice. A null rail detaches and stops
    // there.
    for (const QMetaObject::Connection &connection : std::as_const(m_railConnections))
        disconnect(connection);
    m_railConnections.clear();
    m_rail = rail;
    if (!rail)
        return;
    // Done before the connections below are made, so signals that the preparation may cause are
    // not heard here.
    m_env.prepareRail(*rail);
    m_railConnections = {
            connect(rail, &SideNavigationRailState::destinationSelected, this,
                    [this](int tab) {
                        // The signal carries a plain int. A value outside the enum, such as -1, is
                        // dropped before the cast.
                        if (tab >= 0 && tab < int(enumCount<NavigationTabId>()))
                            onDestinationSelected(NavigationTabId(tab));
                    }),
            connect(rail, &SideNavigationRailState::librarySelected, this,
                    [this](const QString &key) { onLibrarySelectedInRail(key); }),
            connect(rail, &SideNavigationRailState::focusContent, this, [this] { focusContent(true); }),
            connect(rail, &SideNavigationRailState::focusEntered, this,
                    [this] {
                        // Records focus that entered the rail by itself. After focusSidebar the
                        // flag is already set, and no second rebuild is asked for.
                        if (!m_isSidebarFocused)
                            setState([this] { m_isSidebarFocused = true; });
                    }),
            connect(rail, &SideNavigationRailState::reconnect, this, [this] { triggerReconnect(); }),
            connect(rail, &SideNavigationRailState::interactionExpandedChanged, this,
                    [this](bool expanded) { setRailExpanded(expanded); }),
            connect(rail, &SideNavigationRailState::toggleFullscreenRequested, this,
                    [this] { m_env.toggleFullscreen(); }),
            connect(this, &MainScreenState::railFocusActiveItemRequested, rail,
                    [rail](const QString &key) { rail->focusActiveItem(key); }),
            connect(this, &MainScreenState::railFocusHomeItemRequested, rail, [rail] { rail->focusHomeItem(); }),
            connect(this, &MainScreenState::railReloadLibrariesRequested, rail, [rail] { rail->reloadLibraries(); }),
    };
}

void MainScreenState::onLibrarySelectedInRail(const QString &libraryGlobalKey)
{
    // selectTab leaves the focus alone while the rail has it, so focusContent must follow: it
    // clears the rail's flag and focuses the tab after the frame.
    selectLibrary(libraryGlobalKey);
    focusContent(false);
}

void MainScreenState::onDiscoverBecameVisible()
{
    appLogger(lcMainScreen()).debug(QStringLiteral("Navigated to home"));
    onScreen<Refreshable>(NavigationTabId::discover, [](Refreshable &body) { body.refresh(); });
}

void MainScreenState::openSettings()
{
    selectTab(NavigationTabId::settings);
    focusContent(false);
}

// ---- Library selection -------------------------------------------------------

void MainScreenState::selectLibrary(const QString &libraryGlobalKey)
{
    m_selectedLibraryKey = libraryGlobalKey;
    selectTab(NavigationTabId::libraries);
    // The key above was written outside setState, so the rebuild is asked for here.
    markNeedsBuild();
    // Comes after the selection, so the tab is current when its library loads. When the set has no
    // libraries tab there is no body either, and both calls below are skipped.
    onScreen<LibraryLoadable>(NavigationTabId::libraries,
                              [&](LibraryLoadable &body) { body.loadLibrary(libraryGlobalKey); });
    onScreen<FocusableTab>(NavigationTabId::libraries, [](FocusableTab &body) { body.focusActiveTabIfReady(); });
}

void MainScreenState::handleLibrariesScreenSelected(const QString &libraryGlobalKey)
{
    // Ends a round trip: if the body reports back the library that selectLibrary has just given
    // it, the key is already held and nothing is rebuilt.
    if (m_selectedLibraryKey == libraryGlobalKey)
        return;
    setState([&] { m_selectedLibraryKey = libraryGlobalKey; });
}

void MainScreenState::onLibraryOrderChanged()
{
    Q_EMIT railReloadLibrariesRequested();
}

// ---- Layout and focus --------------------------------------------------------

bool MainScreenState::sidebarPinned() const
{
    // Without settings the rail counts as not pinned.
    return m_env.settingsAvailable() && m_env.alwaysKeepSidebarOpen();
}

void MainScreenState::setLayoutWidth(double width)
{
    // An exact comparison is enough, as it only spares a rebuild when the same width is reported
    // again.
    if (width == m_layoutWidth)
        return;
    setState([&] { m_layoutWidth = width; });
}

double MainScreenState::targetNavigationWidth() const
{
    return sideNavigationTargetWidth(sidebarPinned(), m_isSidebarFocused, m_env.isTv());
}

double MainScreenState::restingNavigationWidth() const
{
    return sideNavigationRestingWidth(sidebarPinned(), m_env.isTv());
}

ContentLayout MainScreenState::contentLayout() const
{
    // The target width depends on whether the rail has focus, the resting width only on the pin
    // and on TV mode. The layout gets both, and so can tell the rail's present width from the one
    // it returns to.
    return mainScreenSideNavigationContentLayout(targetNavigationWidth(), restingNavigationWidth(), m_layoutWidth);
}

void MainScreenState::focusSidebar()
{
    // Read before the focus moves, since entering the rail may change its last key. Without a rail
    // the stored key is used. The item itself is asked for after a frame, when the rail has taken
    // up its focused state.
    const QString target = m_rail ? m_rail->lastFocusedKey() : m_railLastFocusedKey;
    setState([this] { m_isSidebarFocused = true; });
    Q_EMIT sidebarFocusRequested();
    afterFrame([this, target] { Q_EMIT railFocusActiveItemRequested(target); });
}

void MainScreenState::focusContent(bool restorePreviousFocus)
{
    // With restorePreviousFocus the view is asked at once to bring the old focus back. If a child
    // of the content has it after the frame, nothing more is done; otherwise, or with false, the
    // selected tab's body is focused. The tab is read in the callback, so a selection made
    // meanwhile counts.
    setState([this] { m_isSidebarFocused = false; });
    if (restorePreviousFocus)
        Q_EMIT contentFocusRequested(true);
    afterFrame([this, restorePreviousFocus] {
        if (restorePreviousFocus && m_contentHasFocusedChild)
            return;
        onScreen<FocusableTab>(m_selectedTab, [](FocusableTab &body) { body.focusActiveTabIfReady(); });
    });
}

void MainScreenState::onContentFocusChanged(bool contentHasFocus, bool holdsItself)
{
    // Focus on the content scope itself does not count as a focused child. With contentHasFocus
    // and holdsItself both true this is false, and focusContent goes on to focus the tab.
    m_contentHasFocusedChild = contentHasFocus && !holdsItself;
    // Focus can reach the content without focusContent, and the rail's flag must follow it, or
    // Back would be treated as pressed in the rail.
    if (m_isSidebarFocused && contentHasFocus)
        setState([this] { m_isSidebarFocused = false; });
}

void MainScreenState::attachContent(QQuickItem *content)
{
    if (!content)
        return;
    if (!content->window()) {
        // Made before the route is in the window: once it is.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(content, &QQuickItem::windowChanged, this, [this, content, connection](QQuickWindow *w) {
            if (!w)
                return;
            // Dropped before the second call, so later window changes do not attach the content
            // again. The connection is shared because the lambda is made before the connection has
            // its value.
            disconnect(*connection);
            attachContent(content);
        });
        return;
    }
    FocusNode *scope = FocusNode::of(content);
    FocusManager *manager = FocusManager::of(*content->window());
    if (!scope || !manager)
        return;
    // The handler and the mode connection are added once, however often a content is attached.
    if (m_leftBehindHandler < 0) {
        m_focusManager = manager;
        m_leftBehindHandler =
                manager->addHardwareKeyHandler([self = QPointer<MainScreenState>(this)](const AppKeyEvent &event) {
                    return self && self->bringBackLeftBehindFocus(event);
                });
        // The pointer moves while the keys have widened the rail: the content
        // slides back to rest first, so what the pointer aims at (the bar's
        // actions at the right edge) is where it was drawn at rest.
        connect(&manager->inputMode(), &InputModeTracker::modeChanged, this, [this] {
            // A pinned rail has nothing to slide back, and under another route the focus is not
            // this screen's to move.
            if (m_focusManager && !m_focusManager->inputMode().isKeyboardMode() && m_isSidebarFocused
                && !sidebarPinned() && m_env.isRouteCurrent())
                focusContent(true);
        });
    }
    // Focus already inside the main screen's route stays where it is.
    const FocusNode *route = scope->enclosingRoute();
    if (route && isInside(manager->primaryFocus(), route))
        return;
    manager->focusScope(scope);
}

void MainScreenState::attachFocusScope(MainScreenFocusScope *scope)
{
    if (!scope)
        return;
    // The scope's hooks may be called after the screen has gone, so they hold a QPointer and then
    // do nothing.
    const QPointer<MainScreenState> self(this);
    scope->focusSidebar = [self] {
        if (self)
            self->focusSidebar();
    };
    scope->selectLibrary = [self](const QString &libraryGlobalKey) {
        if (self)
            self->selectLibrary(libraryGlobalKey);
    };
    scope->openSettings = [self] {
        if (self)
            self->openSettings();
    };
}

void MainScreenState::setRailExpanded(bool expanded)
{
    if (expanded == m_isRailExpanded)
        return;
    setState([&] { m_isRailExpanded = expanded; });
}

void MainScreenState::onOverlaySheetOpenChanged(bool open)
{
    // Needs no rebuild: bringBackLeftBehindFocus reads the flag when a key arrives.
    m_isOverlaySheetOpen = open;
}

// ---- Keys and the Back policy ------------------------------------------------

void MainScreenState::attachKeyHandler(QQuickItem *item)
{
    if (!item)
        return;
    FocusNode *node = FocusNode::of(item, true);
    // A group over the rail and the content, never a focus target itself: a
    // focus that lands on the screen goes on to the first element inside.
    node->setScope(true);
    node->setKeyHandler([self = QPointer<MainScreenState>(this)](const AppKeyEvent &event) {
        return self ? self->handleKey(event) : KeyResult::ignored;
    });
}

KeyResult MainScreenState::handleKey(const AppKeyEvent &event)
{
    // The order matters, as the first handler that answers handled ends the loop. Escape at the
    // root comes before Back, so a press used to leave full screen does not also run the Back
    // policy.
    for (auto handler : {&MainScreenState::handleDesktopRootEscape, &MainScreenState::handleFullscreenShortcut,
                         &MainScreenState::handleSearchShortcut, &MainScreenState::handleBackKey}) {
        if ((this->*handler)(event) == KeyResult::handled)
            return KeyResult::handled;
    }
    return KeyResult::ignored;
}

bool MainScreenState::focusLeftBehind() const
{
    if (!m_focusManager)
        return false;
    // No focused node, a node without an item, and a hidden or disabled item all count as left
    // behind. isVisible also takes the parents into account, so an item on a hidden tab's page is
    // found even if it was not hidden itself.
    const FocusNode *primary = m_focusManager->primaryFocus();
    QQuickItem *item = primary ? primary->item() : nullptr;
    if (!item || !item->isVisible() || !item->isEnabled())
        return true;
    // Focus in the rail while the rail counts as unfocused: it is collapsed
    // (or pinned) and shows none.
    return m_rail && !m_isSidebarFocused && (m_rail == item || m_rail->isAncestorOf(item));
}

bool MainScreenState::bringBackLeftBehindFocus(const AppKeyEvent &event)
{
    // A route above or an open sheet has a focus of its own, which must not be pulled back to the
    // tabs.
    if (!m_env.isRouteCurrent() || m_isOverlaySheetOpen)
        return false;
    // A focus whose item went (a row made afresh under it) reaches no node,
    // and so not the main screen's keys: Back still follows its policy, as
    // from the content.
    if (isBackKey(event.logicalKey))
        return m_focusManager && !m_focusManager->primaryFocus() && handleBackKey(event) == KeyResult::handled;
    if (!event.isDown())
        return false;
    // Arrows and Tab go on to the focus check. Other keys, such as letters, pass through untouched
    // unless they select.
    switch (event.logicalKey) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        break;
    default:
        // A select on a hidden tab's card would open that card over the
        // tab shown: it only brings the focus to the shown tab.
        if (!isSelectKey(event.logicalKey))
            return false;
    }
    // The focus is where it belongs, so the key goes its usual way.
    if (!focusLeftBehind())
        return false;
    // A select is no navigation key to the input mode: it shows the focus
    // it brings back as an arrow would.
    if (isSelectKey(event.logicalKey) && m_focusManager)
        m_focusManager->inputMode().setMode(InputMode::keyboard);
    // Called with false because the earlier focus is the very one left behind: the shown tab's
    // body is focused instead. The key counts as used, so an arrow brings the focus back without
    // also moving it.
    focusContent(false);
    return true;
}

KeyResult MainScreenState::handleDesktopRootEscape(const AppKeyEvent &event)
{
    if (!shouldHandleDesktopRootEscape(m_env.isRouteCurrent(), isFirstTabSelected(),
                                       event.device == KeyDevice::keyboard, event.logicalKey))
        return KeyResult::ignored;
    // The press is claimed as well, but the action waits for the release. Both halves of the key
    // are thus kept from the handlers that follow.
    if (event.isUp()) {
        if (KeyPressGuards *guards = m_env.keyGuards())
            guards->backCoordinator.markHandled();
        m_env.exitFullscreenIfActive();
    }
    return KeyResult::handled;
}

KeyResult MainScreenState::handleFullscreenShortcut(const AppKeyEvent &event)
{
    if (!event.isDown() || event.logicalKey != Qt::Key_F11)
        return KeyResult::ignored;
    m_env.toggleFullscreen();
    return KeyResult::handled;
}

KeyResult MainScreenState::handleSearchShortcut(const AppKeyEvent &event)
{
    // Ctrl+F without Meta. With Meta held too, the combination is left to others.
    if (!event.isDown() || event.logicalKey != Qt::Key_F || !event.modifiers.testFlag(Qt::ControlModifier)
        || event.modifiers.testFlag(Qt::MetaModifier))
        return KeyResult::ignored;
    // Offline the shortcut is claimed without effect, so it goes no further.
    if (m_isOfflineMode)
        return KeyResult::handled;
    // Selecting search focuses its field after the next frame.
    selectTab(NavigationTabId::search);
    // selectTab does not take the focus from the rail, so it is handed to the content here.
    if (m_isSidebarFocused)
        focusContent(true);
    return KeyResult::handled;
}

KeyResult MainScreenState::handleBackKey(const AppKeyEvent &event)
{
    if (!m_env.isRouteCurrent())
        return KeyResult::ignored;
    // Set by didPopNext. Back events are swallowed up to and including the release, which clears
    // the flag, so the next press counts again.
    if (m_suppressBackUntilKeyUp && isBackKey(event.logicalKey)) {
        if (event.isUp())
            m_suppressBackUntilKeyUp = false;
        return KeyResult::handled;
    }
    // In the content Back moves to the rail; in the rail it goes home or exits. From the content
    // of a later tab, the first Back focuses the rail, the second selects the first tab, the third
    // shows the hint, and a fourth within the time limit asks for the exit.
    if (m_isSidebarFocused)
        return handleMainBackKeyAction(event);
    KeyPressGuards *guards = m_env.keyGuards();
    if (!guards)
        return KeyResult::ignored;
    return handleBackKeyAction(*guards, event, [this] { focusSidebar(); });
}

KeyResult MainScreenState::handleMainBackKeyAction(const AppKeyEvent &event)
{
    if (!isBackKey(event.logicalKey))
        return KeyResult::ignored;
    KeyPressGuards *guards = m_env.keyGuards();
    // Asked before the release test below, so the guard sees the press as well as the release.
    if (guards && guards->backKeyUp.consumeIfSuppressed(event))
        return KeyResult::handled;
    // The press is claimed, so that nobody else acts on it, but the step back waits for the
    // release.
    if (!event.isUp())
        return KeyResult::handled;
    handleMainBack();
    if (guards)
        guards->backCoordinator.markHandled();
    return KeyResult::handled;
}

void MainScreenState::handleMainBack()
{
    const QList<NavigationTabId> tabs = getVisibleTabs(m_isOfflineMode);
    if (m_selectedTab != tabs.first()) {
        selectTab(tabs.first());
        Q_EMIT railFocusHomeItemRequested();
        // Going home starts the exit count afresh: a hint shown earlier no longer shortens the way
        // out.
        m_lastBackPressAtMs.reset();
        return;
    }
    const qint64 now = appClock().nowMs();
    // The first press notes the time and shows the hint. A second one exits if less than
    // exitHintWindowMs has passed; at exactly that limit it counts as a first press again.
    if (!m_lastBackPressAtMs || now - *m_lastBackPressAtMs >= exitHintWindowMs) {
        m_lastBackPressAtMs = now;
        m_env.showMainSnackBar(m_env.texts().common()->pressBackAgainToExit());
        return;
    }
    // Cleared before the request, so that if the application stays open, the next Back begins with
    // the hint again.
    m_lastBackPressAtMs.reset();
    m_env.requestExit();
}

// ---- Route events ------------------------------------------------------------

void MainScreenState::didPush()
{
    // initState sets the start tab without selectTab, so the first refresh of discover comes from
    // here.
    if (m_selectedTab == NavigationTabId::discover)
        onDiscoverBecameVisible();
}

void MainScreenState::didPushNext()
{
    // Of the tabs, discover alone is told that another route covers it. didPopNext sends the
    // matching onTabShown.
    if (m_selectedTab == NavigationTabId::discover)
        onScreen<TabVisibilityAware>(NavigationTabId::discover, [](TabVisibilityAware &body) { body.onTabHidden(); });
}

void MainScreenState::didPopNext()
{
    // The key-up of the Back that closed the route above is not ours: the
    // suppression lasts until the end of the second frame from now.
    m_suppressBackUntilKeyUp = true;
    // The inner callback is added during the first frame and so runs after the second. It also
    // lifts the suppression when no release arrives, as when the route above was closed without a
    // key.
    afterFrame([this] { afterFrame([this] { m_suppressBackUntilKeyUp = false; }); });
    if (m_selectedTab == NavigationTabId::discover) {
        onScreen<TabVisibilityAware>(NavigationTabId::discover, [](TabVisibilityAware &body) { body.onTabShown(); });
        onDiscoverBecameVisible();
    }
}

// ---- Window close ------------------------------------------------------------

QCoro::Task<void> MainScreenState::exitOnWindowClose()
{
    return exitAfterGracefulClose(&m_env);
}

// ---- Lifecycle ---------------------------------------------------------------

void MainScreenState::initState()
{
    MountedSetStateMixin<ScreenState>::initState();
    m_isOfflineMode = m_options.isOfflineMode;
    // Kept apart from the current mode: a screen that began offline stays so until a visible
    // server is online, even if the environment no longer reports offline.
    m_startedOffline = m_options.isOfflineMode;
    // Holds the window open, so that a close request can run the graceful exit first. dispose
    // lifts it.
    m_env.setPreventClose(true);
    // Both flags have to be known before the start tab is chosen below. A failed read leaves its
    // tab out, and start-up goes on.
    try {
        m_hasLiveTv = computeHasLiveTv(m_env.serversOfferLiveTv(), m_env.iptvEnabled());
    } catch (...) {
        appLogger(lcMainScreen())
                .debug(QStringLiteral("Live TV availability unreadable"), errorText(std::current_exception()));
        m_hasLiveTv = false;
    }
    try {
        m_showExploreTab = computeShowExplore();
    } catch (...) {
        appLogger(lcMainScreen())
                .debug(QStringLiteral("Explore availability unreadable"), errorText(std::current_exception()));
        m_showExploreTab = false;
    }

    // Kept in a list so that dispose can end them while the object still exists; Qt would end them
    // by itself only on destruction.
    m_connections = {
            connect(&m_env, &MainScreenEnvironment::liveTvSourcesChanged, this, [this] { handleLiveTvChanged(); }),
            connect(&m_env, &MainScreenEnvironment::catalogSourcesChanged, this,
                    [this] { handleCatalogSourcesChanged(); }),
            connect(&m_env, &MainScreenEnvironment::showExploreTabSettingChanged, this,
                    [this] { handleCatalogSourcesChanged(); }),
            connect(&m_env, &MainScreenEnvironment::sidebarPinnedChanged, this, [this] { markNeedsBuild(); }),
            connect(&m_env, &MainScreenEnvironment::offlineStatusChanged, this,
                    [this] { handleOfflineStatusChanged(); }),
            connect(&m_env, &MainScreenEnvironment::activeProfileChanged, this,
                    [this] {
                        // Profile signals count only after runFirstFrameWork has stored the values
                        // that onActiveProfileChanged compares with.
                        if (m_listeningToProfile) {
                            onActiveProfileChanged();
                            // The change may mean that the binding has ended, so the priming is
                            // tried again. It does nothing before it is armed or once it has been
                            // done.
                            primeServicesOnBindingSettle(false);
                        }
                    }),
            connect(&m_env, &MainScreenEnvironment::serverStatusChanged, this,
                    [this] { m_queuedDownloads.onServerStatusChanged(); }),
            connect(&m_env, &MainScreenEnvironment::windowCloseRequested, this,
                    [this] { runDetached(exitOnWindowClose(), QStringLiteral("Window close failed")); }),
    };

    // The start tab.
    m_selectedTab = defaultTabForMode(m_isOfflineMode);
    // Online the tab to return to begins as discover, whatever the start tab is. Offline there is
    // none yet.
    m_lastOnlineTab = m_isOfflineMode ? std::nullopt : std::optional(NavigationTabId::discover);
    // Starting offline on downloads counts as an automatic switch, as if the connection had been
    // lost while the screen was running.
    m_autoSwitchedToDownloads = m_isOfflineMode && m_selectedTab == NavigationTabId::downloads;
    const std::optional<NavigationTabId> section = preferredTab();
    // Remembers a start section that could not be selected yet. With live TV preferred but no
    // source known so far, another tab is selected and live TV stays pending. Offline nothing is
    // kept.
    m_pendingStartupTab = m_isOfflineMode || !section || *section == m_selectedTab ? std::nullopt : section;
    buildScreens(m_isOfflineMode);

    // The offline mode provider may already report offline.
    if (!m_options.isOfflineMode && m_env.isOfflineReported())
        afterFrame([this] { handleOfflineStatusChanged(); });

    // The companion remote (side navigation is always in use here).
    if (!m_companionRemoteWired && m_companionRemote) {
        // The flag also tells dispose to release the receiver, and runFirstFrameWork to start the
        // remote's server.
        m_companionRemoteWired = true;
        setupCompanionRemote();
    }

    if (!m_isOfflineMode) {
        MainScreenEnvironment::WatchTogetherCallbacks callbacks;
        // The session may call this after the screen has gone, hence the token. The arguments are
        // taken by value, since a coroutine can outlast the caller's own strings.
        callbacks.onMediaSwitch = [this, life = screenLife().token()](QString ratingKey, QString serverId,
                                                                      QString title) -> QCoro::Task<bool> {
            appLogger(lcMainScreen())
                    .debug(QStringLiteral("WatchTogether: Media switch received - navigating to ") + title);
            if (!life.alive())
                co_return false;
            co_return co_await navigateToWatchTogetherMedia(ratingKey, serverId);
        };
        callbacks.onHostExitedPlayer = [this, life = screenLife().token()] {
            if (life.alive())
                onWatchTogetherHostExitedPlayer();
        };
        // A failure costs only the Watch Together hooks; the rest of the start-up goes on.
        try {
            m_env.setWatchTogetherCallbacks(std::move(callbacks));
        } catch (...) {
            appLogger(lcMainScreen())
                    .warning(QStringLiteral("Could not set up Watch Together callback"),
                             errorText(std::current_exception()));
        }
    }

    // The delay counts from the first frame, which keeps the warm-up out of the way of the first
    // drawing.
    if (m_env.isTv()) {
        afterFrame([this] {
            m_tvKeyboardWarmUp.start(tvKeyboardWarmUpDelayMs, [this] {
                if (isMounted())
                    m_env.warmUpTvKeyboard();
            });
        });
    }
    afterFrame([this] { runDetached(runFirstFrameWork(), QStringLiteral("Main screen start-up work failed")); });
}

void MainScreenState::dispose()
{
    // The signals end first, so nothing they bring can start new work while the timers and bodies
    // are taken down.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_listeningToProfile = false;
    m_queuedDownloads.stop();
    m_bindingSettleTimer.stop();
    m_tvKeyboardWarmUp.stop();
    m_env.setPreventClose(false);
    // The receiver was wired with this as its owner. The release is tied to that owner, so the
    // wiring of a screen that took over since is left alone.
    if (m_companionRemoteWired && m_companionRemote)
        m_companionRemote->releaseIfOwner(this);
    // The bodies, those waiting to leave included, go while the environment still exists and
    // before the base is disposed.
    m_bodies.clear();
    m_leavingBodies.clear();
    MountedSetStateMixin<ScreenState>::dispose();
}

// ---- Start-up work and profile changes ---------------------------------------

QCoro::Task<void> MainScreenState::runFirstFrameWork()
{
    const LifeGuard::Token life = screenLife().token();
    // These three values are the baseline for onActiveProfileChanged. The listening flag is raised
    // after them, or the first signal would be compared with empty values and could look like a
    // switch.
    m_lastProfileId = m_env.activeProfileId();
    m_wasBinding = m_env.isBinding();
    m_hadProfiles = m_env.hasProfiles();
    m_listeningToProfile = true;
    m_env.startPlexHome();
    if (!m_isOfflineMode)
        m_env.startBinder();
    // Comes before the awaits below, so the online services do not wait for the user profile or
    // for a profile to be chosen.
    runStartupOnFirstOnlineServer();

    if (!m_isOfflineMode) {
        co_await m_env.initializeUserProfile();
        // The screen may have gone during the await. The token is local to the coroutine and is
        // tested before isMounted or a member is read.
        if (!life.alive() || !isMounted())
            co_return;
        co_await promptForInitialProfileSelection();
        if (!life.alive() || !isMounted())
            co_return;
        if (m_companionRemoteWired)
            runDetached(autoStartCompanionRemoteServer(),
                        QStringLiteral("CompanionRemote: Failed to auto-start server"), LogLevel::error);
    }
    // During the awaits the user may have moved to the rail, or the profile selection may be open;
    // the focus then stays there.
    if (!m_isSidebarFocused && !m_isShowingProfileSelection)
        focusContent(true);
    m_env.startUpdateCheck();
}

void MainScreenState::runStartupOnFirstOnlineServer()
{
    if (m_isOfflineMode || m_queuedDownloads.resumed())
        return;
    // Armed first, since primeServicesOnBindingSettle returns at once while this is false. The
    // timer limits the wait for a binding that does not end.
    m_startupArmed = true;
    m_bindingSettleTimer.start(bindingSettleLimitMs, [this] { primeServicesOnBindingSettle(true); });
    // When nothing is binding, this primes right away and stops the timer just started.
    primeServicesOnBindingSettle(false);
    m_queuedDownloads.resumeOrWatch();
}

void MainScreenState::primeServicesOnBindingSettle(bool fromTimeout)
{
    // Both the timer and the profile signals lead here, and the second flag lets just one of them
    // through.
    if (!m_startupArmed || m_onlineServicesPrimed || !isMounted())
        return;
    if (m_env.isBinding() && !fromTimeout)
        return;
    if (fromTimeout) {
        appLogger(lcMainScreen())
                .warning(QStringLiteral(
                        "ActiveProfileBinder still binding after 15s — priming UI anyway so the user is not stuck "
                        "on an empty screen."));
    }
    // Set before the detached work starts, so a profile signal sent while it runs does not start
    // it a second time.
    m_onlineServicesPrimed = true;
    m_bindingSettleTimer.stop();
    runDetached(primeOnlineServices(), QStringLiteral("Priming the online services failed"));
}

QCoro::Task<void> MainScreenState::primeOnlineServices()
{
    const LifeGuard::Token life = screenLife().token();
    if (m_env.hasOnlineServer()) {
        if (!isMounted())
            co_return;
        // Loading needs a server that the profile can see. An online but hidden one skips this
        // part, while the tabs below are primed in either case.
        if (m_env.hasVisibleOnlineServer()) {
            // The libraries are loaded before the connection is announced, so whoever answers the
            // announcement can find them in place.
            co_await m_env.loadAllLibraries();
            if (!life.alive() || !isMounted())
                co_return;
            m_env.notifyServersConnected();
            m_env.refreshDownloadMetadata();
            m_queuedDownloads.resumeOnce(m_env.firstVisibleOnlineClient());
        }
    }
    if (life.alive() && isMounted())
        primeContentTabs();
}

void MainScreenState::primeContentTabs()
{
    for (NavigationTabId tab : contentTabs)
        onScreen<FullRefreshableTab>(tab, [](FullRefreshableTab &body) { body.primeRefresh(); });
}

void MainScreenState::fullRefreshContentTabs()
{
    // The profile switch takes this path, start-up and the return online take primeContentTabs.
    // Both go over the same tabs in the same order.
    for (NavigationTabId tab : contentTabs)
        onScreen<FullRefreshableTab>(tab, [](FullRefreshableTab &body) { body.fullRefresh(); });
}

QCoro::Task<void> MainScreenState::promptForInitialProfileSelection()
{
    // Start-up and onActiveProfileChanged can both come here, and the flag keeps a second
    // selection from opening over the first.
    if (!isMounted() || m_isShowingProfileSelection || m_options.skipInitialProfileSelection)
        co_return;
    const LifeGuard::Token life = screenLife().token();
    co_await m_env.initializeActiveProfiles();
    if (!life.alive() || !isMounted())
        co_return;
    if (!m_env.settingsAvailable())
        co_return;
    // No active profile and none to choose from, so a selection would be empty. If connections are
    // stored all the same, the session is settled instead.
    if (!m_env.hasActiveProfile() && !m_env.hasProfiles()) {
        if (m_options.isOfflineMode)
            co_return;
        const bool hasConnections = co_await m_env.hasStoredConnections();
        if (hasConnections && life.alive() && isMounted()) {
            appLogger(lcMainScreen())
                    .warning(QStringLiteral(
                            "MainScreen: connections exist but no profiles resolved — settling session"));
            co_await m_env.settleSessionAfterRemoval();
        }
        co_return;
    }
    // Profiles exist at this point. Without an active one a choice is needed; with one, the
    // environment says whether to ask on opening.
    if (m_env.hasActiveProfile() ? m_env.requiresSelectionOnOpen() : true)
        co_await pushProfileSelection();
}

QCoro::Task<void> MainScreenState::pushProfileSelection()
{
    const LifeGuard::Token life = screenLife().token();
    // Set before the await, so that a profile change during the selection opens no second one and
    // the start-up work leaves the focus alone.
    m_isShowingProfileSelection = true;
    co_await m_env.showRequiredProfileSelection();
    if (life.alive() && isMounted())
        m_isShowingProfileSelection = false;
}

void MainScreenState::onActiveProfileChanged()
{
    const std::optional<QString> id = m_env.activeProfileId();
    const bool binding = m_env.isBinding();
    // Computed from the old and the new values together, so it has to come before the old ones are
    // overwritten.
    const ProfileInvalidationAction action = profileInvalidationAction(id, binding, m_lastProfileId, m_wasBinding);
    m_lastProfileId = id;
    m_wasBinding = binding;
    const bool hasProfiles = m_env.hasProfiles();
    // Covers profiles that arrive after start-up: the count went from none to some, none is
    // active, and no selection is open yet.
    if (!m_hadProfiles && hasProfiles && !id && !m_isShowingProfileSelection)
        runDetached(promptForInitialProfileSelection(), QStringLiteral("Profile selection failed"));
    m_hadProfiles = hasProfiles;
    if (action == ProfileInvalidationAction::invalidateNow)
        runDetached(invalidateAllScreens(), QStringLiteral("Invalidating screen data failed"));
}

QCoro::Task<void> MainScreenState::invalidateAllScreens()
{
    const LifeGuard::Token life = screenLife().token();
    MainScreenEnvironment *env = &m_env;
    appLogger(lcMainScreen()).debug(QStringLiteral("Invalidating screen data after profile switch"));
    // Awaited before anything is loaded, so that the refresh below does not start while the caches
    // are still being cleared.
    co_await clearCachesAndReloadHiddenLibraries(env);
    if (!life.alive() || !isMounted())
        co_return;
    // The old profile's libraries go before the new ones are fetched, so a failed refresh does not
    // leave them on show.
    env->clearLibraries();
    if (env->hasRegisteredServerClient()) {
        env->notifyServersConnected();
        env->refreshDownloadMetadata();
        co_await env->refreshLibraries();
        if (!life.alive() || !isMounted())
            co_return;
    }
    // Reached without a registered client too: the shuffle and the tabs must not keep the old
    // profile's content just because there is nothing to load.
    env->clearShuffle();
    fullRefreshContentTabs();
    // Tested once more, because the full refresh above has run the bodies' code in between.
    if (life.alive() && isMounted())
        env->refreshProfileSettings();
}

// ---- Offline mode and reconnect ----------------------------------------------

void MainScreenState::handleOfflineStatusChanged()
{
    const bool hasOnline = m_env.hasVisibleOnlineServer();
    if (hasOnline)
        m_startedOffline = false;
    // A screen started offline needs a server, not just a report. Started offline, now reported
    // online, with no visible server: false || (true && true) keeps it offline. Once a server is
    // visible, the flag above falls and the report alone decides.
    const bool offline = m_env.isOfflineReported() || (m_startedOffline && !hasOnline);
    const bool hasNetwork = m_env.hasNetworkConnection();
    // The mode stays as it is, so the bodies and the selection are kept; at most the network flag
    // is redrawn.
    if (offline == m_isOfflineMode) {
        if (hasNetwork != m_hasNetwork)
            setState([&] { m_hasNetwork = hasNetwork; });
        return;
    }
    // The new mode is stored before the rebuild and the transition, as other methods compute the
    // visible tabs from it. The transition then gives the selected tab, the last online tab and
    // the automatic switch flag together, so the three stay in step.
    setState([&] {
        m_hasNetwork = hasNetwork;
        m_isReconnecting = false;
        m_isOfflineMode = offline;
        buildScreens(offline);
        if (offline)
            m_selectedLibraryKey.reset();
        const OfflineTabState next = offlineTabTransition({.selectedTab = m_selectedTab,
                                                           .lastOnlineTab = m_lastOnlineTab,
                                                           .autoSwitchedToDownloads = m_autoSwitchedToDownloads},
                                                          offline, availability(offline), preferredTab());
        m_selectedTab = next.selectedTab;
        m_lastOnlineTab = next.lastOnlineTab;
        m_autoSwitchedToDownloads = next.autoSwitchedToDownloads;
    });
    m_leavingBodies.releaseSoon(this);
    // Sent after a frame, when the rail has its new tabs. The key is empty, because the item
    // focused last may have left with the old set.
    afterFrame([this] { Q_EMIT railFocusActiveItemRequested(QString()); });
    if (!offline)
        runDetached(returnOnline(), QStringLiteral("Returning online failed"));
}

QCoro::Task<void> MainScreenState::returnOnline()
{
    const LifeGuard::Token life = screenLife().token();
    MainScreenEnvironment *env = &m_env;
    // A screen that started offline has not started the binder yet, as runFirstFrameWork skips it
    // in that mode.
    env->startBinder();
    if (!env->hasVisibleOnlineServer() && env->hasActiveProfile()) {
        co_await env->rebindActive();
        if (!life.alive() || !isMounted())
            co_return;
    }
    co_await env->initializeUserProfile();
    // Called directly and not through primeServicesOnBindingSettle, whose flag lets it run once:
    // each return online has to prime the tabs again.
    if (life.alive() && isMounted())
        co_await primeOnlineServices();
}

void MainScreenState::triggerReconnect()
{
    // One reconnect at a time. The flag falls when reconnect ends, or earlier if the mode changes.
    if (m_isReconnecting)
        return;
    setState([this] { m_isReconnecting = true; });
    runDetached(reconnect(), QStringLiteral("Reconnect failed"));
}

QCoro::Task<void> MainScreenState::reconnect()
{
    const LifeGuard::Token life = screenLife().token();
    MainScreenEnvironment *env = &m_env;
    // Used at the normal end and on failure. If the flag stayed up, triggerReconnect would refuse
    // further tries.
    const auto clearFlag = [&] {
        if (life.alive() && isMounted())
            setState([this] { m_isReconnecting = false; });
    };
    try {
        env->startBinder();
        co_await env->checkAndReconnectServers();
        if (!life.alive() || !isMounted())
            co_return;
        // Rebinds when a profile is active but sees no online server, and either some server is
        // online out of its sight or none is offline. With one server known and that one offline,
        // there is no rebind.
        if (env->hasActiveProfile() && !env->hasVisibleOnlineServer()
            && (env->hasOnlineServer() || !env->hasOfflineServer())) {
            co_await env->rebindActive();
        }
        if (life.alive() && isMounted() && env->hasVisibleOnlineServer()) {
            m_startedOffline = false;
            // Works out the mode at once, without waiting for the environment to signal it.
            handleOfflineStatusChanged();
        }
    } catch (...) {
        clearFlag();
        // Passed on so that runDetached in triggerReconnect can report it.
        throw;
    }
    clearFlag();
}

// ---- Companion remote and watch together -------------------------------------

void MainScreenState::setupCompanionRemote()
{
    // The visible tabs and the selection are read at each call, since both change while the remote
    // is connected. When there is no neighbour to go to, the selection stays.
    const auto neighbour = [this](int step) {
        if (const auto tab = neighbourTab(getVisibleTabs(m_isOfflineMode), m_selectedTab, step))
            selectTab(*tab);
    };
    CompanionRemoteReceiver::Slots callbacks{
            .onTabNext = [neighbour] { neighbour(1); },
            .onTabPrevious = [neighbour] { neighbour(-1); },
            .onTabDiscover = [this] { selectTab(NavigationTabId::discover); },
            .onTabLibraries = [this] { selectTab(NavigationTabId::libraries); },
            .onTabSearch = [this] { selectTab(NavigationTabId::search); },
            .onTabDownloads = [this] { selectTab(NavigationTabId::downloads); },
            .onTabSettings = [this] { selectTab(NavigationTabId::settings); },
            .onHome =
                    [this] {
                        selectTab(getVisibleTabs(m_isOfflineMode).first());
                        // Waits a frame, so the rail already shows the first tab as selected when
                        // its home item takes the focus.
                        afterFrame([this] { Q_EMIT railFocusHomeItemRequested(); });
                    },
            .onSearch = [this](const std::optional<QString> &query) { searchFromRemote(query); },
    };
    m_companionRemote->wire(this, std::move(callbacks));
}

void MainScreenState::searchFromRemote(const std::optional<QString> &query)
{
    // A missing, empty or blank query comes down to the same empty text: search opens with its
    // field focused. " news " becomes "news", which is submitted after the frame, without focusing
    // the field first.
    const QString text = query.value_or(QString()).trimmed();
    selectTab(NavigationTabId::search, text.isEmpty());
    if (text.isEmpty())
        return;
    afterFrame([this, text] {
        onScreen<SearchInputFocusable>(NavigationTabId::search,
                                       [&](SearchInputFocusable &body) { body.submitSearchQuery(text); });
    });
}

QCoro::Task<void> MainScreenState::autoStartCompanionRemoteServer()
{
    if (!m_env.companionRemoteServerEnabled() || !isMounted())
        co_return;
    co_await m_env.startCompanionRemoteHost();
}

QCoro::Task<bool> MainScreenState::navigateToWatchTogetherMedia(const QString &ratingKey, const QString &serverId)
{
    if (!isMounted())
        co_return false;
    // A failed navigation is logged and answered with false, so no exception reaches the Watch
    // Together callback.
    try {
        co_return co_await screenLife().guard(m_env.navigateToWatchTogetherPlayback(ratingKey, serverId));
    } catch (...) {
        appLogger(lcMainScreen())
                .error(QStringLiteral("WatchTogether: Failed to navigate to media"),
                       errorText(std::current_exception()));
        co_return false;
    }
}

void MainScreenState::onWatchTogetherHostExitedPlayer()
{
    appLogger(lcMainScreen()).debug(QStringLiteral("WatchTogether: Host exited player - exiting player for guest"));
    if (isMounted())
        m_env.popVideoPlayerIfTop();
}

// ---- QML faces ---------------------------------------------------------------

QString MainScreenState::selectedTabName() const
{
    return enumName(m_selectedTab);
}

QStringList MainScreenState::visibleTabNames() const
{
    QStringList names;
    for (NavigationTabId tab : getVisibleTabs(m_isOfflineMode))
        names.append(enumName(tab));
    return names;
}

QVariantList MainScreenState::bodyRows() const
{
    QVariantList rows;
    // Goes over m_screens and not m_bodies, to keep the order of the tabs. A tab without a body
    // still gets a row, with a null body, so the rows match the positions that currentIndex gives.
    for (NavigationTabId tab : m_screens) {
        QObject *body = bodyOf(tab);
        rows.append(QVariantMap{{QStringLiteral("key"), objectRowKey(enumName(tab), body)},
                                {QStringLiteral("body"), QVariant::fromValue(body)}});
    }
    return rows;
}

} // namespace zorvan
