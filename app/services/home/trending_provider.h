#pragma once

#include "app/media/media_server_client.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/services/home/trending_catalog.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class HiddenLibrariesProvider;
class TmdbTrendingApi;

// The two Top 10 rows of the home screen. Loads share the running one;
// rows from the cache are the same object and notify no one. A change of the
// hidden libraries drops the cache and loads again; when it comes while a
// load runs, that load's rows are neither shown nor cached and one more load
// follows it. Off (no request, empty rows) when TMDB is not configured.
// UI thread only.
class TrendingProvider : public DisposableChangeNotifier
{
    Q_OBJECT
public:
    // The online clients of every server (no visibility filter), in the manager's order.
    using OnlineClients = std::function<ServerClientList()>;

    TrendingProvider(OnlineClients clients, HiddenLibrariesProvider *hiddenLibraries,
                     std::unique_ptr<TmdbTrendingApi> api, std::function<QDateTime()> now = {},
                     QObject *parent = nullptr);
    ~TrendingProvider() override;

    const TrendingCatalog::Rows &rows() const { return m_rows; }
    bool isAvailable() const;
    SharedFuture<void> load();
    void dispose() override;

private:
    QCoro::Task<void> loadOnce();
    void onHiddenLibrariesChanged();

    OnlineClients m_clients;
    HiddenLibrariesProvider *m_hidden;
    std::unique_ptr<TmdbTrendingApi> m_api;
    TrendingCatalog m_catalog;
    TrendingCatalog::Rows m_rows;
    std::optional<SharedFuture<void>> m_running;
    bool m_unavailableLogged = false;
    LifeGuard m_hiddenChanges; // superseded by each change of the hidden libraries
    LifeGuard m_life;
};

} // namespace zorvan
