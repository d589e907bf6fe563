#pragma once

#include "app/keys/key_event.h"
#include "app/mixins/screen_state.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/screens/main/main_screen_policy.h"
#include "app/screens/main/queued_download_resume.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/settings/settings_enums.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/bars/side_navigation_rail.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {

class CompanionRemoteReceiver;
class FocusManager;
class MainScreenEnvironment;
class MediaServerClient;

// The state of one tab body: the main screen keeps one per visible tab alive
// and calls the hooks of app/mixins/tab_hooks.h that it implements.
class TabBodyState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(QString tabName READ tabName CONSTANT)
public:
    explicit TabBodyState(NavigationTabId tab, QObject *parent = nullptr) : QObject(parent), m_tab(tab) {}
    NavigationTabId tab() const { return m_tab; }
    QString tabName() const;

private:
    NavigationTabId m_tab;
};

// What the libraries body reports back to the main screen.
struct LibrariesBodyCallbacks
{
    // The user reordered the libraries.
    std::function<void()> onLibraryOrderChanged;
    // The user picked a library inside the libraries screen.
    std::function<void(const QString &)> onLibrarySelected;
};

// Makes the body of a tab; the libraries body is handed the callbacks.
using TabBodyFactory = std::function<std::unique_ptr<TabBodyState>(NavigationTabId, const LibrariesBodyCallbacks &)>;

struct MainScreenOptions
{
    // The session was opened in offline mode (no server online at start-up).
    bool isOfflineMode = false;
    // The profile picker was handled before the main screen opened.
    bool skipInitialProfileSelection = false;
};

// The bodies of tabs that left the set, kept until the view has dropped their
// pages: the view's delegates are deleted from the event queue, and the
// release is queued behind them.
class LeavingTabBodies
{
public:
    void hold(std::unique_ptr<TabBodyState> body) { m_bodies.push_back(std::move(body)); }
    // Lets them go once the event queue has run what it holds now (not at
    // all when `context` goes first: then they go with this object).
    void releaseSoon(QObject *context);
    void clear() { m_bodies.clear(); }

private:
    std::vector<std::unique_ptr<TabBodyState>> m_bodies;
};

// The state of the main screen (MainScreen.qml draws it): the tabs of the
// active profile with one body per visible tab kept alive, the selected tab,
// live TV and explore availability, offline mode and reconnect, the Back
// policy (Back returns to the first tab, a second Back there within 3 s
// exits), Ctrl+F and F11, the graceful exit on window close, the layout beside
// the side navigation rail with the focus hand-off between rail and content,
// the start-up work after the first frame, profile re-binding, the companion
// remote and watch-together wiring, and library selection. Everything outside
// is reached through its MainScreenEnvironment; the view is asked for focus
// moves and rail actions through signals. UI thread only.
class MainScreenState : public QObject, public MountedSetStateMixin<ScreenState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile session")
    Q_PROPERTY(QString selectedTab READ selectedTabName NOTIFY selectionChanged)
    // The selected tab's position in declaration order (the rail's value).
    Q_PROPERTY(int selectedTabId READ selectedTabId NOTIFY selectionChanged)
    Q_PROPERTY(bool hasLiveTv READ hasLiveTv NOTIFY tabsChanged)
    Q_PROPERTY(bool showExploreTab READ showExploreTab NOTIFY tabsChanged)
    Q_PROPERTY(QStringList visibleTabs READ visibleTabNames NOTIFY tabsChanged)
    // The bodies in display order: {key (the tab), body}.
    Q_PROPERTY(zorvan::KeyedListModel *bodies READ bodyModel CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedLibraryKey READ selectedLibraryKeyText NOTIFY selectionChanged)
    Q_PROPERTY(bool isOfflineMode READ isOfflineMode NOTIFY connectionChanged)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY connectionChanged)
    // The device has a network connection, as the offline mode last said
    // (offline without one, the rail says why).
    Q_PROPERTY(bool hasNetworkConnection READ hasNetworkConnection NOTIFY connectionChanged)
    Q_PROPERTY(bool isSidebarFocused READ isSidebarFocused NOTIFY navigationLayoutChanged)
    Q_PROPERTY(bool isRailExpanded READ isRailExpanded WRITE setRailExpanded NOTIFY navigationLayoutChanged)
    Q_PROPERTY(bool sidebarPinned READ sidebarPinned NOTIFY navigationLayoutChanged)
    Q_PROPERTY(double layoutWidth READ layoutWidth WRITE setLayoutWidth NOTIFY navigationLayoutChanged)
    Q_PROPERTY(double targetNavigationWidth READ targetNavigationWidth NOTIFY navigationLayoutChanged)
    Q_PROPERTY(double restingNavigationWidth READ restingNavigationWidth NOTIFY navigationLayoutChanged)
    Q_PROPERTY(double contentLeft READ contentLeft NOTIFY navigationLayoutChanged)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY navigationLayoutChanged)
    // The servers whose sign-in expired, for the banner above the tabs.
    Q_PROPERTY(zorvan::MultiServerProvider *serverProvider READ serverProvider CONSTANT)

public:
    // Back within this long after the exit hint leaves the application.
    static constexpr qint64 exitHintWindowMs = 3000;
    // The window close waits this long for the graceful exit.
    static constexpr qint64 gracefulCloseLimitMs = 5000;
    // The services are primed at the latest this long after the first frame.
    static constexpr qint64 bindingSettleLimitMs = 15000;
    static constexpr qint64 tvKeyboardWarmUpDelayMs = 3000;

    MainScreenState(MainScreenEnvironment &environment, TabBodyFactory bodies, MainScreenOptions options,
                    CompanionRemoteReceiver *companionRemote = nullptr, QObject *parent = nullptr);
    ~MainScreenState() override;

    // The tab set.
    NavigationTabId selectedTab() const { return m_selectedTab; }
    QList<NavigationTabId> visibleTabs() const { return getVisibleTabs(m_isOfflineMode); }
    // The bodies in display order (one per visible tab).
    QList<NavigationTabId> screens() const { return m_screens; }
    TabBodyState *bodyOf(NavigationTabId tab) const;
    KeyedListModel *bodyModel() const { return m_bodyModel; }
    int currentIndex() const;
    bool hasLiveTv() const { return m_hasLiveTv; }
    bool showExploreTab() const { return m_showExploreTab; }
    std::optional<NavigationTabId> pendingStartupTab() const { return m_pendingStartupTab; }
    std::optional<NavigationTabId> lastOnlineTab() const { return m_lastOnlineTab; }
    bool autoSwitchedToDownloads() const { return m_autoSwitchedToDownloads; }
    std::optional<QString> selectedLibraryKey() const { return m_selectedLibraryKey; }
    bool isOfflineMode() const { return m_isOfflineMode; }
    MultiServerProvider *serverProvider() const;
    bool startedOffline() const { return m_startedOffline; }
    bool isReconnecting() const { return m_isReconnecting; }
    bool hasNetworkConnection() const { return m_hasNetwork; }
    bool isSidebarFocused() const { return m_isSidebarFocused; }
    bool isRailExpanded() const { return m_isRailExpanded; }
    bool isOverlaySheetOpen() const { return m_isOverlaySheetOpen; }
    bool isShowingProfileSelection() const { return m_isShowingProfileSelection; }
    bool onlineServicesPrimed() const { return m_onlineServicesPrimed; }
    bool queuedDownloadsResumed() const { return m_queuedDownloads.resumed(); }
    bool companionRemoteWired() const { return m_companionRemoteWired; }

    // The layout beside the side navigation rail.
    bool sidebarPinned() const;
    double layoutWidth() const { return m_layoutWidth; }
    void setLayoutWidth(double width);
    double targetNavigationWidth() const;
    double restingNavigationWidth() const;
    ContentLayout contentLayout() const;
    double contentLeft() const { return contentLayout().left; }
    double contentWidth() const { return contentLayout().width; }

    // The single entry for changing tabs; a tab that is not visible changes nothing.
    void selectTab(NavigationTabId tab, bool focusSearchInput = true);
    Q_INVOKABLE void selectTabByName(const QString &tab);
    // The rail chose a tab: re-choosing the shown tab restores the content's focus.
    Q_INVOKABLE void onDestinationSelected(const QString &tab);
    void onDestinationSelected(NavigationTabId tab);
    // The side navigation rail of the view: its choices reach this state and
    // this state's focus and library requests reach it.
    Q_INVOKABLE void attachRail(zorvan::SideNavigationRailState *rail);
    Q_INVOKABLE void onLibrarySelectedInRail(const QString &libraryGlobalKey);
    // Settings from another screen: selects it and focuses the content afresh.
    Q_INVOKABLE void openSettings();

    // Library selection: the libraries tab, that library loaded and focused.
    Q_INVOKABLE void selectLibrary(const QString &libraryGlobalKey);
    void handleLibrariesScreenSelected(const QString &libraryGlobalKey);
    void onLibraryOrderChanged();

    // Focus hand-off between the rail and the content.
    Q_INVOKABLE void focusSidebar();
    Q_INVOKABLE void focusContent(bool restorePreviousFocus = true);
    // The content scope's focus changed (pointer, traversal or a body moved
    // it); `holdsItself`: the scope itself holds it, no element inside.
    Q_INVOKABLE void onContentFocusChanged(bool contentHasFocus, bool holdsItself = false);
    // The view's content scope. Until the first frame's work hands the focus
    // to the current tab, the scope holds it itself, so the route's first
    // focus does not fall on the rail (whose entries are the only targets
    // before the tab's content has loaded).
    Q_INVOKABLE void attachContent(QQuickItem *content);
    // The view's scope, through which the tab bodies reach the rail, select a
    // library and open settings.
    Q_INVOKABLE void attachFocusScope(zorvan::MainScreenFocusScope *scope);
    // The view reports what the rail remembers and whether an element of the
    // content holds the focus.
    Q_INVOKABLE void setRailLastFocusedKey(const QString &key) { m_railLastFocusedKey = key; }
    Q_INVOKABLE void setContentHasFocusedChild(bool has) { m_contentHasFocusedChild = has; }
    void setRailExpanded(bool expanded);
    Q_INVOKABLE void onOverlaySheetOpenChanged(bool open);

    // Keys reaching the main screen in the side layout: root Escape, F11,
    // Ctrl+F, then the Back policy, stopping at the first handled answer.
    KeyResult handleKey(const AppKeyEvent &event);
    // A pointer chose a tab or a library: the tab shows no focus until a key
    // comes, and the focus stays on what was shown before (a body now hidden)
    // or in the collapsed rail. The first arrow, Tab or select then gives the
    // focus to the shown tab, as choosing it by keys would have (a select
    // does nothing else). Back with no node
    // focused at all (its item went) follows the Back policy as from the content.
    bool focusLeftBehind() const;
    bool bringBackLeftBehindFocus(const AppKeyEvent &event);
    // Installs handleKey on the focus node of `item` (the view's root).
    Q_INVOKABLE void attachKeyHandler(QQuickItem *item);
    // Back where nothing else took it: the first tab, then the exit hint, then exit.
    void handleMainBack();

    // Route events of the main screen's route.
    void didPush();
    void didPushNext();
    void didPopNext();

    // The main window's close button: a graceful exit within 5 s, then exit 0.
    QCoro::Task<void> exitOnWindowClose();

    // Offline mode and reconnect.
    void handleOfflineStatusChanged();
    Q_INVOKABLE void triggerReconnect();

    // The companion remote's search: trims the query, selects search and
    // submits it after the next frame (an empty query only focuses the field).
    void searchFromRemote(const std::optional<QString> &query);

    // The callbacks the watch-together provider is given.
    QCoro::Task<bool> navigateToWatchTogetherMedia(const QString &ratingKey, const QString &serverId);
    void onWatchTogetherHostExitedPlayer();

Q_SIGNALS:
    // Each build tells the sections whose values changed: the selected tab,
    // the tabs shown and their bodies, the connection, the rail and content layout.
    void selectionChanged();
    void tabsChanged();
    void connectionChanged();
    void navigationLayoutChanged();
    // Asks of the view.
    void sidebarFocusRequested();
    // `restore`: put focus back on the content's last focused element.
    void contentFocusRequested(bool restore);
    // Empty `targetKey`: the rail's active item.
    void railFocusActiveItemRequested(const QString &targetKey);
    void railFocusHomeItemRequested();
    void railReloadLibrariesRequested();

protected:
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override { m_sections.notify(); }

private:
    TabAvailability availability(bool offline) const;
    QList<NavigationTabId> getVisibleTabs(bool offline) const;
    std::optional<NavigationTabId> preferredTab() const;
    NavigationTabId defaultTabForMode(bool offline) const;
    NavigationTabId normalizeTabForMode(NavigationTabId tab, bool offline) const;
    bool showExploreTabSetting() const;
    bool computeShowExplore() const;
    void buildScreens(bool offline);
    void handleTabAvailabilityChanged();
    void handleLiveTvChanged();
    void handleCatalogSourcesChanged();
    void onDiscoverBecameVisible();
    bool isFirstTabSelected() const;
    template <typename T>
    void onScreen(NavigationTabId tab, const std::function<void(T &)> &action) const;
    void afterFrame(std::function<void()> callback);

    KeyResult handleDesktopRootEscape(const AppKeyEvent &event);
    KeyResult handleFullscreenShortcut(const AppKeyEvent &event);
    KeyResult handleSearchShortcut(const AppKeyEvent &event);
    KeyResult handleBackKey(const AppKeyEvent &event);
    KeyResult handleMainBackKeyAction(const AppKeyEvent &event);

    // Start-up work and profile changes.
    QCoro::Task<void> runFirstFrameWork();
    void runStartupOnFirstOnlineServer();
    void primeServicesOnBindingSettle(bool fromTimeout);
    QCoro::Task<void> primeOnlineServices();
    void primeContentTabs();
    void fullRefreshContentTabs();
    QCoro::Task<void> promptForInitialProfileSelection();
    QCoro::Task<void> pushProfileSelection();
    void onActiveProfileChanged();
    QCoro::Task<void> invalidateAllScreens();
    QCoro::Task<void> returnOnline();
    QCoro::Task<void> reconnect();
    QCoro::Task<void> autoStartCompanionRemoteServer();
    void setupCompanionRemote();

    QString selectedTabName() const;
    int selectedTabId() const { return int(m_selectedTab); }
    QStringList visibleTabNames() const;
    QVariantList bodyRows() const;
    QString selectedLibraryKeyText() const { return m_selectedLibraryKey.value_or(QString()); }
    QVariantList selectionSection() const
    {
        return {selectedTabName(), selectedTabId(), currentIndex(), selectedLibraryKeyText()};
    }
    QVariantList tabsSection() const { return {hasLiveTv(), showExploreTab(), visibleTabNames(), bodyRows()}; }
    QVariantList connectionSection() const { return {isOfflineMode(), isReconnecting(), m_hasNetwork}; }
    QVariantList navigationLayoutSection() const
    {
        return {isSidebarFocused(),      isRailExpanded(),         sidebarPinned(), layoutWidth(),
                targetNavigationWidth(), restingNavigationWidth(), contentLeft(),   contentWidth()};
    }

    MainScreenEnvironment &m_env;
    TabBodyFactory m_bodyFactory;
    const MainScreenOptions m_options;
    QPointer<CompanionRemoteReceiver> m_companionRemote;

    NavigationTabId m_selectedTab = NavigationTabId::discover;
    std::optional<QString> m_selectedLibraryKey;
    bool m_isOfflineMode = false;
    std::optional<NavigationTabId> m_lastOnlineTab;
    std::optional<NavigationTabId> m_pendingStartupTab;
    bool m_autoSwitchedToDownloads = false;
    bool m_hasLiveTv = false;
    bool m_showExploreTab = false;
    bool m_isReconnecting = false;
    bool m_hasNetwork = true; // as the offline mode provider last said
    bool m_startedOffline = false;
    bool m_isShowingProfileSelection = false;
    QList<NavigationTabId> m_screens;
    std::map<NavigationTabId, std::unique_ptr<TabBodyState>> m_bodies;
    LeavingTabBodies m_leavingBodies;
    KeyedListModel *m_bodyModel = nullptr;
    bool m_isSidebarFocused = false;
    bool m_isRailExpanded = false;
    bool m_isOverlaySheetOpen = false;
    QString m_railLastFocusedKey;
    QPointer<SideNavigationRailState> m_rail;
    QList<QMetaObject::Connection> m_railConnections;
    // The window's focus road and the id of the key handler that brings a
    // focus the pointer left behind back to the content (focusLeftBehind).
    QPointer<FocusManager> m_focusManager;
    int m_leftBehindHandler = -1;
    bool m_contentHasFocusedChild = false;
    double m_layoutWidth = 0;

    std::optional<QString> m_lastProfileId;
    bool m_wasBinding = false;
    bool m_hadProfiles = false;
    bool m_listeningToProfile = false;
    QueuedDownloadResume m_queuedDownloads{m_env, [this] { return isMounted(); }};
    bool m_startupArmed = false;
    bool m_onlineServicesPrimed = false;
    ClockTimer m_bindingSettleTimer;
    ClockTimer m_tvKeyboardWarmUp;
    std::optional<qint64> m_lastBackPressAtMs;
    bool m_companionRemoteWired = false;
    bool m_suppressBackUntilKeyUp = false;
    QList<QMetaObject::Connection> m_connections;
    // Not remembered at construction: the first build tells every section.
    NotifySections<MainScreenState> m_sections{
            *this,
            {{&MainScreenState::selectionSection, &MainScreenState::selectionChanged},
             {&MainScreenState::tabsSection, &MainScreenState::tabsChanged},
             {&MainScreenState::connectionSection, &MainScreenState::connectionChanged},
             {&MainScreenState::navigationLayoutSection, &MainScreenState::navigationLayoutChanged}}};
};

} // namespace zorvan
