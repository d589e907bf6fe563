#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/utils/async/coalesced_load_coordinator.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class DataAggregationService;
class DeletionNotifier;
class HiddenLibrariesProvider;
class LibrariesProvider;
class MediaServerClient;
class MultiServerProvider;
class SettingsService;
class WatchStateNotifier;
class WatchStateStore;
struct DeletionEvent;
struct ObservedItem;
struct WatchStateEvent;

ZORVAN_ENUM(DiscoverLoadState, initial, loading, loaded, error)
// The home screen switches on the position.
ZORVAN_ENUM(DiscoverRefreshOutcome, refreshed, degraded, failed, cancelled)

// What the home data provider reads of the servers: the visible online ones,
// a client by server id, and a subscription to changes of the visible online
// set (the call it returns unsubscribes).
struct DiscoverServers
{
    using Listener = std::function<void(const QSet<QString> &)>;
    std::function<QStringList()> visibleOnlineServerIds;
    std::function<std::shared_ptr<MediaServerClient>(const QString &serverId)> clientFor;
    std::function<std::function<void()>(Listener)> subscribe;

    // Over the multi-server provider, which must outlive the provider.
    static DiscoverServers of(MultiServerProvider &servers);
};

struct DiscoverProviderDependencies
{
    DiscoverServers servers;
    DataAggregationService *aggregation = nullptr;
    HiddenLibrariesProvider *hiddenLibraries = nullptr; // may be null: nothing hidden
    LibrariesProvider *libraries = nullptr; // may be null: no library order
    std::function<bool()> isBindingInProgress;
    std::optional<QString> profileId;
    WatchStateStore *watchState = nullptr; // may be null: no observations recorded
    WatchStateNotifier *watchEvents = nullptr;
    DeletionNotifier *deletions = nullptr;
    // "use_global_hubs", read at every pass; none reads true.
    std::function<bool()> useGlobalHubs;
    // Orders hubs as the user orders the libraries, in place; answers whether
    // one moved (the hub rows' ordering, which lives with the widgets).
    std::function<bool(QList<MediaHub> &, const QList<MediaLibrary> &)> sortHubsByLibraryOrder;
};

// The home screen's data: the continue-watching row of every online server
// (merged, newest first, at most 20) and the hub rows of every online server,
// each with a load state, plus the outcome of the last full pass. Full and
// delta passes are serialised by one coordinator; watch-state and deletion
// events, hidden libraries and the library order are followed without a
// full reload where they allow. Lists are replaced whole, never changed in
// place, so readers compare them by identity. UI thread only.
class DiscoverProvider : public DisposableChangeNotifier
{
    Q_OBJECT
public:
    using ItemList = std::shared_ptr<const QList<MediaItem>>;
    using HubList = std::shared_ptr<const QList<MediaHub>>;

    static constexpr int kOnDeckLimit = 20;

    explicit DiscoverProvider(DiscoverProviderDependencies deps, QObject *parent = nullptr);
    ~DiscoverProvider() override;

    const ItemList &onDeck() const { return m_onDeck; }
    const HubList &hubs() const { return m_hubs; }
    bool hasMoreContinueWatching() const { return m_hasMoreContinueWatching; }
    DiscoverLoadState onDeckLoadState() const { return m_onDeckLoadState; }
    DiscoverLoadState hubsLoadState() const { return m_hubsLoadState; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    int contentGeneration() const { return m_contentVersion; }
    DiscoverRefreshOutcome lastRefreshOutcome() const { return m_lastRefreshOutcome; }

    // A full load (joins the running drain); after dispose a completed one.
    SharedFuture<void> load();
    QCoro::Task<DiscoverRefreshOutcome> refreshNow();
    bool isLoadInFlight() const { return m_coordinator.isDraining(); }
    // The last full pass had every server answer, every visible online
    // server's rows are in, and none of the servers shown has gone since: a
    // further full load would bring nothing the rows do not hold.
    bool hasCurrentContent() const;
    // A full pass runs that asks (or will ask) the servers as they are once
    // no binding runs: it answers for a re-binding that has just ended.
    bool isLoadInFlightSinceBinding() const;
    void syncToOnlineServers(const QSet<QString> &serverIds);
    // Re-fetches only the continue-watching row; calls while one runs make it run once more.
    SharedFuture<void> refreshContinueWatching();
    // Every continue-watching item, without limit; the state is not changed.
    QCoro::Task<QList<MediaItem>> loadAllContinueWatching();
    // Re-fetches one item and replaces it wherever it is shown; never fails.
    QCoro::Task<void> updateItem(MediaItem item);

    void dispose() override;

    // ---- pure steps ----
    // Drops the servers' own continue-watching hubs (the row is built from onDeck).
    static QList<MediaHub> filterDiscoverHubs(const QList<MediaHub> &hubs);
    static DiscoverRefreshOutcome refreshOutcome(bool binding, const QSet<QString> &cancelled,
                                                 const QSet<QString> &failed, const QSet<QString> &succeeded);
    static QList<MediaHub> hubsWithoutHiddenLibraries(const QList<MediaHub> &hubs, const QSet<QString> &hidden);

private:
    struct PassState;

    QCoro::Task<void> loadOnce();
    QCoro::Task<void> runFullPass(std::shared_ptr<PassState> pass);
    void failFullPass(PassState &pass, const std::exception_ptr &failure);
    void finishFullPass(PassState &pass);
    // A full pass runs that asks, or has yet to ask, every one of these servers.
    bool fullPassAsks(const QSet<QString> &serverIds) const;
    // A full pass is queued or running that has not sent its fetches yet.
    bool onDeckFetchAhead() const;
    QCoro::Task<void> loadDeltaOnce(QList<QString> serverIds);
    QCoro::Task<void> runContinueWatchingRefreshes();
    QCoro::Task<void> refreshContinueWatchingOnce();
    QCoro::Task<void> awaitHiddenLibraries();

    void applyOnDeck(const QList<MediaItem> &items);
    void replaceOnDeck(QList<MediaItem> items, bool hasMore);
    void replaceHubs(QList<MediaHub> hubs);
    void sortHubs(QList<MediaHub> &hubs) const;
    QSet<QString> hiddenKeys() const;
    QStringList visibleOnline() const;
    QSet<QString> fullyLoadedServerIds() const;
    void filterCurrentContentForHiddenLibraries();
    QStringList libraryOrderKeys() const;
    void recordObservations(const QList<ObservedItem> &observed, const QSet<QString> &serverIds,
                            const std::optional<std::pair<std::shared_ptr<const int>, qint64>> &ticket);
    std::optional<std::pair<std::shared_ptr<const int>, qint64>> beginObservation() const;

    void onHiddenLibrariesChanged();
    void onLibrariesChanged();
    void onWatchStateChanged(const WatchStateEvent &event);
    void onDeletion(const DeletionEvent &event);
    void evictFromOnDeck(const std::function<bool(const MediaItem &)> &test);
    void updateItemInLists(const QString &globalKey, const MediaItem &fresh);
    QList<MediaItem> visibleItems() const;

    DiscoverProviderDependencies m_deps;
    ItemList m_onDeck;
    HubList m_hubs;
    bool m_hasMoreContinueWatching = false;
    DiscoverLoadState m_onDeckLoadState = DiscoverLoadState::initial;
    DiscoverLoadState m_hubsLoadState = DiscoverLoadState::initial;
    std::optional<QString> m_errorMessage;
    // Raised when a full pass put new content up, put back when that pass fails:
    // the version of the content shown, which the screen compares.
    int m_contentVersion = 0;
    DiscoverRefreshOutcome m_lastRefreshOutcome = DiscoverRefreshOutcome::cancelled;

    CoalescedLoadCoordinator<QString> m_coordinator;
    LifeGuard m_loads; // superseded by each full or delta load
    LifeGuard m_contentRevisions; // superseded by each change of the shelf or the hubs
    QSet<QString> m_hiddenLibraryKeysSnapshot;
    QStringList m_libraryOrder;
    QSet<QString> m_onDeckLoadedServerIds;
    QSet<QString> m_hubsLoadedServerIds;
    bool m_fullPassRunning = false;
    // The visible online servers the running full pass asks, once it has asked.
    std::optional<QSet<QString>> m_fullPassAsked;
    // Servers announced online while a full pass asked them.
    QSet<QString> m_syncAfterPass;
    // A server whose rows were shown or asked for went offline since the last full pass asked.
    bool m_serverLeftSincePass = false;
    bool m_fullPassAskedWhileBinding = false;
    // A binding was seen running since the running full pass asked.
    bool m_bindingSinceAsk = false;
    std::optional<SharedFuture<void>> m_continueWatchingRefresh;
    bool m_continueWatchingRefreshAgain = false;
    std::function<void()> m_unsubscribeServers;
    std::optional<NotifierSubscription> m_watchStateSubscription;
    std::optional<NotifierSubscription> m_deletionSubscription;
    LifeGuard m_life;
};

} // namespace zorvan
