#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/utils/async/coalesced_load_coordinator.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class DataAggregationService;
class MultiServerProvider;
class StorageService;

ZORVAN_ENUM(LibrariesLoadState, initial, loading, loaded, error)

// The libraries of every connected server in the user's order. Loaded through
// the aggregation service, kept up with servers coming online (their libraries
// are added without reloading the rest), looked up by library global key.
// No operation throws; after dispose() it is inert. UI thread only.
class LibrariesProvider : public DisposableChangeNotifier
{
public:
    using OnlineServersListener = std::function<void(const QSet<QString> &visibleOnlineServerIds)>;
    // Registers a listener of the visible online servers; gives the call that
    // unregisters it.
    using SubscribeOnlineServers = std::function<std::function<void()>(OnlineServersListener)>;

    LibrariesProvider(std::function<bool()> isBindingInProgress, const SubscribeOnlineServers &subscribeOnlineServers,
                      StorageService &storage, QObject *parent = nullptr);
    // Follows the visible online servers of `servers` (onlineServersOf).
    LibrariesProvider(std::function<bool()> isBindingInProgress, MultiServerProvider &servers, StorageService &storage,
                      QObject *parent = nullptr);

    // The online-servers listeners of `servers` as a subscription; the call
    // it gives back does nothing once `servers` is gone.
    static SubscribeOnlineServers onlineServersOf(MultiServerProvider &servers);
    ~LibrariesProvider() override;

    // Starts nothing; ignored after dispose.
    void initialize(DataAggregationService &service);

    QList<MediaLibrary> libraries() const { return *m_libraries; }
    LibrariesLoadState loadState() const { return m_state; }

    // A full load over every online server, awaited.
    QCoro::Task<void> refresh();
    void syncToOnlineServers(const QSet<QString> &visibleOnlineServerIds);
    void updateLibraryOrder(const QList<MediaLibrary> &ordered);

    std::optional<MediaLibrary> libraryByGlobalKey(const QString &key);
    int libraryCountForServer(const QString &serverId);
    // The library title to show beside an item, when its server has several.
    std::optional<QString> libraryLabelFor(const MediaItem &item);

    void clear();
    void dispose() override;

private:
    using LibraryList = std::shared_ptr<const QList<MediaLibrary>>;

    SharedFuture<void> load();
    QCoro::Task<void> loadLibrariesInternal();
    QCoro::Task<void> loadDelta(QList<QString> serverIds);
    QList<MediaLibrary> applyLibraryOrder(QList<MediaLibrary> libraries);
    void setLibraries(QList<MediaLibrary> libraries);
    void ensureLookups();

    std::function<bool()> m_isBindingInProgress;
    std::function<void()> m_unsubscribe;
    StorageService &m_storage;
    DataAggregationService *m_service = nullptr;
    LibraryList m_libraries;
    LibrariesLoadState m_state = LibrariesLoadState::initial;
    CoalescedLoadCoordinator<QString> m_coordinator;
    QSet<QString> m_loadedServerIds;
    LibraryList m_lookupSource;
    QHash<QString, MediaLibrary> m_byGlobalKey;
    QHash<QString, int> m_countByServer;
};

} // namespace zorvan
