/*
 * Loads the channels of every live TV entry, keeps the enabled ones in number order, and connects
 * the tabs, chips and app bar around them. Mounting starts the first load; a finished load
 * publishes the channels, then the favourites' scopes, then the visible tabs, and a rebuild passes
 * the filtered channels to the guide. Tab changes run through onTabChanged, which leaves only the
 * current tab's refresh active. Shown state and route are remembered here so that a tab built
 * later can catch up. Work that resumes after a wait checks that the screen is still mounted
 * before it changes the screen.
 */
#include "app/live_tv/screens/live_tv_screen.h"

#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/live_tv/screens/for_each_live_tv_server.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/media/error_message_utils.h"
#include "app/media/media_server_client.h"
#include "app/navigation/navigator.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// Fixed names that are not translated; the names the user reads come from tabLabels.
QString chipLabel(LiveTvTab tab)
{
    switch (tab) {
    case LiveTvTab::guide:
        return QStringLiteral("tab_chip_guide");
    case LiveTvTab::whatsOn:
        return QStringLiteral("tab_chip_whats_on");
    case LiveTvTab::recordings:
        return QStringLiteral("tab_chip_recordings");
    }
    return {};
}

// Folds missing, empty and whitespace-only text into one "none", so callers can try one candidate
// after another. " News " gives "News".
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The lineup's title as the entry's own DVR names it, else the entry's lineup.
std::optional<QString> sourceTitle(const LiveTvServerInfo &info)
{
    for (const LiveTvDvr &dvr : info.dvrs) {
        if (dvr.key != info.dvrKey)
            continue;
        if (auto title = nonBlank(dvr.lineupTitle))
            return title;
        if (auto url = nonBlank(dvr.lineupURL))
            return url;
        // The first DVR with the entry's key settles the answer: if its three fields are all blank
        // the result is none, and info.lineup is not tried. That fallback is for entries whose key
        // matches no DVR.
        return nonBlank(dvr.lineup);
    }
    return nonBlank(info.lineup);
}

// What the Recordings tab reaches, over the screen's environment.
class ScreenRecordingsEnvironment final : public RecordingsTabEnvironment
{
public:
    // Holds a reference only, so the environment has to outlive this adapter.
    explicit ScreenRecordingsEnvironment(LiveTvScreenEnvironment &environment) : m_environment(environment) {}

    QList<LiveTvServerInfo> liveTvServers() const override { return m_environment.liveTvServers(); }
    std::shared_ptr<MediaServerClient> clientForServer(const ServerId &serverId) const override
    {
        return m_environment.clientForServer(serverId);
    }
    RecordingActionsHost &recordingActions() override { return m_environment.recordingActions(); }
    void addPostFrameCallback(std::function<void()> callback) override
    {
        m_environment.addPostFrameCallback(std::move(callback));
    }

private:
    LiveTvScreenEnvironment &m_environment;
};

double sortNumber(const LiveTvChannel &channel)
{
    // Sorts after ordinary channel numbers, so a channel without a readable number lands at the
    // end of the list.
    constexpr double unnumbered = 999999;
    if (!channel.number)
        return unnumbered;
    bool ok = false;
    const double value = channel.number->trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : unnumbered;
}

// The favourites reach the servers, texts and snack bars through the screen's environment.
class ScreenFavoritesHost final : public LiveTvFavoritesHost
{
public:
    explicit ScreenFavoritesHost(LiveTvScreenEnvironment &environment) : m_environment(environment) {}
    QList<LiveTvServerInfo> liveTvServers() const override { return m_environment.liveTvServers(); }
    std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const override
    {
        const std::optional<ServerId> id = ServerId::tryParse(serverId);
        // An id that does not parse gives a null client, so callers have to test the result.
        return id ? m_environment.clientForServer(*id) : nullptr;
    }
    const i18n::Translations &texts() const override { return m_environment.texts(); }
    void showErrorSnackBar(const QString &text) override { m_environment.showErrorSnackBar(text); }

private:
    LiveTvScreenEnvironment &m_environment;
};

} // namespace

void sortLiveTvChannelsByNumber(QList<LiveTvChannel> &channels)
{
    // Numbers compare as decimals, so "10", "5.1", none, "5" becomes "5", "5.1", "10", none. Equal
    // numbers keep the order in which they were appended.
    std::stable_sort(channels.begin(), channels.end(),
                     [](const LiveTvChannel &a, const LiveTvChannel &b) { return sortNumber(a) < sortNumber(b); });
}

// None and an empty set mean opposite things here: none lets every channel through, while an empty
// set, from mappings that are all disabled, lets none through.
std::optional<QSet<QString>> enabledChannelKeys(const LiveTvServerInfo &info)
{
    // Points into info.dvrs, which stays unchanged during the call, so the mappings are not
    // copied.
    QList<const LiveTvDvr *> dvrs;
    for (const LiveTvDvr &dvr : info.dvrs) {
        if (dvr.key == info.dvrKey)
            dvrs.append(&dvr);
    }
    if (dvrs.isEmpty()) {
        for (const LiveTvDvr &dvr : info.dvrs)
            dvrs.append(&dvr);
    }
    bool anyMapping = false;
    QSet<QString> enabled;
    for (const LiveTvDvr *dvr : std::as_const(dvrs)) {
        for (const ChannelMapping &mapping : dvr->channelMappings) {
            // Set for disabled mappings too. One DVR with a single disabled mapping therefore
            // gives an empty set, not none.
            anyMapping = true;
            if (mapping.enabled && mapping.channelKey && !mapping.channelKey->isEmpty())
                enabled.insert(*mapping.channelKey);
        }
    }
    if (!anyMapping)
        return std::nullopt;
    return enabled;
}

LiveTvScreenState::LiveTvScreenState(LiveTvScreenEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_favoritesHost(std::make_unique<ScreenFavoritesHost>(environment)),
      m_favorites(new LiveTvFavorites(*m_favoritesHost, environment.defaultFavoritesOnly(), this)),
      m_recordingsEnvironment(std::make_unique<ScreenRecordingsEnvironment>(environment))
{
    m_chipNodes.resize(int(m_visibleTabs.size()));
    // The callback is empty because the favourites hold the changed data themselves; only the
    // rebuild is wanted.
    const auto rebuild = [this] { setStateIfMounted({}); };
    connect(m_favorites, &LiveTvFavorites::favoritesChanged, this, rebuild);
    connect(m_favorites, &LiveTvFavorites::favoritesOnlyChanged, this, rebuild);
    // The guide's channel cells show the favourite mark.
    connect(m_favorites, &LiveTvFavorites::favoritesChanged, this, [this] { syncGuideInputs(true); });
    // The channels are passed as a getter, so What's On reads the current list at each call and
    // needs no new wiring after a reload.
    m_whatsOn = new WhatsOnTabState(m_environment,
                                    WhatsOnTab{.channels = [this] { return m_channels; },
                                               .onNavigateUp = [this] { focusTabBar(); },
                                               .onBack = [this] { onTabBarBack(); }},
                                    this);
}

LiveTvScreenState::~LiveTvScreenState()
{
    // Done while the object is still a LiveTvScreenState: a virtual call from a base class
    // destructor would no longer reach this class's dispose.
    unmount();
    // It works over the environment adapter, which goes with the members.
    delete m_recordings.data();
}

void LiveTvScreenState::initState()
{
    MountedSetStateMixin<ScreenState>::initState();
    // The check given to the tab navigation may be called after the screen is gone; the QPointer
    // then reads null and the answer is false.
    QPointer<LiveTvScreenState> self(this);
    initTabNavigation(m_environment.gamepad(), [self] { return self && self->isMounted(); });
    m_whatsOn->mount();
    // Refresh gates start open, so the tabs that are not current have to be paused here.
    followRefreshLifecycle();
    // Comes after the base initState, since loadChannelsOnce returns at once when the screen is
    // not mounted.
    loadChannels();
}

void LiveTvScreenState::dispose()
{
    m_whatsOn->unmount();
    // The guide's view may outlive the screen: it keeps nothing of it.
    if (m_guide) {
        m_guide->pauseRefresh();
        // The inputs hold lambdas that capture this screen. Replacing them with empty ones keeps a
        // surviving guide from calling into a destroyed object.
        m_guide->setInputs(GuideTabInputs{});
        m_guide.clear();
    }
    m_chipNodes = TabChipNodes(int(m_visibleTabs.size()));
    disposeTabNavigation();
    MountedSetStateMixin<ScreenState>::dispose();
}

void LiveTvScreenState::markNeedsBuild()
{
    // isTabBarFocused is a plain flag with no signal of its own. Comparing it with the last
    // reported value at each rebuild sends the notification only on a real change.
    if (m_lastTabBarFocused != isTabBarFocused) {
        m_lastTabBarFocused = isTabBarFocused;
        Q_EMIT tabBarFocusedChanged();
    }
    // The app bar's properties are computed from the current tab and the favourites, so each
    // rebuild asks the view to read them again.
    Q_EMIT appBarChanged();
    // With false the guide gets new inputs only if its filtered channel list differs, which keeps
    // ordinary rebuilds cheap for it.
    syncGuideInputs(false);
}

void LiveTvScreenState::afterFrame(std::function<void()> fn)
{
    // The frame may come after the screen was unmounted, hence the wrapper around the callback.
    m_environment.addPostFrameCallback(whileMounted(std::move(fn)));
}

// Texts and what the app bar shows

QString LiveTvScreenState::title() const
{
    return m_environment.texts().liveTv()->title();
}

QStringList LiveTvScreenState::tabLabels() const
{
    const auto *texts = m_environment.texts().liveTv();
    QStringList labels;
    // Follows the order of m_visibleTabs, so a label's index is also the index of its chip and
    // tab.
    for (LiveTvTab tab : m_visibleTabs) {
        switch (tab) {
        case LiveTvTab::guide:
            labels << texts->guide();
            break;
        case LiveTvTab::whatsOn:
            labels << texts->whatsOn();
            break;
        case LiveTvTab::recordings:
            labels << texts->recordings();
            break;
        }
    }
    return labels;
}

QList<int> LiveTvScreenState::visibleTabValues() const
{
    // The view reads these numbers as TabKind, so TabKind and LiveTvTab must keep the same
    // enumerators in the same order.
    QList<int> values;
    for (LiveTvTab tab : m_visibleTabs)
        values << int(tab);
    return values;
}

LiveTvTab LiveTvScreenState::currentLiveTvTab() const
{
    // An index outside the visible tabs falls back to the guide, so callers always get a tab.
    return m_visibleTabs.value(currentTabIndex(), LiveTvTab::guide);
}

LiveTvScreenState::ViewState LiveTvScreenState::viewState() const
{
    // Loading hides an earlier error, and an error hides whatever channels are still held from a
    // former load.
    if (m_loading)
        return ViewState::loading;
    if (m_error)
        return ViewState::error;
    // An empty channel list alone is not enough: with a Recordings tab the screen still has
    // something to show, so it counts as content.
    if (m_channels.isEmpty() && !m_visibleTabs.contains(LiveTvTab::recordings))
        return ViewState::noChannels;
    return ViewState::content;
}

QList<LiveTvChannel> LiveTvScreenState::guideChannels() const
{
    return m_favorites->filterChannels(m_channels);
}

bool LiveTvScreenState::showsFavoritesEmptyState() const
{
    // Tells a filter that leaves nothing from a server that has nothing: 40 channels with no
    // favourite among them give true, no channels at all gives false.
    return !m_channels.isEmpty() && guideChannels().isEmpty();
}

bool LiveTvScreenState::showsReorderFavorites() const
{
    // A single favourite has no order to change, so the action needs at least two.
    return currentLiveTvTab() != LiveTvTab::recordings && favoritesOnly() && m_favorites->count() >= 2;
}

QString LiveTvScreenState::refreshTooltip() const
{
    if (currentLiveTvTab() == LiveTvTab::recordings)
        return m_environment.texts().common()->refresh();
    return m_environment.texts().liveTv()->reloadGuide();
}

// The channel load

SharedFuture<void> LiveTvScreenState::loadChannels()
{
    // A finished load stays stored here but is not joined; the next call replaces it with a new
    // one.
    if (m_channelsLoad && !m_channelsLoad->isReady())
        return *m_channelsLoad;
    SharedFuture<void> load = share(loadChannelsOnce());
    m_channelsLoad = load;
    return load;
}

// Gathers everything in locals and publishes it only after the servers were visited and the screen
// is still mounted. During a reload the previous channels therefore stay in place.
QCoro::Task<void> LiveTvScreenState::loadChannelsOnce()
{
    if (!isMounted())
        co_return;
    // Taken before the first suspension, while the screen is known to be alive.
    const LifeGuard::Token life = screenLife().token();
    // The first load starts with m_loading already true and no error, so nothing visible changes
    // and no signal is sent. A retry after an error changes both.
    const bool wasLoading = m_loading;
    const bool hadError = m_error.has_value();
    m_loading = true;
    m_error.reset();
    if (!wasLoading || hadError)
        Q_EMIT viewStateChanged();
    try {
        const QList<LiveTvServerInfo> servers = m_environment.liveTvServers();
        // Having no live TV entry is shown as an error with its own text; the channels and tabs of
        // an earlier load are left alone.
        if (servers.isEmpty()) {
            m_loading = false;
            m_error = m_environment.texts().liveTv()->noDvr();
            Q_EMIT viewStateChanged();
            co_return;
        }
        QStringList entries;
        for (const LiveTvServerInfo &info : servers)
            entries << info.serverId + u'/' + info.dvrKey + QStringLiteral(" lineup=")
                            + info.lineup.value_or(QString());
        appLogger(lcLiveTv()).debug(QStringLiteral("Live TV DVRs: ") + entries.join(QStringLiteral(", ")));

        // Keyed by server and DVR together, so two DVRs on one server keep separate sets of
        // enabled channels.
        QHash<QString, std::optional<QSet<QString>>> enabledByScope;
        for (const LiveTvServerInfo &info : servers)
            enabledByScope.insert(liveTvServerScopeKey(info.serverId, info.dvrKey), enabledChannelKeys(info));

        QHash<QString, LiveTvServerScope> serverScopes;
        QHash<QString, QString> channelScopes;
        QHash<QString, QString> storeBySource;
        QList<LiveTvChannel> channels;
        QSet<QString> seen;

        LiveTvServerVisit<MediaServerClient> visit;
        // Entries that share a server are separate DVRs with their own lineups; visiting each
        // server once would drop the channels of the others.
        visit.dedupeByServerId = false;
        visit.clientFor = [this](const ServerId &id) { return m_environment.clientForServer(id); };
        // This lambda is a coroutine that captures locals by reference. Both the lambda object and
        // this function's frame must outlive the tasks it returns. The client and the entry are
        // taken by value, so they stay valid across its waits.
        visit.action = [&serverScopes, &storeBySource, &enabledByScope, &seen, &channelScopes, &channels](
                               std::shared_ptr<MediaServerClient> client, LiveTvServerInfo info) -> QCoro::Task<void> {
            LiveTvSupport &live = client->liveTv();
            const QString scopeKey = liveTvServerScopeKey(info.serverId, info.dvrKey);
            const QString source = co_await live.buildFavoriteChannelSource(info.lineup.value_or(QString()));
            const QString storeKey = live.favoriteStoreKey();
            // Stored before the channels are fetched, so an entry whose fetch fails still has its
            // favourites scope.
            serverScopes.insert(scopeKey, LiveTvServerScope{live.favoritePersistenceMode(), source, storeKey});
            storeBySource.insert(source, storeKey);
            const std::optional<QString> title = sourceTitle(info);
            const QList<LiveTvChannel> fetched = co_await live.fetchChannels(info.lineup);
            // Looked up after the last wait in this action, so the reference is not held across a
            // suspension. The loop above filled in every entry's key, so operator[] adds nothing.
            const std::optional<QSet<QString>> &enabled = enabledByScope[scopeKey];
            appLogger(lcLiveTv())
                    .debug(QStringLiteral("Channels from %1: %2 channels (%3 enabled)")
                                   .arg(info.dvrKey)
                                   .arg(fetched.size())
                                   .arg(enabled ? QString::number(enabled->size()) : QStringLiteral("all")));
            for (const LiveTvChannel &channel : fetched) {
                // With no set every channel passes; with an empty set none does.
                if (enabled && !enabled->contains(channel.key))
                    continue;
                LiveTvChannel copy = channel;
                copy.liveDvrKey = info.dvrKey;
                if (title)
                    copy.liveTvSourceTitle = title;
                copy.favoriteSource = source;
                copy.favoriteStoreKey = storeKey;
                // Computed from the filled copy, after its DVR key and source are set, and before
                // the copy is moved into the list.
                const QString key = liveTvChannelScopeKey(copy);
                // The first channel with a given key wins; a later duplicate changes neither the
                // list nor the scope map.
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                channelScopes.insert(key, scopeKey);
                channels.append(std::move(copy));
            }
        };
        visit.onError = [](const std::shared_ptr<MediaServerClient> &, const LiveTvServerInfo &info,
                           std::exception_ptr error) {
            // Only logs and leaves m_error unset, so a failure reported here does not by itself
            // turn the screen into the error view.
            appLogger(lcLiveTv())
                    .error(QStringLiteral("Failed to load channels from server ") + info.serverId,
                           zorvan::errorText(error));
        };
        co_await life.guard(forEachLiveTvServer(servers, std::move(visit)));
        sortLiveTvChannelsByNumber(channels);
        // The screen may have been unmounted during the visit; the gathered locals are then
        // dropped and no signal is sent.
        if (!isMounted())
            co_return;
        appLogger(lcLiveTv()).debug(QStringLiteral("Live TV: loaded %1 channels").arg(channels.size()));
        m_channels = std::move(channels);
        // Copied here because the next statement moves the same map into the favourites.
        m_channelScopes = channelScopes;
        m_favorites->setScopes(std::move(serverScopes), std::move(channelScopes), std::move(storeBySource));
        m_loading = false;
        Q_EMIT channelsChanged();

        // Rebuilt from scratch at each load, so Recordings appears or goes with the servers' DVR
        // support. One server with a DVR is enough.
        QList<LiveTvTab> tabs{LiveTvTab::guide, LiveTvTab::whatsOn};
        for (const LiveTvServerInfo &info : servers) {
            const std::shared_ptr<MediaServerClient> client = m_environment.clientForServer(ServerId(info.serverId));
            if (client && liveTvDvr(*client)) {
                tabs << LiveTvTab::recordings;
                break;
            }
        }
        // Set before viewStateChanged because viewState reads the visible tabs: with no channels
        // but a DVR, the view would otherwise read noChannels.
        setVisibleTabs(std::move(tabs));
        Q_EMIT viewStateChanged();
        setState({});
        // Started after setScopes, so the favourites are loaded with this load's scopes and
        // stores.
        m_favorites->loadFavorites();
        // The focus waits for a frame, since the view has yet to draw the tabs that the new state
        // calls for.
        if (!m_channels.isEmpty() && m_environment.usesSideNavigation())
            afterFrame([this] { focusCurrentTab(); });
    } catch (...) {
        // The text is made inside the handler, where std::current_exception still refers to this
        // failure. A failed reload reaches only the error and loading flags if it failed before
        // publishing.
        const QString message = localizedLoadErrorMessage(m_environment.texts(), std::current_exception(), QString(),
                                                          m_environment.texts().liveTv()->title());
        if (!isMounted())
            co_return;
        m_loading = false;
        m_error = message;
        Q_EMIT viewStateChanged();
    }
}

void LiveTvScreenState::setVisibleTabs(QList<LiveTvTab> tabs)
{
    // A reload that finds the same tabs stops here, which keeps the chips, their focus nodes and
    // the selection.
    if (tabs == m_visibleTabs)
        return;
    // Remembered as a tab, not an index, and read before the list changes, because an index may
    // mean another tab afterwards.
    const LiveTvTab selected = currentLiveTvTab();
    // The old navigation is taken down before the chip nodes are replaced, and a new one is set up
    // over the new nodes.
    disposeTabNavigation();
    m_visibleTabs = std::move(tabs);
    m_chipNodes = TabChipNodes(int(m_visibleTabs.size()));
    QPointer<LiveTvScreenState> self(this);
    initTabNavigation(m_environment.gamepad(), [self] { return self && self->isMounted(); });
    Q_EMIT tabsChanged();
    if (m_recordings && !m_visibleTabs.contains(LiveTvTab::recordings)) {
        // Deleted later, so that code still running on the object can return first; the cleared
        // pointer makes the screen treat it as gone at once.
        m_recordings->deleteLater();
        m_recordings.clear();
    }
    // If What's On was selected the index is 1 and it is selected again. If Recordings was
    // selected and has gone the index is -1, and as for the guide's 0 only the change is
    // announced. The qualified selectTab avoids this class's own, which acts as a chip press.
    const int again = int(m_visibleTabs.indexOf(selected));
    // The chips are made again by the view; the tab is selected once they are.
    if (again > 0)
        TabNavigationMixin::selectTab(again);
    else
        onTabChanged();
}

// App bar actions

QCoro::Task<void> LiveTvScreenState::reloadRecordings()
{
    // A tab that was never drawn has no state, so there is nothing to reload.
    if (!m_recordings)
        co_return;
    SharedFuture<void> load = m_recordings->load();
    co_await awaitShared(load);
}

QCoro::Task<void> LiveTvScreenState::refresh()
{
    if (currentLiveTvTab() == LiveTvTab::recordings) {
        co_await screenLife().guard(reloadRecordings());
        co_return;
    }
    auto reload = [](LiveTvDvrSupport &dvr, LiveTvServerInfo info) { return dvr.reloadGuide(info.dvrKey); };
    // The result is ignored on purpose: the channels load again even when no entry has a DVR or a
    // guide reload failed. The DVRs are asked first and their calls awaited before that load.
    co_await screenLife().guard(broadcastToDvrs(QStringLiteral("Reload guide"),
                                                m_environment.texts().liveTv()->guideReloadRequested(), reload));
    co_await screenLife().guard(awaitShared(loadChannels()));
}

QCoro::Task<void> LiveTvScreenState::reevaluateRules()
{
    auto process = [](LiveTvDvrSupport &dvr, LiveTvServerInfo) { return dvr.processRecordingRules(); };
    const bool reached = co_await screenLife().guard(broadcastToDvrs(
            QStringLiteral("processRecordingRules"), m_environment.texts().liveTv()->rulesProcessRequested(), process));
    // True means at least one DVR was asked, not that it succeeded, so the recordings also reload
    // after a failed call.
    if (reached)
        co_await screenLife().guard(reloadRecordings());
}

// Starts every call before waiting for any of them, so one slow DVR does not delay the start of
// the others. Of three entries, one without a DVR and one whose call fails, two calls run, one
// failure is logged, the message shows once and the result is true.
QCoro::Task<bool>
LiveTvScreenState::broadcastToDvrs(QString logLabel, QString message,
                                   std::function<QCoro::Task<void>(LiveTvDvrSupport &, LiveTvServerInfo)> call)
{
    const LifeGuard::Token life = screenLife().token();
    QList<SharedFuture<void>> calls;
    for (const LiveTvServerInfo &info : m_environment.liveTvServers()) {
        const std::shared_ptr<MediaServerClient> client = m_environment.clientForServer(ServerId(info.serverId));
        LiveTvDvrSupport *dvr = client ? liveTvDvr(*client) : nullptr;
        if (!dvr)
            continue;
        // Everything is a by-value parameter and nothing is captured, because the coroutine
        // outlives this loop pass and its lambda. The holder shares ownership of the client, as
        // the target is a raw pointer obtained from it.
        auto one = [](std::shared_ptr<MediaServerClient> holder, LiveTvDvrSupport *target, LiveTvServerInfo entry,
                      QString label,
                      std::function<QCoro::Task<void>(LiveTvDvrSupport &, LiveTvServerInfo)> run) -> QCoro::Task<void> {
            // Failures end here, so one DVR's error does not stop the wait for the remaining calls
            // below.
            try {
                co_await run(*target, entry);
            } catch (...) {
                appLogger(lcLiveTv())
                        .debug(label + QStringLiteral(" failed for DVR ") + entry.dvrKey + QStringLiteral(": ")
                               + zorvan::errorText(std::current_exception()));
            }
            Q_UNUSED(holder);
        };
        calls.append(share(one(client, dvr, info, logLabel, call)));
    }
    if (calls.isEmpty())
        co_return false;
    // The calls are already running, so waiting for them in turn takes about as long as the
    // slowest one.
    for (SharedFuture<void> &started : calls)
        co_await life.guard(awaitShared(started));
    if (isMounted())
        m_environment.showSnackBar(message);
    co_return true;
}

void LiveTvScreenState::retry()
{
    loadChannels();
}

void LiveTvScreenState::toggleFavoritesFilter()
{
    if (isMounted())
        m_favorites->toggleFavoritesFilter();
}

void LiveTvScreenState::toggleFavorite(const LiveTvChannel &channel)
{
    if (isMounted())
        m_favorites->toggleFavorite(channel);
}

void LiveTvScreenState::showAllChannels(bool hadFocus)
{
    // The filter can only be toggled, so without this test the call would turn it on when every
    // channel is already shown.
    if (favoritesOnly())
        toggleFavoritesFilter();
    // The button belongs to the empty state, which goes away with the switch; a frame later the
    // guide can be there to take the focus.
    if (hadFocus)
        afterFrame([this] { focusCurrentTab(); });
}

void LiveTvScreenState::attachEmptyStateButton(QQuickItem *button)
{
    // focusCurrentTab falls back to this button while no guide is attached; passing null forgets
    // it.
    m_emptyStateButton = button;
    if (button)
        FocusNode::of(button, true)->setDebugLabel(QStringLiteral("guide_empty_state_action"));
}

void LiveTvScreenState::reorderFavorites()
{
    // Checked again here because the call comes from the view and the favourites may have changed
    // since the action was drawn. The sheet also needs a view to open over.
    if (m_view && showsReorderFavorites())
        runDetached(
                showReorderFavoritesSheet(m_view, m_environment.texts(), m_favorites->reorderSheetInputs(m_channels)),
                QStringLiteral("The favourites reorder sheet failed"));
}

void LiveTvScreenState::reevaluateRecordingRules()
{
    runDetached(reevaluateRules(), QStringLiteral("Re-evaluating the recording rules failed"));
}

void LiveTvScreenState::refreshFromAppBar()
{
    runDetached(refresh(), QStringLiteral("Refreshing live TV failed"));
}

void LiveTvScreenState::appBarLeft()
{
    // The last chip is the app bar's left neighbour. Its node may be missing, in which case only
    // the flag below changes.
    if (FocusNode *chip = getTabChipFocusNode(tabCount() - 1))
        chip->requestFocus();
    setStateIfMounted([this] { isTabBarFocused = true; });
}

void LiveTvScreenState::appBarDown()
{
    focusCurrentTab();
}

void LiveTvScreenState::appBarBack()
{
    onTabBarBack();
}

// Tabs and focus

QList<FocusNode *> LiveTvScreenState::tabChipFocusNodes() const
{
    return m_chipNodes.nodes();
}

void LiveTvScreenState::attachTabChip(int index, QQuickItem *chip)
{
    // A chip of an earlier tab list may still report itself; index 2 is ignored once only two tabs
    // are visible.
    if (index < 0 || index >= m_visibleTabs.size())
        return;
    m_chipNodes.attach(index, chip, chipLabel(m_visibleTabs.at(index)));
}

void LiveTvScreenState::chipAction(int index, TabChipKey key)
{
    // Supplies the moves that the shared chip handling cannot make itself: into the current tab's
    // content, and to the app bar, which the view owns and which is therefore asked by signal.
    tabChipAction(
            index, key, [this] { focusCurrentTab(); }, [this] { Q_EMIT appBarFocusRequested(); },
            [this] { focusCurrentTab(); });
    // Rebuilds after the key so that a changed tab bar focus flag gets published.
    setStateIfMounted({});
}

void LiveTvScreenState::onTabChanged()
{
    // Emitted first, so a view that builds the new tab's state during the signal has it in place
    // when followRefreshLifecycle looks for it.
    Q_EMIT tabChanged();
    setStateIfMounted({});
    followRefreshLifecycle();
}

// Only the current tab refreshes itself on its tick; the others pause first.
void LiveTvScreenState::followRefreshLifecycle()
{
    // Runs at every tab change, so a tab that is already paused is paused again and its paused
    // hook has to tolerate repeats.
    const LiveTvTab current = currentLiveTvTab();
    if (current != LiveTvTab::whatsOn)
        m_whatsOn->refresh().pauseRefresh();
    if (m_guide && current != LiveTvTab::guide)
        m_guide->pauseRefresh();
    if (m_recordings && current != LiveTvTab::recordings)
        m_recordings->refresh().pauseRefresh();
    switch (current) {
    case LiveTvTab::guide:
        if (m_guide)
            m_guide->resumeRefresh();
        break;
    case LiveTvTab::whatsOn:
        m_whatsOn->refresh().resumeRefresh();
        break;
    case LiveTvTab::recordings:
        if (m_recordings)
            m_recordings->refresh().resumeRefresh();
        break;
    }
}

QList<LiveTvRefreshMixin *> LiveTvScreenState::builtRefreshes() const
{
    QList<LiveTvRefreshMixin *> built{&m_whatsOn->refresh()};
    // A guide can be attached without having a refresh yet, so both are tested.
    if (m_guide && m_guide->refresh())
        built << m_guide->refresh();
    if (m_recordings)
        built << &m_recordings->refresh();
    return built;
}

void LiveTvScreenState::onTabShown()
{
    // Kept for tabs built while the screen is hidden: attachGuideTab and ensureRecordingsTab read
    // it to close the gate of the new state.
    m_tabShown = true;
    m_whatsOn->refresh().onTabShown();
    if (m_guide)
        m_guide->setSubtreeShown(true);
    if (m_recordings)
        m_recordings->refresh().onTabShown();
}

void LiveTvScreenState::onTabHidden()
{
    m_tabShown = false;
    m_whatsOn->refresh().onTabHidden();
    if (m_guide)
        m_guide->setSubtreeShown(false);
    if (m_recordings)
        m_recordings->refresh().onTabHidden();
}

void LiveTvScreenState::followRoute(Route *route)
{
    // Kept for the same reason as m_tabShown; tabs built later are given this route when they are
    // made or attached.
    m_route = route;
    for (LiveTvRefreshMixin *refresh : builtRefreshes())
        refresh->followRoute(route);
}

// The tabs' states

GuideTabInputs LiveTvScreenState::guideInputs()
{
    // Lets the server lookups capture the environment instead of this screen. The other callbacks
    // do capture the screen, which is why dispose clears the inputs.
    LiveTvScreenEnvironment &environment = m_environment;
    return GuideTabInputs{
            .channels = m_guideChannels,
            .isFavorite = [this](const LiveTvChannel &channel) { return isFavorite(channel); },
            .onToggleFavorite = [this](const LiveTvChannel &channel) { toggleFavorite(channel); },
            .onNavigateUp = [this] { focusTabBar(); },
            .onBack = [this] { onTabBarBack(); },
            .liveTvServers = [&environment] { return environment.liveTvServers(); },
            .clientForServer = [&environment](const QString &serverId) -> std::shared_ptr<MediaServerClient> {
                // A blank id is answered with null before a ServerId is built from it.
                if (serverId.trimmed().isEmpty())
                    return nullptr;
                return environment.clientForServer(ServerId(serverId));
            },
            .actions = &environment.actions(),
            .lifecycle = environment.appLifecycle(),
            .texts = &environment.texts(),
            .tvMode = environment.tvMode(),
            .use24HourClock = environment.use24HourClock(),
    };
}

void LiveTvScreenState::syncGuideInputs(bool favoritesChanged)
{
    if (!m_guide)
        return;
    QList<LiveTvChannel> channels = guideChannels();
    const bool newChannels = channels != m_guideChannels;
    if (newChannels)
        m_guideChannels = std::move(channels);
    // While the filter is off, marking a favourite leaves the channel list equal, so only
    // favoritesChanged gets the new mark to the guide's cells.
    if (newChannels || favoritesChanged)
        m_guide->setInputs(guideInputs());
}

void LiveTvScreenState::attachGuideTab(GuideTabState *guide)
{
    m_guide = guide;
    if (!guide)
        return;
    // Filled before guideInputs, which copies this list into the inputs; syncGuideInputs later
    // compares against it.
    m_guideChannels = guideChannels();
    guide->setInputs(guideInputs());
    // A new state starts out as shown and selected, so only the conditions that do not hold have
    // to be applied to it here and below.
    if (!m_tabShown)
        guide->setSubtreeShown(false);
    if (m_route && guide->refresh())
        guide->refresh()->followRoute(m_route);
    if (currentLiveTvTab() != LiveTvTab::guide)
        guide->pauseRefresh();
}

RecordingsTabState *LiveTvScreenState::ensureRecordingsTab()
{
    // Gives back the existing state if there is one, else null, as m_recordings is then empty.
    if (m_recordings || !isMounted() || !m_visibleTabs.contains(LiveTvTab::recordings))
        return m_recordings;
    auto *made = new RecordingsTabState(
            *m_recordingsEnvironment,
            RecordingsTab{.onNavigateUp = [this] { focusTabBar(); }, .onBack = [this] { onTabBarBack(); }},
            m_environment.use24HourClock(), m_environment.appLifecycle(), appClock(), this);
    // An object returned from an invokable method can pass to the QML engine's garbage collector;
    // this keeps its lifetime with the screen, which deletes it.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    m_recordings = made;
    // Brings the new refresh in line with the screen: hidden tab, covering route and unselected
    // tab each close a gate that starts open.
    if (!m_tabShown)
        made->refresh().onTabHidden();
    if (m_route)
        made->refresh().followRoute(m_route);
    if (currentLiveTvTab() != LiveTvTab::recordings)
        made->refresh().pauseRefresh();
    return made;
}

void LiveTvScreenState::onTabBarBack()
{
    m_environment.focusSidebar();
}

void LiveTvScreenState::focusActiveTabIfReady()
{
    focusCurrentTab();
}

void LiveTvScreenState::focusCurrentTab()
{
    if (!isMounted())
        return;
    // Set before the focus moves, so handlers that react to the move already see the tab bar as
    // left. The setState at the end publishes it.
    isTabBarFocused = false;
    switch (currentLiveTvTab()) {
    case LiveTvTab::recordings:
        if (m_recordings)
            m_recordings->focusContent();
        break;
    case LiveTvTab::whatsOn:
        m_whatsOn->focusFirstHub();
        break;
    case LiveTvTab::guide:
        // While the favourites filter leaves nothing there may be no guide, and the empty state's
        // button is then the only thing in the tab to focus.
        if (m_guide) {
            m_guide->focusContent();
        } else if (showsFavoritesEmptyState() && m_emptyStateButton) {
            if (FocusNode *node = FocusNode::of(m_emptyStateButton))
                node->requestFocus();
        }
        break;
    }
    setState({});
}

void LiveTvScreenState::focusTabBar()
{
    // The qualified name calls the shared implementation; unqualified it would call this method
    // again without end. It runs inside the state change so the new focus flag is published.
    setStateIfMounted([this] { TabNavigationMixin::focusTabBar(); });
}

} // namespace zorvan
