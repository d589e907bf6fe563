/*
 * Holds the current Top 10 rows, loads them through TrendingCatalog and notifies listeners when
 * they change. load() starts loadOnce or returns the future of the running one, so at most one
 * load is stored in m_running. Each change of the hidden libraries ends the m_hiddenChanges token
 * that a running load took; that load then discards its rows and starts a successor. m_life covers
 * the other case, the provider being destroyed during a wait.
 */
#include "app/services/home/trending_provider.h"

#include "app/services/home/tmdb_trending_api.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// m_catalog keeps a reference to *m_api, so m_api must stay declared before m_catalog in the
// class: members are built in declaration order and destroyed in reverse. An empty `now` is
// replaced by the UTC system clock.
TrendingProvider::TrendingProvider(OnlineClients clients, HiddenLibrariesProvider *hiddenLibraries,
                                   std::unique_ptr<TmdbTrendingApi> api, std::function<QDateTime()> now,
                                   QObject *parent)
    : DisposableChangeNotifier(parent),
      m_clients(std::move(clients)),
      m_hidden(hiddenLibraries),
      m_api(std::move(api)),
      m_catalog(*m_api,
                now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTimeUtc(); })),
      m_rows(TrendingCatalog::empty())
{
    if (m_hidden)
        connect(m_hidden, &HiddenLibrariesProvider::changed, this, &TrendingProvider::onHiddenLibrariesChanged);
}

TrendingProvider::~TrendingProvider()
{
    // Disconnecting first keeps a hidden-library change from starting a load while the object goes
    // away; ending m_life then stops the loads already waiting.
    dispose();
    m_life.end();
}

bool TrendingProvider::isAvailable() const
{
    return m_api->config().isAvailable();
}

void TrendingProvider::dispose()
{
    if (isDisposed())
        return;
    if (m_hidden)
        disconnect(m_hidden, nullptr, this, nullptr);
    DisposableChangeNotifier::dispose();
}

SharedFuture<void> TrendingProvider::load()
{
    if (isDisposed())
        return SharedFuture<void>::completed();
    if (!isAvailable()) {
        logTmdbUnavailableOnce(m_unavailableLogged);
        return SharedFuture<void>::completed();
    }
    if (m_running)
        return *m_running;
    const SharedFuture<void> future = share(loadOnce());
    // loadOnce may finish without suspending, and its reset of m_running has then already
    // happened. Storing the finished future would make later calls return it and load nothing.
    if (!future.isReady())
        m_running = future;
    return future;
}

QCoro::Task<void> TrendingProvider::loadOnce()
{
    const LifeGuard::Token life = m_life.token();
    bool again = false;
    try {
        const ServerClientList clients = m_clients ? m_clients() : ServerClientList();
        if (m_hidden) {
            // Waits until the hidden libraries are read, so the scan does not filter with an
            // incomplete set.
            const SharedFuture<void> ready = m_hidden->initFuture();
            co_await life.guard(ready);
        }
        // A change of the hidden libraries from now on makes these rows stale.
        const LifeGuard::Token hiddenAsRead = m_hiddenChanges.current();
        HiddenLibrariesProvider *hidden = m_hidden;
        // Captures the token and the pointer instead of this, because the catalog calls it between
        // waits, when the provider may be gone.
        const auto isHidden = [hidden, life](const MediaLibrary &library) {
            return life.alive() && hidden && hidden->hiddenLibraryKeys().contains(library.globalKey());
        };
        const auto isStale = [life, hiddenAsRead] { return !life.alive() || !hiddenAsRead.alive(); };
        const TrendingCatalog::Rows rows = co_await life.guard(m_catalog.trendingRows(clients, isHidden, isStale));
        appLogger(lcServers())
                .debug(QStringLiteral("Trending rows: %1 movies, %2 shows")
                               .arg(rows->movies.size())
                               .arg(rows->shows.size()));
        if (isStale()) {
            // A library was hidden while these rows were read: they may hold its titles.
            again = true;
        } else if (!isDisposed() && rows != m_rows) {
            m_rows = rows;
            safeNotifyListeners();
        }
    } catch (...) {
        if (life.alive())
            appLogger(lcServers()).warning(QStringLiteral("Trending rows failed"), errorText(std::current_exception()));
    }
    // Past this point members are used, which needs a living provider.
    if (!life.alive())
        co_return;
    // Has to be cleared before load(), which would otherwise hand back this very load instead of
    // starting a new one.
    m_running.reset();
    if (again && !isDisposed())
        load();
}

void TrendingProvider::onHiddenLibrariesChanged()
{
    if (isDisposed())
        return;
    // Marks a running load as stale, and that load starts the next one itself when it ends. This
    // is why load() is called here just when none is running.
    m_hiddenChanges.supersede();
    m_catalog.dropCache();
    if (!m_running)
        load();
}

} // namespace zorvan
