/*
 * Holds the list of libraries gathered from the online servers and decides when to load all of it
 * or only a part. Online-server changes enter through syncToOnlineServers, which asks the
 * coordinator for a full load until one has succeeded and afterwards for a delta of the servers
 * missing from m_loadedServerIds. Both kinds of load fetch through the service handed to
 * initialize(), apply the stored order, swap in a new list and notify. Lookups by key and by
 * server are rebuilt lazily when the list has been swapped.
 */
#include "app/services/servers/libraries_provider.h"

#include "app/services/home/data_aggregation_service.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/services_log.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger librariesProviderLog()
{
    return appLogger(lcLibraries());
}

QString idSetText(const QList<QString> &ids)
{
    return QLatin1Char('{') + QStringList(ids).join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// m_libraries starts as an empty list, not a null pointer, since libraries() and the loads
// dereference it unchecked. Subscribing comes last, when every member exists; a listener call
// during it finds m_service null and does nothing.
LibrariesProvider::LibrariesProvider(std::function<bool()> isBindingInProgress,
                                     const SubscribeOnlineServers &subscribeOnlineServers, StorageService &storage,
                                     QObject *parent)
    : DisposableChangeNotifier(parent),
      m_isBindingInProgress(std::move(isBindingInProgress)),
      m_storage(storage),
      m_libraries(std::make_shared<const QList<MediaLibrary>>()),
      m_coordinator([this] { return loadLibrariesInternal(); },
                    [this](QList<QString> ids) { return loadDelta(std::move(ids)); })
{
    m_unsubscribe = subscribeOnlineServers([this](const QSet<QString> &ids) { syncToOnlineServers(ids); });
}

LibrariesProvider::LibrariesProvider(std::function<bool()> isBindingInProgress, MultiServerProvider &servers,
                                     StorageService &storage, QObject *parent)
    : LibrariesProvider(std::move(isBindingInProgress), onlineServersOf(servers), storage, parent)
{}

LibrariesProvider::SubscribeOnlineServers LibrariesProvider::onlineServersOf(MultiServerProvider &servers)
{
    return [&servers](OnlineServersListener listener) {
        const int handle = servers.addOnlineServersListener(std::move(listener));
        return std::function<void()>([provider = QPointer<MultiServerProvider>(&servers), handle] {
            if (provider)
                provider->removeOnlineServersListener(handle);
        });
    };
}

// Unsubscribes before the members go, because the registered listener captures this. After an
// explicit dispose() the call has no effect.
LibrariesProvider::~LibrariesProvider()
{
    dispose();
}

void LibrariesProvider::initialize(DataAggregationService &service)
{
    if (!isDisposed())
        m_service = &service;
}

// Completes normally even when the load fails, since loadLibrariesInternal catches the error;
// callers learn the outcome from loadState() and the list.
QCoro::Task<void> LibrariesProvider::refresh()
{
    if (!m_service) {
        librariesProviderLog().warning(QStringLiteral("LibrariesProvider: Cannot refresh - not initialized"));
        co_return;
    }
    const SharedFuture<void> loading = load();
    co_await loading;
}

SharedFuture<void> LibrariesProvider::load()
{
    return m_coordinator.requestFull();
}

void LibrariesProvider::syncToOnlineServers(const QSet<QString> &visibleOnlineServerIds)
{
    // An empty set starts nothing and removes nothing, so the libraries stay listed when every
    // server goes offline.
    if (isDisposed() || !m_service || visibleOnlineServerIds.isEmpty())
        return;
    // In the initial, loading and error states there is no complete list to add to, so a full load
    // is requested. This is also how a failed or disrupted first load gets its next try.
    if (m_state != LibrariesLoadState::loaded) {
        load();
        return;
    }
    // With a and b loaded and b, d and c visible, the delta is c, d. Sorting is needed for a
    // stable request, as a QSet iterates in no fixed order.
    QList<QString> missing;
    for (const QString &id : visibleOnlineServerIds)
        if (!m_loadedServerIds.contains(id))
            missing.append(id);
    std::sort(missing.begin(), missing.end());
    if (!missing.isEmpty())
        m_coordinator.requestDelta(missing);
}

QCoro::Task<void> LibrariesProvider::loadLibrariesInternal()
{
    if (isDisposed())
        co_return;
    if (!m_service) {
        librariesProviderLog().warning(QStringLiteral("LibrariesProvider: Cannot load libraries - not initialized"));
        co_return;
    }
    // A refresh keeps the loaded state and the old list on show while it runs; a load after an
    // error counts as a first load and shows loading again.
    const bool isRefresh = m_state == LibrariesLoadState::loaded;
    if (!isRefresh) {
        m_state = LibrariesLoadState::loading;
        safeNotifyListeners();
    }
    // The provider may be destroyed while the call runs: the guard tells.
    const QPointer<LibrariesProvider> alive(this);
    try {
        LibrariesAggregation result = co_await m_service->getMediaLibrariesFromAllServers();
        if (!alive || isDisposed())
            co_return;
        if (result.succeededServerIds.isEmpty()) {
            // The old libraries stay, but with no server marked as loaded the next sync sees every
            // visible one as missing and fetches it by delta.
            if (isRefresh) {
                librariesProviderLog().warning(
                        QStringLiteral("LibrariesProvider: refresh failed on all servers; keeping previous libraries"));
                m_loadedServerIds.clear();
                co_return;
            }
            // Keeping the loading state makes the next sync request another full load. Without a
            // cancelled server or a binding in progress, zero successes fall through and end in
            // the loaded state with no server marked.
            if (!result.cancelledServerIds.isEmpty() || (m_isBindingInProgress && m_isBindingInProgress())) {
                librariesProviderLog().debug(QStringLiteral(
                        "LibrariesProvider: first load disrupted (zero successful servers); staying in loading state"));
                co_return;
            }
        }
        QList<MediaLibrary> ordered = applyLibraryOrder(std::move(result.libraries));
        const qsizetype count = ordered.size();
        setLibraries(std::move(ordered));
        // Replaced, not extended: a server that failed this time is left out, so the next sync
        // asks for it again.
        m_loadedServerIds =
                QSet<QString>(result.succeededServerIds.ids().begin(), result.succeededServerIds.ids().end());
        m_state = LibrariesLoadState::loaded;
        librariesProviderLog().info(QStringLiteral("LibrariesProvider: Loaded %1 libraries").arg(count));
        safeNotifyListeners();
    } catch (...) {
        // The guard comes before any member is touched here too, since the exception may arrive
        // after the provider was destroyed.
        if (!alive || isDisposed())
            co_return;
        librariesProviderLog().error(QStringLiteral("LibrariesProvider: Failed to load libraries"),
                                     errorText(std::current_exception()));
        if (!isRefresh) {
            m_state = LibrariesLoadState::error;
            safeNotifyListeners();
        }
    }
}

QCoro::Task<void> LibrariesProvider::loadDelta(QList<QString> serverIds)
{
    if (isDisposed() || !m_service)
        co_return;
    QSet<QString> newIds;
    QList<QString> newIdList;
    // Checked again at the start of the run, because a full load may have covered some of these
    // servers since the request; repeated ids are dropped as well.
    for (const QString &id : serverIds)
        if (!m_loadedServerIds.contains(id) && !newIds.contains(id)) {
            newIds.insert(id);
            newIdList.append(id);
        }
    if (newIds.isEmpty())
        co_return;
    const QPointer<LibrariesProvider> alive(this);
    try {
        const LibrariesAggregation result = co_await m_service->getMediaLibrariesFromAllServers(newIds);
        if (!alive || isDisposed())
            co_return;
        // Earlier entries of the requested servers are left out first, or they would appear twice
        // after a failed refresh that kept the list. With a1, b1 held and b1, b2 fetched for b,
        // the result is a1, b1, b2.
        QList<MediaLibrary> merged;
        for (const MediaLibrary &library : *m_libraries)
            if (!library.serverId || !newIds.contains(*library.serverId))
                merged.append(library);
        merged.append(result.libraries);
        const qsizetype count = result.libraries.size();
        setLibraries(applyLibraryOrder(std::move(merged)));
        for (const QString &id : result.succeededServerIds.ids())
            m_loadedServerIds.insert(id);
        librariesProviderLog().info(QStringLiteral("LibrariesProvider: merged %1 libraries from ").arg(count)
                                    + idSetText(newIdList));
        safeNotifyListeners();
    } catch (...) {
        if (!alive || isDisposed())
            co_return;
        librariesProviderLog().error(QStringLiteral("LibrariesProvider: delta load failed for ") + idSetText(newIdList),
                                     errorText(std::current_exception()));
    }
}

// Libraries named in the stored order come first, the rest follow in the order they arrived. For
// libraries a, b, c and the order c, x, a, c the result is c, a, b: x is unknown, the second c is
// already taken, and b has no place in the order.
QList<MediaLibrary> LibrariesProvider::applyLibraryOrder(QList<MediaLibrary> libraries)
{
    const std::optional<QStringList> order = m_storage.getLibraryOrder();
    if (!order || order->isEmpty())
        return libraries;
    QHash<QString, qsizetype> indexByKey;
    for (qsizetype i = 0; i < libraries.size(); ++i)
        indexByKey.insert(libraries[i].globalKey(), i);
    QList<MediaLibrary> result;
    QList<bool> taken(libraries.size(), false);
    for (const QString &key : *order) {
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd() || taken[*found])
            continue;
        taken[*found] = true;
        result.append(libraries[*found]);
    }
    for (qsizetype i = 0; i < libraries.size(); ++i)
        if (!taken[i])
            result.append(libraries[i]);
    return result;
}

// Always installs a new list object and never edits the old one; ensureLookups relies on this to
// notice a change by comparing pointers.
void LibrariesProvider::setLibraries(QList<MediaLibrary> libraries)
{
    m_libraries = std::make_shared<const QList<MediaLibrary>>(std::move(libraries));
}

// The new order is visible to listeners at once, before the save, and stays in memory if that save
// fails.
void LibrariesProvider::updateLibraryOrder(const QList<MediaLibrary> &ordered)
{
    if (isDisposed())
        return;
    setLibraries(ordered);
    safeNotifyListeners();
    QStringList keys;
    for (const MediaLibrary &library : ordered)
        keys.append(library.globalKey());
    const QPointer<LibrariesProvider> alive(this);
    // The lambda captures nothing: its coroutine outlives the lambda object, so whatever it needs
    // after the wait is passed as a parameter and kept in the coroutine frame. The storage is
    // passed by reference and must outlive the save.
    auto store = [](StorageService &storage, QStringList keys, QPointer<LibrariesProvider> alive) -> QCoro::Task<void> {
        co_await storage.saveLibraryOrder(keys);
        if (alive && !alive->isDisposed())
            librariesProviderLog().debug(QStringLiteral("LibrariesProvider: Updated library order"));
    };
    runDetached(store(m_storage, std::move(keys), alive),
                QStringLiteral("LibrariesProvider: saving the library order failed"));
}

void LibrariesProvider::ensureLookups()
{
    // m_lookupSource shares ownership of the list it was built from, so that address cannot be
    // reused and equal pointers mean an unchanged list. It starts null, which makes the first
    // lookup build the tables.
    if (m_lookupSource == m_libraries)
        return;
    m_byGlobalKey.clear();
    m_countByServer.clear();
    for (const MediaLibrary &library : *m_libraries) {
        m_byGlobalKey.insert(library.globalKey(), library);
        if (library.serverId)
            ++m_countByServer[*library.serverId];
    }
    m_lookupSource = m_libraries;
}

std::optional<MediaLibrary> LibrariesProvider::libraryByGlobalKey(const QString &key)
{
    ensureLookups();
    const auto found = m_byGlobalKey.constFind(key);
    if (found == m_byGlobalKey.constEnd())
        return std::nullopt;
    return *found;
}

int LibrariesProvider::libraryCountForServer(const QString &serverId)
{
    ensureLookups();
    return m_countByServer.value(serverId, 0);
}

std::optional<QString> LibrariesProvider::libraryLabelFor(const MediaItem &item)
{
    // A server with one library needs no label; from two on, the item's own title wins over the
    // name found by its library key.
    if (!item.serverId() || libraryCountForServer(*item.serverId()) <= 1)
        return std::nullopt;
    if (item.libraryTitle())
        return item.libraryTitle();
    if (const std::optional<QString> key = item.libraryGlobalKey())
        if (const std::optional<MediaLibrary> library = libraryByGlobalKey(*key))
            return library->name;
    return std::nullopt;
}

// The service and the subscription stay, so the next sync with visible servers starts a full load
// from the initial state.
void LibrariesProvider::clear()
{
    if (isDisposed())
        return;
    setLibraries({});
    m_state = LibrariesLoadState::initial;
    m_loadedServerIds.clear();
    m_coordinator.clearPending();
    safeNotifyListeners();
    librariesProviderLog().debug(QStringLiteral("LibrariesProvider: Cleared library data"));
}

void LibrariesProvider::dispose()
{
    if (isDisposed())
        return;
    // The member is emptied before the call, so the unsubscription cannot run twice.
    if (m_unsubscribe)
        std::exchange(m_unsubscribe, {})();
    m_coordinator.dispose();
    DisposableChangeNotifier::dispose();
}

} // namespace zorvan
