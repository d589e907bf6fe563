/*
 * Keeps the home screen's content, one on-deck row and a list of hubs, current across several
 * servers. A full pass replaces both lists, a delta pass merges in servers that came online later,
 * and a separate refresh renews just the row; the coordinator runs the two kinds of pass. The
 * halves track their loaded servers separately, and the difference to the online servers decides
 * what is asked next. Coroutines may outlive the provider, so after a wait they check a life token
 * before touching members. Revision tokens tell them whether the content changed or another load
 * began meanwhile. Lists are replaced whole, never edited in place.
 */
#include "app/services/home/discover_provider.h"

#include "app/media/events/deletion_notifier.h"
#include "app/media/events/hierarchical_event_subscription.h"
#include "app/media/events/media_event_keys.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QLoggingCategory>
#include <QPointer>

namespace zorvan {

Q_LOGGING_CATEGORY(lcDiscover, "zorvan.discover")

namespace {

AppLogger discoverLog()
{
    return appLogger(lcDiscover());
}

// ids() returns a reference to the set's own list, so begin() and end() belong to the same
// container. A version returning by value would break this pair.
QSet<QString> discoverIdSet(const ServerIdSet &ids)
{
    return QSet<QString>(ids.ids().begin(), ids.ids().end());
}

// Servers whose answer counts as complete. A server may be in several sets when only part of its
// hubs failed: succeeded {a, b}, failed {b}, cancelled {} gives {a}, so b is still missing at the
// next sync and is asked again.
QSet<QString> discoverAuthoritative(const QSet<QString> &succeeded, const QSet<QString> &failed,
                                    const QSet<QString> &cancelled)
{
    return succeeded - failed - cancelled;
}

// Sorted because a QSet has no stable order; the same servers thus give the same log text.
QString discoverIdList(const QSet<QString> &ids)
{
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    return QLatin1Char('{') + sorted.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// An item is affected by an event for its own id, its parent's or its grandparent's.
bool discoverAffectedBy(const MediaItem &item, const QString &itemId)
{
    return item.id() == itemId || item.parentId() == itemId || item.grandparentId() == itemId;
}

QString discoverLowered(const std::optional<QString> &text)
{
    return text.value_or(QString()).toLower();
}

// Takes the server part of library global keys: "srv:5" has its colon at 3 and gives "srv". Keys
// without a colon (-1) or starting with one (0) name no server and are skipped. Several libraries
// of one server collapse into one id.
QSet<QString> discoverServerIdsForLibraryKeys(const QSet<QString> &keys)
{
    QSet<QString> out;
    for (const QString &key : keys) {
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        if (colon > 0)
            out.insert(key.left(colon));
    }
    return out;
}

// The global key under which an item's library may be hidden. An item without its own key borrows
// the hub's server id: library "5" in a hub of server "a" gives "a:5". Without a server or a
// library there is no key, and callers then keep the item.
std::optional<QString> discoverHubItemLibraryKey(const MediaItem &item, const MediaHub &hub)
{
    if (std::optional<QString> key = item.libraryGlobalKey())
        return key;
    const std::optional<QString> server = item.serverId() ? item.serverId() : hub.serverId;
    if (server && item.libraryId())
        return *server + QLatin1Char(':') + *item.libraryId();
    return std::nullopt;
}

// The failure's own text, as the pass reports it.
QString discoverFailureText(const std::exception_ptr &failure)
{
    // Rethrowing is the way to look inside an exception_ptr. A runtime_error, such as the "No
    // servers available" of a full pass, gives its plain message because this text ends up in
    // m_errorMessage; other types go through errorText.
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return errorText(failure);
    }
}

} // namespace

DiscoverServers DiscoverServers::of(MultiServerProvider &servers)
{
    // The closures may be called after the provider is destroyed. The QPointer turns null then, so
    // they answer with an empty list, a null client or a no-op unsubscribe instead of using a
    // dangling reference.
    QPointer<MultiServerProvider> provider(&servers);
    return {
            .visibleOnlineServerIds = [provider] { return provider ? provider->onlineServerIds() : QStringList(); },
            .clientFor =
                    [provider](const QString &id) {
                        return provider ? provider->getClientForServer(id) : std::shared_ptr<MediaServerClient>();
                    },
            .subscribe =
                    [provider](Listener listener) {
                        if (!provider)
                            return std::function<void()>([] {});
                        const int handle = provider->addOnlineServersListener(std::move(listener));
                        return std::function<void()>([provider, handle] {
                            if (provider)
                                provider->removeOnlineServersListener(handle);
                        });
                    },
    };
}

// What one full pass knows, shared between loadOnce, the pass body and its closing steps. It holds
// the content from before the pass so that a failure can go back to it, and collects the server
// sets of both fetches. The previous lists are shared pointers, so keeping them copies no items.
struct DiscoverProvider::PassState
{
    using Ticket = std::optional<std::pair<std::shared_ptr<const int>, qint64>>;
    // The starting value is the answer for a pass that leaves early, for example when it finds no
    // server while binding is in progress.
    DiscoverRefreshOutcome outcome = DiscoverRefreshOutcome::cancelled;
    // Set once both fetches were dealt with. Observations of a pass that ended earlier are not
    // recorded.
    bool passSettled = false;
    bool onDeckApplied = false;
    Ticket ticket;
    std::optional<QList<MediaItem>> shelf;
    QList<ObservedItem> observed;
    QSet<QString> observedServers;
    QSet<QString> succeeded;
    QSet<QString> failed;
    QSet<QString> cancelled;
    // Whether the on-deck answer arrived at all. After a failure this separates "some servers
    // failed" from "nothing is known", in which case no server stays marked as loaded.
    // hubsReceived does the same for the hubs.
    bool onDeckReceived = false;
    bool hubsReceived = false;
    // Current while the content changed only by this pass.
    LifeGuard::Token contentRevision;
    ItemList previousOnDeck;
    HubList previousHubs;
    bool previousHasMore = false;
    QSet<QString> previousOnDeckLoaded;
    QSet<QString> previousHubsLoaded;
    int previousContentVersion = 0;

    // Adds up both fetches, so the outcome covers the pass as a whole: a server that answered for
    // the row but failed for its hubs is in both succeeded and failed.
    void accumulate(const ServerIdSet &s, const ServerIdSet &f, const ServerIdSet &c)
    {
        succeeded += discoverIdSet(s);
        failed += discoverIdSet(f);
        cancelled += discoverIdSet(c);
    }
};

DiscoverProvider::DiscoverProvider(DiscoverProviderDependencies deps, QObject *parent)
    : DisposableChangeNotifier(parent),
      m_deps(std::move(deps)),
      m_onDeck(std::make_shared<const QList<MediaItem>>()),
      m_hubs(std::make_shared<const QList<MediaHub>>()),
      m_coordinator([this] { return loadOnce(); }, [this](QList<QString> ids) { return loadDeltaOnce(std::move(ids)); })
{
    if (m_deps.servers.subscribe)
        m_unsubscribeServers = m_deps.servers.subscribe([this](const QSet<QString> &ids) { syncToOnlineServers(ids); });
    if (m_deps.hiddenLibraries)
        connect(m_deps.hiddenLibraries, &HiddenLibrariesProvider::changed, this,
                &DiscoverProvider::onHiddenLibrariesChanged);
    // The starting order is stored before listening, so that a later change signal with the same
    // order is recognised as no change.
    m_libraryOrder = libraryOrderKeys();
    if (m_deps.libraries)
        connect(m_deps.libraries, &LibrariesProvider::changed, this, &DiscoverProvider::onLibrariesChanged);
    // The ids are passed as functions that read the current lists, because the lists are replaced
    // while the subscriptions live. Watch events are matched against the on-deck row alone;
    // deletions also against the hub items.
    const auto active = [this] { return !isDisposed(); };
    if (m_deps.watchEvents) {
        m_watchStateSubscription = subscribeToHierarchicalEvents<WatchStateEvent>(
                *m_deps.watchEvents, [this](const WatchStateEvent &event) { onWatchStateChanged(event); },
                {.isActive = active,
                 .itemIds = [this] { return std::optional<QSet<QString>>(hierarchicalEventIds(*m_onDeck)); },
                 .globalKeys = [this] { return hierarchicalEventGlobalKeys(*m_onDeck); }});
    }
    if (m_deps.deletions) {
        m_deletionSubscription = subscribeToHierarchicalEvents<DeletionEvent>(
                *m_deps.deletions, [this](const DeletionEvent &event) { onDeletion(event); },
                {.isActive = active,
                 .itemIds = [this] { return std::optional<QSet<QString>>(hierarchicalEventIds(visibleItems())); },
                 .globalKeys = [this] { return hierarchicalEventGlobalKeys(visibleItems()); }});
    }
}

// dispose() stops the subscriptions and the coordinator and does nothing the second time. Ending
// the life token afterwards tells coroutines still suspended that the object is gone, so they
// return without reading a member.
DiscoverProvider::~DiscoverProvider()
{
    dispose();
    m_life.end();
}

void DiscoverProvider::dispose()
{
    if (isDisposed())
        return;
    // The member is emptied before the stored function runs, so the unsubscribe cannot be called
    // twice, even if the call leads back here.
    if (m_unsubscribeServers)
        std::exchange(m_unsubscribeServers, {})();
    if (m_deps.hiddenLibraries)
        disconnect(m_deps.hiddenLibraries, nullptr, this, nullptr);
    if (m_deps.libraries)
        disconnect(m_deps.libraries, nullptr, this, nullptr);
    m_watchStateSubscription.reset();
    m_deletionSubscription.reset();
    m_coordinator.dispose();
    DisposableChangeNotifier::dispose();
}

// ---- reading ----

QStringList DiscoverProvider::visibleOnline() const
{
    return m_deps.servers.visibleOnlineServerIds ? m_deps.servers.visibleOnlineServerIds() : QStringList();
}

QSet<QString> DiscoverProvider::hiddenKeys() const
{
    return m_deps.hiddenLibraries ? m_deps.hiddenLibraries->hiddenLibraryKeys() : QSet<QString>();
}

QSet<QString> DiscoverProvider::fullyLoadedServerIds() const
{
    // A server is fully loaded when both halves have it: row {a, b} and hubs {b, c} give {b}.
    return m_onDeckLoadedServerIds & m_hubsLoadedServerIds;
}

// A fingerprint of the library order, compared in onLibrariesChanged to skip signals that leave
// the order as it was. A library without a server contributes its bare id.
QStringList DiscoverProvider::libraryOrderKeys() const
{
    QStringList keys;
    if (!m_deps.libraries)
        return keys;
    for (const MediaLibrary &library : m_deps.libraries->libraries())
        keys << (library.serverId ? library.globalKey() : library.id);
    return keys;
}

QList<MediaItem> DiscoverProvider::visibleItems() const
{
    QList<MediaItem> items = *m_onDeck;
    for (const MediaHub &hub : *m_hubs)
        items += hub.items;
    return items;
}

QCoro::Task<void> DiscoverProvider::awaitHiddenLibraries()
{
    if (m_deps.hiddenLibraries) {
        // The shared future is held in the coroutine frame while it is awaited. Passes wait here
        // so that the hidden keys they then read are loaded ones, and not an empty set that would
        // let hidden content through.
        const SharedFuture<void> ready = m_deps.hiddenLibraries->initFuture();
        co_await ready;
    }
}

// ---- operations ----

SharedFuture<void> DiscoverProvider::load()
{
    if (isDisposed())
        return SharedFuture<void>::completed();
    return m_coordinator.requestFull();
}

QCoro::Task<DiscoverRefreshOutcome> DiscoverProvider::refreshNow()
{
    if (isDisposed())
        co_return DiscoverRefreshOutcome::cancelled;
    // The token is taken before the wait and tested before isDisposed(), since isDisposed() reads
    // the object itself. The outcome is the one finishFullPass stored last.
    const LifeGuard::Token life = m_life.token();
    const SharedFuture<void> loading = m_coordinator.requestFull();
    co_await loading;
    if (!life.alive() || isDisposed())
        co_return DiscoverRefreshOutcome::cancelled;
    co_return DiscoverRefreshOutcome(m_lastRefreshOutcome);
}

// Decides what a change of the online servers requires: nothing, a full load or a delta. The flags
// are updated before the early returns, so a server that leaves is noticed even if nothing is
// fetched now.
void DiscoverProvider::syncToOnlineServers(const QSet<QString> &serverIds)
{
    if (isDisposed())
        return;
    // The servers behind the shown content plus those a running pass has asked. With {a, b} here
    // and {a} announced, b has left, and hasCurrentContent() answers false until a later pass asks
    // anew.
    const QSet<QString> shown =
            m_onDeckLoadedServerIds + m_hubsLoadedServerIds + m_fullPassAsked.value_or(QSet<QString>());
    if (!serverIds.contains(shown))
        m_serverLeftSincePass = true;
    const bool binding = m_deps.isBindingInProgress && m_deps.isBindingInProgress();
    if (binding)
        m_bindingSinceAsk = true;
    if (serverIds.isEmpty() || binding)
        return;
    // A full pass that asks (or is about to ask) every one of these servers
    // answers for them; what it leaves out is looked at once it ends.
    if (fullPassAsks(serverIds)) {
        // Kept for finishFullPass, which calls this method again for those still online. Asking
        // now would fetch the same servers twice.
        m_syncAfterPass += serverIds;
        return;
    }
    const bool bothLoaded =
            m_onDeckLoadState == DiscoverLoadState::loaded && m_hubsLoadState == DiscoverLoadState::loaded;
    const QSet<QString> missing = serverIds - fullyLoadedServerIds();
    if (bothLoaded && missing.isEmpty())
        return;
    // If either half is not loaded there is no complete content to merge into, so a full load is
    // needed. Otherwise the missing servers are enough: online {a, b, c} with {a, b} fully loaded
    // requests a delta for c.
    if (!bothLoaded) {
        load();
        return;
    }
    QStringList ids(missing.begin(), missing.end());
    ids.sort();
    m_coordinator.requestDelta(ids);
}

// ---- full pass ----

QCoro::Task<void> DiscoverProvider::loadOnce()
{
    // Running with no asked set means that the pass has yet to choose its servers. fullPassAsks()
    // and onDeckFetchAhead() rely on this state, so both members change together, before the first
    // suspension.
    m_fullPassRunning = true;
    m_fullPassAsked.reset();
    auto pass = std::make_shared<PassState>();
    // The snapshot is taken before the first wait. Later changes by events are thereby told apart
    // from the pass's own, and failFullPass has a consistent state to go back to.
    pass->contentRevision = m_contentRevisions.current();
    pass->previousOnDeck = m_onDeck;
    pass->previousHubs = m_hubs;
    pass->previousHasMore = m_hasMoreContinueWatching;
    pass->previousOnDeckLoaded = m_onDeckLoadedServerIds;
    pass->previousHubsLoaded = m_hubsLoadedServerIds;
    pass->previousContentVersion = m_contentVersion;
    const LifeGuard::Token life = m_life.token();
    std::exception_ptr failure;
    try {
        co_await runFullPass(pass);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the object gone, neither the failure handling nor the closing step may run. When it is
    // merely disposed, finishFullPass still runs to reset the running flags.
    if (!life.alive())
        co_return;
    if (failure && !isDisposed())
        failFullPass(*pass, failure);
    finishFullPass(*pass);
}

// The body of a full pass: wait, ask both kinds of content, then apply the row as soon as it
// arrives and the hubs after it. The pass state is taken by value as a shared pointer, so it stays
// alive over the waits.
QCoro::Task<void> DiscoverProvider::runFullPass(std::shared_ptr<PassState> pass)
{
    const LifeGuard::Token life = m_life.token();
    const auto gone = [this, &life] { return !life.alive() || isDisposed(); };
    const auto binding = [this] { return m_deps.isBindingInProgress && m_deps.isBindingInProgress(); };
    // The pass's own changes of the content: the revision it expects follows them.
    const auto ownChange = [this, &pass](const auto &change) {
        const bool unchanged = pass->contentRevision.alive();
        change();
        if (unchanged)
            pass->contentRevision = m_contentRevisions.current();
    };

    // Loads asked for before this first turn are answered by this pass; only
    // those asked for from here on make the drain run once more.
    co_await NextTurn{};
    if (gone())
        co_return;
    m_coordinator.clearPending();
    // Makes the answer of a continue-watching refresh already under way stale; that refresh sees
    // its dead token and runs once more instead of overwriting this pass's row.
    m_loads.supersede();
    discoverLog().debug(QStringLiteral("DiscoverProvider: loading content from all servers"));
    m_onDeckLoadState = DiscoverLoadState::loading;
    m_hubsLoadState = DiscoverLoadState::loading;
    m_errorMessage.reset();
    safeNotifyListeners();

    if (visibleOnline().isEmpty()) {
        // While binding, having no server is not yet a failure: the pass ends with the outcome
        // cancelled and the states stay on loading. Otherwise the exception leads to failFullPass.
        if (binding())
            co_return;
        throw std::runtime_error("No servers available");
    }
    co_await awaitHiddenLibraries();
    if (gone())
        co_return;
    // Everything the fetches depend on is read from here on, so loads asked
    // for while the pass waited are answered by it too.
    m_coordinator.clearPending();
    m_hiddenLibraryKeysSnapshot = hiddenKeys();
    const bool useGlobalHubs = !m_deps.useGlobalHubs || m_deps.useGlobalHubs();
    // The ticket is taken before the fetches start, so that it marks the watch state at the time
    // of asking and not at the time of the answer.
    pass->ticket = beginObservation();
    const QStringList asked = visibleOnline();
    // From here on the pass answers for exactly these servers. The flags are reset in the same
    // stretch without a wait, so they describe what happens after the asking.
    m_fullPassAsked = QSet<QString>(asked.begin(), asked.end());
    m_serverLeftSincePass = false;
    m_fullPassAskedWhileBinding = binding();
    m_bindingSinceAsk = false;

    DataAggregationService &aggregation = *m_deps.aggregation;
    // Both tasks are created before either is awaited. QCoro tasks start at once, so the servers
    // work on both while the row is awaited first.
    QCoro::Task<ContinueWatchingAggregation> onDeckFetch = aggregation.getOnDeckFromAllServers(
            m_hiddenLibraryKeysSnapshot, DataAggregationService::kContinueWatchingRowLimit);
    QCoro::Task<HubsAggregation> hubsFetch =
            aggregation.getHubsFromAllServers(m_hiddenLibraryKeysSnapshot, useGlobalHubs);

    const ContinueWatchingAggregation onDeckResult = co_await life.guard(std::move(onDeckFetch));
    pass->onDeckReceived = true;
    pass->accumulate(onDeckResult.succeededServerIds, onDeckResult.failedServerIds, onDeckResult.cancelledServerIds);
    pass->observed += onDeckResult.observedItems;
    pass->observedServers += discoverIdSet(onDeckResult.succeededServerIds);
    if (gone())
        co_return;
    {
        // With no answer, an existing row is kept but no server counts as loaded, so a later sync
        // asks again. An empty row is accepted when servers answered, or when they plainly failed:
        // succeeded {}, failed {a}, cancelled {} outside binding applies an empty list. With
        // cancelled {a} and no earlier row the state stays on loading.
        const QSet<QString> s = discoverIdSet(onDeckResult.succeededServerIds);
        const QSet<QString> f = discoverIdSet(onDeckResult.failedServerIds);
        const QSet<QString> c = discoverIdSet(onDeckResult.cancelledServerIds);
        if (s.isEmpty() && !m_onDeck->isEmpty()) {
            discoverLog().warning(
                    QStringLiteral("DiscoverProvider: on-deck pass failed on all servers; keeping previous items"));
            m_onDeckLoadState = DiscoverLoadState::loaded;
            m_onDeckLoadedServerIds = discoverAuthoritative(s, f, c);
            safeNotifyListeners();
        } else if (!s.isEmpty() || (c.isEmpty() && !binding())) {
            ownChange([&] { applyOnDeck(onDeckResult.items); });
            pass->onDeckApplied = true;
            m_onDeckLoadState = DiscoverLoadState::loaded;
            m_onDeckLoadedServerIds = discoverAuthoritative(s, f, c);
            pass->shelf = *m_onDeck;
            safeNotifyListeners();
        } else {
            discoverLog().debug(QStringLiteral(
                    "DiscoverProvider: on-deck pass disrupted with no prior content; keeping loading state"));
        }
    }

    const HubsAggregation hubResult = co_await life.guard(std::move(hubsFetch));
    pass->hubsReceived = true;
    pass->accumulate(hubResult.succeededServerIds, hubResult.failedServerIds, hubResult.cancelledServerIds);
    pass->observed += hubResult.observedItems;
    pass->observedServers += discoverIdSet(hubResult.succeededServerIds);
    if (gone())
        co_return;
    // Fixes the outcome from the sets of both fetches. The content version rises only if this pass
    // replaced the row and ended refreshed or degraded; replacing the hubs alone does not raise
    // it.
    const auto settle = [this, &pass, &binding] {
        pass->outcome = refreshOutcome(binding(), pass->cancelled, pass->failed, pass->succeeded);
        if (pass->onDeckApplied && pass->outcome != DiscoverRefreshOutcome::failed
            && pass->outcome != DiscoverRefreshOutcome::cancelled)
            ++m_contentVersion;
        pass->passSettled = true;
    };
    const QSet<QString> s = discoverIdSet(hubResult.succeededServerIds);
    const QSet<QString> f = discoverIdSet(hubResult.failedServerIds);
    const QSet<QString> c = discoverIdSet(hubResult.cancelledServerIds);
    if (s.isEmpty() && !m_hubs->isEmpty()) {
        discoverLog().warning(
                QStringLiteral("DiscoverProvider: hub pass failed on all servers; keeping previous hubs"));
        m_hubsLoadState = DiscoverLoadState::loaded;
        m_hubsLoadedServerIds = discoverAuthoritative(s, f, c);
        safeNotifyListeners();
        settle();
        co_return;
    }
    // The previous branch has returned if there were hubs to keep, so there is nothing to show
    // here. Staying on loading avoids presenting an interrupted pass as an empty result.
    if (s.isEmpty() && (!c.isEmpty() || binding())) {
        discoverLog().debug(
                QStringLiteral("DiscoverProvider: hub pass disrupted with no prior content; keeping loading state"));
        settle();
        co_return;
    }
    QList<MediaHub> hubs = filterDiscoverHubs(hubResult.hubs);
    sortHubs(hubs);
    discoverLog().debug(
            QStringLiteral("DiscoverProvider: %1 on-deck items, %2 hubs").arg(m_onDeck->size()).arg(hubs.size()));
    ownChange([&] { replaceHubs(std::move(hubs)); });
    m_hubsLoadState = DiscoverLoadState::loaded;
    m_hubsLoadedServerIds = discoverAuthoritative(s, f, c);
    // Settled before the listeners are told, so that they read the new content version together
    // with the new hubs.
    settle();
    safeNotifyListeners();
}

// Ends a pass that threw. With no earlier content the error is shown; otherwise the earlier
// content stays visible in the loaded state and the error goes to the log alone.
void DiscoverProvider::failFullPass(PassState &pass, const std::exception_ptr &failure)
{
    const bool binding = m_deps.isBindingInProgress && m_deps.isBindingInProgress();
    pass.outcome = binding ? DiscoverRefreshOutcome::cancelled : DiscoverRefreshOutcome::failed;
    discoverLog().error(QStringLiteral("Failed to load discover content"), errorText(failure));
    if (pass.previousOnDeck->isEmpty() && pass.previousHubs->isEmpty()) {
        m_errorMessage = discoverFailureText(failure);
        m_onDeckLoadState = DiscoverLoadState::error;
        m_hubsLoadState = DiscoverLoadState::error;
        safeNotifyListeners();
        return;
    }
    // Read anew, because libraries may have been hidden since the earlier lists were loaded;
    // putting those back unfiltered would show hidden items again.
    const QSet<QString> hidden = hiddenKeys();
    // If the pass alone changed the content, everything goes back to the snapshot, including the
    // loaded sets and the version. If an event changed it too, going back would undo that event,
    // for example bring back a deleted item, so the current lists are just filtered.
    if (pass.contentRevision.alive()) {
        replaceOnDeck(withoutHiddenLibraries(*pass.previousOnDeck, hidden), pass.previousHasMore);
        replaceHubs(hubsWithoutHiddenLibraries(*pass.previousHubs, hidden));
        m_onDeckLoadedServerIds = pass.previousOnDeckLoaded;
        m_hubsLoadedServerIds = pass.previousHubsLoaded;
        m_contentVersion = pass.previousContentVersion;
    } else {
        filterCurrentContentForHiddenLibraries();
    }
    // A half whose answer never arrived loses all its loaded servers; one that arrived loses those
    // that failed or were cancelled. A sync then sees them as missing and asks them again.
    m_onDeckLoadedServerIds =
            pass.onDeckReceived ? m_onDeckLoadedServerIds - pass.failed - pass.cancelled : QSet<QString>();
    m_hubsLoadedServerIds = pass.hubsReceived ? m_hubsLoadedServerIds - pass.failed - pass.cancelled : QSet<QString>();
    // Servers with a hidden library do not count as loaded after a failure either. For hidden
    // {"a:5"} server a is removed from both sets and becomes a target of the next delta.
    const QSet<QString> hiddenServers = discoverServerIdsForLibraryKeys(hidden);
    m_onDeckLoadedServerIds -= hiddenServers;
    m_hubsLoadedServerIds -= hiddenServers;
    m_errorMessage.reset();
    m_onDeckLoadState = DiscoverLoadState::loaded;
    m_hubsLoadState = DiscoverLoadState::loaded;
    safeNotifyListeners();
}

void DiscoverProvider::finishFullPass(PassState &pass)
{
    // These two are reset before the sync below. With the running flag still set and no asked set,
    // fullPassAsks() would accept any server, and the announced ones would be put off again with
    // no pass left to handle them.
    m_fullPassRunning = false;
    m_fullPassAsked.reset();
    m_lastRefreshOutcome = pass.outcome;
    // Recorded only for a settled pass whose content no event has changed meanwhile, since the
    // answers may be older than such a change.
    if (pass.passSettled && pass.contentRevision.alive() && !isDisposed())
        recordObservations(pass.observed, pass.observedServers, pass.ticket);
    // The servers announced while the pass asked them: a delta (or another
    // full load) only for what the pass did not make authoritative.
    const QSet<QString> announced = std::exchange(m_syncAfterPass, {});
    if (announced.isEmpty() || isDisposed())
        return;
    const QStringList online = visibleOnline();
    const QSet<QString> stillOnline = announced & QSet<QString>(online.begin(), online.end());
    if (!stillOnline.isEmpty())
        syncToOnlineServers(stillOnline);
}

bool DiscoverProvider::hasCurrentContent() const
{
    if (isDisposed() || m_onDeckLoadState != DiscoverLoadState::loaded || m_hubsLoadState != DiscoverLoadState::loaded
        || m_lastRefreshOutcome != DiscoverRefreshOutcome::refreshed || m_serverLeftSincePass)
        return false;
    // Without an online server the content does not count as current, although the empty set would
    // be contained in the loaded ones.
    const QStringList online = visibleOnline();
    return !online.isEmpty() && fullyLoadedServerIds().contains(QSet<QString>(online.begin(), online.end()));
}

bool DiscoverProvider::isLoadInFlightSinceBinding() const
{
    if (!m_fullPassRunning || (m_deps.isBindingInProgress && m_deps.isBindingInProgress()))
        return false;
    // A pass that has not asked yet will still read the servers as they are after binding. One
    // that has asked counts only if binding was neither in progress at that moment nor seen by a
    // sync since.
    return !m_fullPassAsked || (!m_fullPassAskedWhileBinding && !m_bindingSinceAsk);
}

bool DiscoverProvider::fullPassAsks(const QSet<QString> &serverIds) const
{
    if (!m_fullPassRunning)
        return false;
    return !m_fullPassAsked || m_fullPassAsked->contains(serverIds);
}

// True while a full pass that has yet to fetch the row is queued or running, so a separate refresh
// of the row would be redundant.
bool DiscoverProvider::onDeckFetchAhead() const
{
    return m_coordinator.isFullPending() || (m_fullPassRunning && !m_fullPassAsked);
}

// Binding overrides the rest, as the set of servers is still changing. Otherwise a mix is
// degraded: succeeded {a} with failed {b}, or with cancelled {b}, gives degraded. Failures without
// a success give failed, and with nothing in any set the outcome is cancelled.
DiscoverRefreshOutcome DiscoverProvider::refreshOutcome(bool binding, const QSet<QString> &cancelled,
                                                        const QSet<QString> &failed, const QSet<QString> &succeeded)
{
    if (binding)
        return DiscoverRefreshOutcome::cancelled;
    if (!failed.isEmpty())
        return succeeded.isEmpty() ? DiscoverRefreshOutcome::failed : DiscoverRefreshOutcome::degraded;
    if (cancelled.isEmpty())
        return succeeded.isEmpty() ? DiscoverRefreshOutcome::cancelled : DiscoverRefreshOutcome::refreshed;
    return succeeded.isEmpty() ? DiscoverRefreshOutcome::cancelled : DiscoverRefreshOutcome::degraded;
}

// ---- delta pass ----

QCoro::Task<void> DiscoverProvider::loadDeltaOnce(QList<QString> serverIds)
{
    // As in a full pass, a row refresh begun earlier becomes stale, since its answer may lack the
    // servers merged here.
    m_loads.supersede();
    // Worked out when the delta runs, not when it was requested, because a pass in between may
    // have loaded some of the servers. The halves have their own targets: if a has its row loaded
    // but its hubs failed, only its hubs are fetched.
    const QSet<QString> newServers = QSet<QString>(serverIds.begin(), serverIds.end()) - fullyLoadedServerIds();
    const QSet<QString> onDeckTargets = newServers - m_onDeckLoadedServerIds;
    const QSet<QString> hubTargets = newServers - m_hubsLoadedServerIds;
    if (onDeckTargets.isEmpty() && hubTargets.isEmpty())
        co_return;
    discoverLog().debug(
            QStringLiteral("DiscoverProvider: merging content from newly-online servers %1 (onDeck=%2, hubs=%3)")
                    .arg(discoverIdList(newServers), discoverIdList(onDeckTargets), discoverIdList(hubTargets)));
    const LifeGuard::Token life = m_life.token();
    const auto gone = [this, &life] { return !life.alive() || isDisposed(); };
    try {
        co_await awaitHiddenLibraries();
        if (gone())
            co_return;
        const QSet<QString> hidden = hiddenKeys();
        const bool useGlobalHubs = !m_deps.useGlobalHubs || m_deps.useGlobalHubs();
        const auto ticket = beginObservation();
        DataAggregationService &aggregation = *m_deps.aggregation;
        std::optional<QCoro::Task<ContinueWatchingAggregation>> onDeckFetch;
        std::optional<QCoro::Task<HubsAggregation>> hubsFetch;
        if (!onDeckTargets.isEmpty())
            onDeckFetch.emplace(aggregation.getOnDeckFromAllServers(
                    hidden, DataAggregationService::kContinueWatchingRowLimit, onDeckTargets));
        if (!hubTargets.isEmpty())
            hubsFetch.emplace(aggregation.getHubsFromAllServers(hidden, useGlobalHubs, hubTargets));
        std::optional<ContinueWatchingAggregation> onDeckResult;
        std::optional<HubsAggregation> hubResult;
        if (onDeckFetch)
            onDeckResult = co_await life.guard(std::move(*onDeckFetch));
        if (hubsFetch)
            hubResult = co_await std::move(*hubsFetch);
        if (gone())
            co_return;
        QList<ObservedItem> observed;
        QSet<QString> observedServers;
        if (onDeckResult) {
            // The merge sees just the shown row, which may have been cut already, so its result
            // cannot tell that entries beyond it exist. An earlier "has more" is therefore kept.
            const bool hadMore = m_hasMoreContinueWatching;
            // The row is handed over by value; the wait may end after disposal, hence the further
            // check before applying.
            QList<MediaItem> merged = co_await aggregation.mergeContinueWatching(*m_onDeck, onDeckResult->items);
            if (gone())
                co_return;
            applyOnDeck(merged);
            if (hadMore)
                m_hasMoreContinueWatching = true;
            // Succeeded servers are added first and the others subtracted after, so a server found
            // in both sets ends up not loaded.
            m_onDeckLoadedServerIds = (m_onDeckLoadedServerIds + discoverIdSet(onDeckResult->succeededServerIds))
                    - discoverIdSet(onDeckResult->failedServerIds) - discoverIdSet(onDeckResult->cancelledServerIds);
            observed += onDeckResult->observedItems;
            observedServers += discoverIdSet(onDeckResult->succeededServerIds);
        }
        if (hubResult) {
            // Hubs of servers that answered are replaced, not added to, which prevents duplicates.
            // Hubs of servers that failed, and hubs without a server id, stay.
            const QSet<QString> succeeded = discoverIdSet(hubResult->succeededServerIds);
            QList<MediaHub> hubs;
            for (const MediaHub &hub : *m_hubs)
                if (!hub.serverId || !succeeded.contains(*hub.serverId))
                    hubs << hub;
            hubs += filterDiscoverHubs(hubResult->hubs);
            sortHubs(hubs);
            replaceHubs(std::move(hubs));
            m_hubsLoadedServerIds = (m_hubsLoadedServerIds + succeeded) - discoverIdSet(hubResult->failedServerIds)
                    - discoverIdSet(hubResult->cancelledServerIds);
            observed += hubResult->observedItems;
            observedServers += succeeded;
        }
        recordObservations(observed, observedServers, ticket);
        discoverLog().debug(QStringLiteral("DiscoverProvider: %1 on-deck items, %2 hubs after merging %3")
                                    .arg(m_onDeck->size())
                                    .arg(m_hubs->size())
                                    .arg(discoverIdList(newServers)));
        safeNotifyListeners();
    } catch (...) {
        if (life.alive() && !isDisposed())
            discoverLog().warning(
                    QStringLiteral("DiscoverProvider: delta load failed for %1").arg(discoverIdList(newServers)),
                    errorText(std::current_exception()));
    }
}

// ---- continue watching ----

SharedFuture<void> DiscoverProvider::refreshContinueWatching()
{
    if (isDisposed())
        return SharedFuture<void>::completed();
    // A full pass that has not asked for the row yet fetches it after this
    // request: its answer is the refresh.
    if (onDeckFetchAhead())
        if (const std::optional<SharedFuture<void>> drain = m_coordinator.runningDrain())
            return *drain;
    // Requests during a running refresh share its future and set one flag, so three of them cause
    // one further fetch and not three. The future completes after that further fetch.
    if (m_continueWatchingRefresh) {
        m_continueWatchingRefreshAgain = true;
        return *m_continueWatchingRefresh;
    }
    const SharedFuture<void> future = share(runContinueWatchingRefreshes());
    // The coroutine may finish during the call itself, for instance with no server online, and has
    // then already reset the member. Storing the finished future afterwards would make later
    // requests wait for a refresh that no longer runs.
    if (!future.isReady())
        m_continueWatchingRefresh = future;
    return future;
}

QCoro::Task<void> DiscoverProvider::runContinueWatchingRefreshes()
{
    const LifeGuard::Token life = m_life.token();
    do {
        // Cleared before the fetch, so that a request arriving during the wait sets it again and
        // is not lost.
        m_continueWatchingRefreshAgain = false;
        co_await life.guard(refreshContinueWatchingOnce());
    } while (m_continueWatchingRefreshAgain && !isDisposed());
    m_continueWatchingRefresh.reset();
}

QCoro::Task<void> DiscoverProvider::refreshContinueWatchingOnce()
{
    if (visibleOnline().isEmpty())
        co_return;
    const LifeGuard::Token life = m_life.token();
    try {
        // A full or delta load begun from now on makes this answer stale.
        const LifeGuard::Token load = m_loads.current();
        const QSet<QString> hidden = hiddenKeys();
        const auto ticket = beginObservation();
        const ContinueWatchingAggregation result = co_await m_deps.aggregation->getOnDeckFromAllServers(
                hidden, DataAggregationService::kContinueWatchingRowLimit);
        if (!life.alive() || isDisposed())
            co_return;
        // A full or delta load began while this fetch was out, and its content must not be
        // overwritten by the older answer. The loop in runContinueWatchingRefreshes asks again.
        if (!load.alive()) {
            m_continueWatchingRefreshAgain = true;
            co_return;
        }
        const QSet<QString> succeeded = discoverIdSet(result.succeededServerIds);
        m_onDeckLoadedServerIds = discoverAuthoritative(succeeded, discoverIdSet(result.failedServerIds),
                                                        discoverIdSet(result.cancelledServerIds));
        // No server answered: the row stays as it is, but the loaded set is now empty, so a sync
        // treats the servers as missing.
        if (succeeded.isEmpty()) {
            safeNotifyListeners();
            co_return;
        }
        applyOnDeck(result.items);
        recordObservations(result.observedItems, succeeded, ticket);
        safeNotifyListeners();
    } catch (...) {
        if (life.alive())
            discoverLog().warning(QStringLiteral("Failed to refresh Continue Watching"),
                                  errorText(std::current_exception()));
    }
}

// Fetches the row without a limit and returns it to the caller; the shown row and the loaded sets
// stay untouched. The watch states it saw are still recorded while the provider is in use.
QCoro::Task<QList<MediaItem>> DiscoverProvider::loadAllContinueWatching()
{
    if (visibleOnline().isEmpty())
        co_return {};
    const LifeGuard::Token life = m_life.token();
    co_await awaitHiddenLibraries();
    if (!life.alive() || isDisposed())
        co_return {};
    const auto ticket = beginObservation();
    ContinueWatchingAggregation result = co_await m_deps.aggregation->getOnDeckFromAllServers(hiddenKeys());
    if (life.alive() && !isDisposed())
        recordObservations(result.observedItems, discoverIdSet(result.succeededServerIds), ticket);
    co_return std::move(result.items);
}

// ---- replacing the lists ----

void DiscoverProvider::applyOnDeck(const QList<MediaItem> &items)
{
    // Entries beyond the limit are not shown; their presence just sets the "has more" flag.
    if (items.size() > kOnDeckLimit)
        replaceOnDeck(items.first(kOnDeckLimit), true);
    else
        replaceOnDeck(items, false);
}

// Puts a new list in place of the old one, so whoever still holds the old pointer keeps a
// consistent list. Superseding the revision tells a running full pass that the content changed, so
// changes to the row must go through here.
void DiscoverProvider::replaceOnDeck(QList<MediaItem> items, bool hasMore)
{
    m_onDeck = std::make_shared<const QList<MediaItem>>(std::move(items));
    m_hasMoreContinueWatching = hasMore;
    m_contentRevisions.supersede();
}

void DiscoverProvider::replaceHubs(QList<MediaHub> hubs)
{
    m_hubs = std::make_shared<const QList<MediaHub>>(std::move(hubs));
    m_contentRevisions.supersede();
}

void DiscoverProvider::sortHubs(QList<MediaHub> &hubs) const
{
    if (m_deps.libraries && m_deps.sortHubsByLibraryOrder)
        m_deps.sortHubsByLibraryOrder(hubs, m_deps.libraries->libraries());
}

// Drops hubs that would repeat the on-deck row, by identifier or title in lower case:
// "home.OnDeck" becomes "home.ondeck" and matches. The title test is needed for hubs whose
// identifier is missing or says nothing.
QList<MediaHub> DiscoverProvider::filterDiscoverHubs(const QList<MediaHub> &hubs)
{
    QList<MediaHub> kept;
    for (const MediaHub &hub : hubs) {
        const QString identifier = discoverLowered(hub.hubIdentifier);
        const QString title = hub.title.toLower();
        if (identifier.contains(u"ondeck") || identifier.contains(u"continue") || identifier.contains(u"nextup"))
            continue;
        if (title.contains(u"continue watching") || title.contains(u"on deck") || title.contains(u"next up"))
            continue;
        kept << hub;
    }
    return kept;
}

// Of 10 items with 3 hidden, the hub is copied with 7 items and size 7; with none left it is
// dropped. A hub that loses nothing is passed on unchanged and so keeps its reported size, which
// may differ from its item count.
QList<MediaHub> DiscoverProvider::hubsWithoutHiddenLibraries(const QList<MediaHub> &hubs, const QSet<QString> &hidden)
{
    if (hidden.isEmpty())
        return hubs;
    QList<MediaHub> out;
    for (const MediaHub &hub : hubs) {
        QList<MediaItem> kept;
        for (const MediaItem &item : hub.items) {
            const std::optional<QString> key = discoverHubItemLibraryKey(item, hub);
            if (!key || !hidden.contains(*key))
                kept << item;
        }
        if (kept.isEmpty())
            continue;
        out << (kept.size() == hub.items.size() ? hub : hub.copyWith(kept, int(kept.size())));
    }
    return out;
}

void DiscoverProvider::filterCurrentContentForHiddenLibraries()
{
    const QSet<QString> hidden = hiddenKeys();
    QList<MediaItem> onDeck = withoutHiddenLibraries(*m_onDeck, hidden);
    if (onDeck.size() < m_onDeck->size())
        replaceOnDeck(std::move(onDeck), m_hasMoreContinueWatching);
    QList<MediaHub> hubs = hubsWithoutHiddenLibraries(*m_hubs, hidden);
    // Filtering can only remove, so equal counts and equal hub keys mean nothing changed. The
    // lists are then left alone, which avoids superseding the content revision for no reason.
    bool differs = hubs.size() != m_hubs->size();
    for (qsizetype i = 0; !differs && i < hubs.size(); ++i)
        differs = hubs.at(i).items.size() != m_hubs->at(i).items.size() || hubs.at(i).hubKey != m_hubs->at(i).hubKey;
    if (differs)
        replaceHubs(std::move(hubs));
}

// ---- observations ----

std::optional<std::pair<std::shared_ptr<const int>, qint64>> DiscoverProvider::beginObservation() const
{
    if (!m_deps.watchState)
        return std::nullopt;
    return std::make_pair(m_deps.watchState->generation(), m_deps.watchState->sequence());
}

void DiscoverProvider::recordObservations(const QList<ObservedItem> &observed, const QSet<QString> &serverIds,
                                          const std::optional<std::pair<std::shared_ptr<const int>, qint64>> &ticket)
{
    if (!ticket || !m_deps.watchState || serverIds.isEmpty() || observed.isEmpty())
        return;
    // Items without a server, or from a server outside the given set, are left out. The server id
    // stands in as the scope when the client gave none.
    QList<std::pair<QString, MediaItem>> kept;
    for (const ObservedItem &entry : observed) {
        const std::optional<QString> server = entry.item.serverId();
        if (server && serverIds.contains(*server))
            kept.append({entry.clientScope.value_or(*server), entry.item});
    }
    if (!kept.isEmpty())
        m_deps.watchState->recordObservations(kept, ticket->first, ticket->second);
}

// ---- events ----

void DiscoverProvider::onHiddenLibrariesChanged()
{
    if (isDisposed())
        return;
    // The signal may come without a change of the keys, or after a full pass has already read
    // them; comparing with the snapshot avoids a needless reload.
    const QSet<QString> keys = hiddenKeys();
    if (keys == m_hiddenLibraryKeysSnapshot)
        return;
    m_hiddenLibraryKeysSnapshot = keys;
    load();
}

void DiscoverProvider::onLibrariesChanged()
{
    if (isDisposed())
        return;
    const QStringList order = libraryOrderKeys();
    if (order == m_libraryOrder)
        return;
    m_libraryOrder = order;
    if (m_hubs->isEmpty() || !m_deps.sortHubsByLibraryOrder)
        return;
    // The sort works on a copy. Its result tells whether the order changed, and only then are the
    // hubs replaced and listeners told.
    QList<MediaHub> hubs = *m_hubs;
    if (m_deps.sortHubsByLibraryOrder(hubs, m_deps.libraries->libraries())) {
        replaceHubs(std::move(hubs));
        safeNotifyListeners();
    }
}

// Removes matching entries at once, without waiting for a server. "Has more" keeps its value, as
// the entries beyond the row are not known here.
void DiscoverProvider::evictFromOnDeck(const std::function<bool(const MediaItem &)> &test)
{
    QList<MediaItem> kept;
    for (const MediaItem &item : *m_onDeck)
        if (!test(item))
            kept << item;
    if (kept.size() < m_onDeck->size()) {
        replaceOnDeck(std::move(kept), m_hasMoreContinueWatching);
        safeNotifyListeners();
    }
}

void DiscoverProvider::onWatchStateChanged(const WatchStateEvent &event)
{
    // A progress update that completes the item is handled like a watched event, so both
    // conditions are tested below.
    const bool nowWatched = event.isNowWatched.value_or(false);
    if (event.changeType != WatchStateChangeType::progressUpdate || nowWatched) {
        // A removal concerns exactly the one entry, whereas watched also reaches entries below the
        // item: marking a show as watched evicts its episodes through their grandparent id. Other
        // changes evict nothing and rely on the refresh, which can also bring in a following
        // entry.
        if (event.changeType == WatchStateChangeType::removedFromContinueWatching)
            evictFromOnDeck([&event](const MediaItem &item) { return item.id() == event.itemId; });
        else if (event.changeType == WatchStateChangeType::watched || nowWatched)
            evictFromOnDeck([&event](const MediaItem &item) { return discoverAffectedBy(item, event.itemId); });
        refreshContinueWatching();
        return;
    }
    if (!event.viewOffset)
        return;
    // Plain progress is written into the matching entry without asking a server, as such updates
    // do not change which items belong in the row. An equal offset changes nothing and wakes no
    // listener.
    for (qsizetype i = 0; i < m_onDeck->size(); ++i) {
        const MediaItem &item = m_onDeck->at(i);
        if (item.globalKey() != event.globalKey)
            continue;
        if (item.viewOffsetMs() == event.viewOffset)
            return;
        QList<MediaItem> copy = *m_onDeck;
        copy[i] = item.copyWith({.viewOffsetMs = *event.viewOffset});
        replaceOnDeck(std::move(copy), m_hasMoreContinueWatching);
        safeNotifyListeners();
        return;
    }
}

void DiscoverProvider::onDeletion(const DeletionEvent &event)
{
    // Removing a download leaves the item on its server, so the lists still hold.
    if (event.isDownloadOnly)
        return;
    bool changed = false;
    QList<MediaItem> kept;
    for (const MediaItem &item : *m_onDeck)
        if (!discoverAffectedBy(item, event.itemId))
            kept << item;
    if (kept.size() < m_onDeck->size()) {
        replaceOnDeck(std::move(kept), m_hasMoreContinueWatching);
        changed = true;
    }
    QList<MediaHub> hubs = *m_hubs;
    bool hubsChanged = false;
    for (MediaHub &hub : hubs) {
        QList<MediaItem> items;
        for (const MediaItem &item : hub.items)
            if (!discoverAffectedBy(item, event.itemId))
                items << item;
        if (items.size() < hub.items.size()) {
            // The hub keeps its reported size here, unlike the hidden-library filter, which sets
            // the new count. A hub whose items are all deleted stays in the list, empty.
            hub = hub.copyWith(items, hub.size);
            hubsChanged = true;
        }
    }
    if (hubsChanged) {
        replaceHubs(std::move(hubs));
        changed = true;
    }
    if (changed)
        safeNotifyListeners();
    // Runs even if nothing shown was removed, and after the notification, so the item disappears
    // before the servers answer.
    refreshContinueWatching();
}

// ---- single item ----

QCoro::Task<void> DiscoverProvider::updateItem(MediaItem item)
{
    const LifeGuard::Token life = m_life.token();
    try {
        const std::optional<QString> serverId = item.serverId();
        if (!serverId || serverId->trimmed().isEmpty() || !m_deps.servers.clientFor)
            co_return;
        const std::shared_ptr<MediaServerClient> client = m_deps.servers.clientFor(*serverId);
        if (!client)
            co_return;
        const std::optional<MediaItem> fresh = co_await client->fetchItem(item.id());
        if (!fresh || !life.alive() || isDisposed())
            co_return;
        // The lists are searched by the key of the item passed in, not by that of the fetched one.
        updateItemInLists(item.globalKey(), *fresh);
        safeNotifyListeners();
    } catch (...) {
        appLogger(lcDiscover())
                .debug(QStringLiteral("Item refresh failed; the lists keep the item as it was"),
                       errorText(std::current_exception()));
    }
}

void DiscoverProvider::updateItemInLists(const QString &globalKey, const MediaItem &fresh)
{
    for (qsizetype i = 0; i < m_onDeck->size(); ++i) {
        if (m_onDeck->at(i).globalKey() == globalKey) {
            QList<MediaItem> copy = *m_onDeck;
            copy[i] = fresh;
            replaceOnDeck(std::move(copy), m_hasMoreContinueWatching);
            // Leaves the loop after the first match, as the row has just been replaced.
            break;
        }
    }
    QList<MediaHub> hubs = *m_hubs;
    bool changed = false;
    for (MediaHub &hub : hubs) {
        for (qsizetype i = 0; i < hub.items.size(); ++i) {
            if (hub.items.at(i).globalKey() == globalKey) {
                QList<MediaItem> items = hub.items;
                items[i] = fresh;
                hub = hub.copyWith(items, hub.size);
                changed = true;
                // Ends the search in this hub only; the same item may also stand in other hubs,
                // and those are updated too.
                break;
            }
        }
    }
    if (changed)
        replaceHubs(std::move(hubs));
}

} // namespace zorvan
