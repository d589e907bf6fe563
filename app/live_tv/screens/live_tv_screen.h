#pragma once

#include "app/live_tv/screens/live_tv_favorites.h"
#include "app/live_tv/screens/live_tv_screen_environment.h"
#include "app/live_tv/screens/tabs/guide_tab_state.h"
#include "app/live_tv/screens/tabs/recordings_tab.h"
#include "app/live_tv/screens/whats_on_tab.h"
#include "app/mixins/screen_state.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/enum_traits.h"
#include "app/widgets/bars/tab_navigation_mixin.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FocusNode;
class Route;

// Channels in number order (5.1 between 5 and 6); a channel without a number
// that reads goes last. Stable for equal numbers.
void sortLiveTvChannelsByNumber(QList<LiveTvChannel> &channels);
// What a DVR entry's mappings enable: the channel keys of the enabled
// mappings of the entry's own DVR (all its DVRs when none has its key); none
// when those DVRs have no mapping at all (every channel counts).
std::optional<QSet<QString>> enabledChannelKeys(const LiveTvServerInfo &info);

// The screen of server live TV: the channels of every live TV server, up to
// three tabs as chips (Guide, What's On, and Recordings when a server has a
// DVR), the app bar's favourites filter, guide reload and rule
// re-evaluation, and the focus paths between chips, actions, tabs and the
// side rail. One channel load runs at a time; later requests join it. It owns
// What's On's state and the Recordings tab's, made when that tab is first
// drawn; the guide's state is the guide's view, which registers here. A tab
// once drawn stays while it is visible. LiveTvScreen.qml draws it. UI thread
// only.
class LiveTvScreenState : public QObject, public MountedSetStateMixin<ScreenState>, public TabNavigationMixin
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool usesSideNavigation READ usesSideNavigation CONSTANT)
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY tabsChanged)
    // The visible tabs as LiveTvTab values, in order.
    Q_PROPERTY(QList<int> visibleTabs READ visibleTabValues NOTIFY tabsChanged)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY tabChanged)
    Q_PROPERTY(zorvan::LiveTvScreenState::TabKind currentTabKind READ currentTabKind NOTIFY tabChanged)
    Q_PROPERTY(zorvan::LiveTvScreenState::ViewState viewState READ viewState NOTIFY viewStateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY viewStateChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelsChanged)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY appBarChanged)
    Q_PROPERTY(bool showsFavoritesEmptyState READ showsFavoritesEmptyState NOTIFY appBarChanged)
    // The app bar's actions, left to right: favourites toggle, reorder,
    // re-evaluate rules, then always the refresh.
    Q_PROPERTY(bool showsFavoritesToggle READ showsFavoritesToggle NOTIFY appBarChanged)
    Q_PROPERTY(bool showsReorderFavorites READ showsReorderFavorites NOTIFY appBarChanged)
    Q_PROPERTY(bool showsRulesAction READ showsRulesAction NOTIFY appBarChanged)
    Q_PROPERTY(QString refreshTooltip READ refreshTooltip NOTIFY appBarChanged)
    Q_PROPERTY(bool tabBarFocused READ tabBarFocused NOTIFY tabBarFocusedChanged)
    Q_PROPERTY(zorvan::WhatsOnTabState *whatsOn READ whatsOn CONSTANT)

public:
    enum class ViewState { loading, error, noChannels, content };
    Q_ENUM(ViewState)
    // LiveTvTab for QML.
    enum class TabKind { guide, whatsOn, recordings };
    Q_ENUM(TabKind)

    explicit LiveTvScreenState(LiveTvScreenEnvironment &environment, QObject *parent = nullptr);
    ~LiveTvScreenState() override;

    QString title() const;
    bool usesSideNavigation() const { return m_environment.usesSideNavigation(); }
    QStringList tabLabels() const;
    const QList<LiveTvTab> &visibleTabs() const { return m_visibleTabs; }
    QList<int> visibleTabValues() const;
    int currentTab() const { return currentTabIndex(); }
    LiveTvTab currentLiveTvTab() const;
    TabKind currentTabKind() const { return TabKind(int(currentLiveTvTab())); }
    ViewState viewState() const;
    QString errorText() const { return m_error.value_or(QString()); }
    bool isLoading() const { return m_loading; }
    const QList<LiveTvChannel> &channels() const { return m_channels; }
    int channelCount() const { return int(m_channels.size()); }
    // The Guide's channels: the favourites alone while favourites-only is on
    // and the favourites are known, else every channel.
    QList<LiveTvChannel> guideChannels() const;
    bool favoritesOnly() const { return m_favorites->favoritesOnly(); }
    LiveTvFavorites *favorites() const { return m_favorites; }
    bool showsFavoritesEmptyState() const;
    bool showsFavoritesToggle() const { return currentLiveTvTab() != LiveTvTab::recordings; }
    bool showsReorderFavorites() const;
    bool showsRulesAction() const { return currentLiveTvTab() == LiveTvTab::recordings; }
    QString refreshTooltip() const;
    bool tabBarFocused() const { return isTabBarFocused; }
    WhatsOnTabState *whatsOn() const { return m_whatsOn; }
    const QHash<QString, LiveTvServerScope> &serverScopes() const { return m_favorites->serverScopes(); }
    // Channel scope key to the key of the server scope it was loaded through.
    const QHash<QString, QString> &channelScopes() const { return m_channelScopes; }

    // The channel load; a load in flight is joined, not repeated.
    SharedFuture<void> loadChannels();
    // The app bar's refresh: the Recordings tab reloads there; elsewhere the
    // DVRs reload their guides, then the channels load again.
    QCoro::Task<void> refresh();
    // Asks every DVR to re-evaluate its recording rules; the Recordings tab
    // then reloads.
    QCoro::Task<void> reevaluateRules();
    // Runs `call` for the DVR of every live TV entry at once; shows `message`
    // once all ended. False, and nothing shown, when no entry has a DVR.
    QCoro::Task<bool> broadcastToDvrs(QString logLabel, QString message,
                                      std::function<QCoro::Task<void>(LiveTvDvrSupport &, LiveTvServerInfo)> call);

    // The main screen showed or hid the live TV tab.
    void onTabShown();
    void onTabHidden();
    // The route the screen's view lies in: the tabs refresh only while no page covers it.
    void followRoute(Route *route);

    // The guide's view registers its state; the screen gives it its inputs.
    Q_INVOKABLE void attachGuideTab(zorvan::GuideTabState *guide);
    // The Recordings tab's state, made at the first call while Recordings is a
    // visible tab; null otherwise.
    Q_INVOKABLE zorvan::RecordingsTabState *ensureRecordingsTab();
    GuideTabState *guideTab() const { return m_guide.data(); }
    RecordingsTabState *recordingsTab() const { return m_recordings.data(); }

    // The main screen moves the focus into the tab.
    Q_INVOKABLE void focusActiveTabIfReady();
    // The current tab's content takes the focus.
    Q_INVOKABLE void focusCurrentTab();
    Q_INVOKABLE void focusTabBar();
    Q_INVOKABLE void attachTabChip(int index, QQuickItem *chip);
    // A chip's key or click.
    Q_INVOKABLE void chipAction(int index, zorvan::TabChipKeys::Key key);
    // The app bar's actions: the favourites filter (toggleFavoritesFilter),
    // the reorder sheet (shown while there are favourites to order), the
    // recording rules' re-evaluation and the refresh.
    Q_INVOKABLE void reorderFavorites();
    Q_INVOKABLE void reevaluateRecordingRules();
    Q_INVOKABLE void refreshFromAppBar();
    // The app bar's keys: Left to the last chip, Down into the tab, Back as on the tab bar.
    Q_INVOKABLE void appBarLeft();
    Q_INVOKABLE void appBarDown();
    Q_INVOKABLE void appBarBack();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggleFavoritesFilter();
    // The Guide's favourite test and toggle of a channel.
    bool isFavorite(const LiveTvChannel &channel) const { return m_favorites->isFavoriteChannel(channel); }
    void toggleFavorite(const LiveTvChannel &channel);
    // The favourites empty state's button; `hadFocus` moves the focus into
    // the Guide after the switch.
    Q_INVOKABLE void showAllChannels(bool hadFocus);
    Q_INVOKABLE void attachEmptyStateButton(QQuickItem *button);
    // The view that draws the screen: frames and sheets go through it.
    Q_INVOKABLE void attachView(QQuickItem *view) { m_view = view; }
    Q_INVOKABLE void selectTab(int index) { chipAction(index, TabChipKey::select); }
    Q_INVOKABLE void goBackToSidebar() { onTabBarBack(); }

Q_SIGNALS:
    void tabsChanged();
    void tabChanged();
    void viewStateChanged();
    void channelsChanged();
    void appBarChanged();
    void tabBarFocusedChanged();
    // The view focuses the app bar's first action.
    void appBarFocusRequested();

protected:
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override;
    QList<FocusNode *> tabChipFocusNodes() const override;
    void onTabChanged() override;
    void onTabBarBack() override;

private:
    QCoro::Task<void> loadChannelsOnce();
    void setVisibleTabs(QList<LiveTvTab> tabs);
    void followRefreshLifecycle();
    void afterFrame(std::function<void()> fn);
    QCoro::Task<void> reloadRecordings();
    GuideTabInputs guideInputs();
    // The guide gets its inputs again when its channels or the favourites changed.
    void syncGuideInputs(bool favoritesChanged);
    // Every built tab's refresh, What's On's first.
    QList<LiveTvRefreshMixin *> builtRefreshes() const;

    LiveTvScreenEnvironment &m_environment;
    TabChipNodes m_chipNodes{3};
    QList<LiveTvTab> m_visibleTabs{LiveTvTab::guide, LiveTvTab::whatsOn};
    QList<LiveTvChannel> m_channels;
    bool m_loading = true;
    std::optional<QString> m_error;
    QHash<QString, QString> m_channelScopes;
    std::unique_ptr<LiveTvFavoritesHost> m_favoritesHost;
    LiveTvFavorites *m_favorites = nullptr;
    std::optional<SharedFuture<void>> m_channelsLoad;
    WhatsOnTabState *m_whatsOn = nullptr;
    QPointer<GuideTabState> m_guide;
    QList<LiveTvChannel> m_guideChannels;
    std::unique_ptr<RecordingsTabEnvironment> m_recordingsEnvironment;
    QPointer<RecordingsTabState> m_recordings;
    QPointer<Route> m_route;
    bool m_tabShown = true;
    QPointer<QQuickItem> m_emptyStateButton;
    QPointer<QQuickItem> m_view;
    bool m_lastTabBarFocused = false;
};

} // namespace zorvan
