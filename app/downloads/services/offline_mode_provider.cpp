/*
 * Combines two inputs, the connectivity monitor's readings and the status of the media servers,
 * into one offline answer and tells listeners when it changes. Readings set the link list and the
 * network flag, while the provider's changes and the manager's status stream settle whether the
 * server status is known; the reason is computed from these afresh at each call. The last offline
 * and Wi-Fi/Ethernet answers are kept as a baseline, and later events are compared with it before
 * changed() is sent. initialize() must run for the monitor and the status stream to be followed,
 * whereas the provider is followed from construction.
 */
#include "app/downloads/services/offline_mode_provider.h"

#include "app/downloads/services/offline_watch_log.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// The one definition of this category; the offline watch provider and the watch sync service log
// through it too.
Q_LOGGING_CATEGORY(lcOfflineWatch, "zorvan.downloads.offline")

namespace {

// One matching link is enough: {ethernet, other} gives true, {other} gives false.
bool holdsWifiOrEthernet(const QStringList &kinds)
{
    return kinds.contains(connectivity::wifi) || kinds.contains(connectivity::ethernet);
}

} // namespace

QString offlineModeReasonText(OfflineModeReason reason)
{
    return QStringLiteral("OfflineModeReason.") + enumName(reason);
}

OfflineModeProvider::OfflineModeProvider(MultiServerManager *manager, MultiServerProvider *provider, QObject *parent)
    : QObject(parent), m_manager(manager), m_provider(provider)
{
    // Runs before the baseline is taken, so m_lastOffline already reflects a provider that has
    // connected servers or an explicit filter.
    markServerStatusKnownIfSettled();
    m_lastOffline = isOffline();
    if (m_provider)
        m_providerConnection =
                connect(m_provider, &MultiServerProvider::changed, this, &OfflineModeProvider::onProviderChanged);
}

OfflineModeProvider::~OfflineModeProvider()
{
    dispose();
}

void OfflineModeProvider::setConnectivityMonitor(ConnectivityMonitor *monitor)
{
    if (m_monitor == monitor)
        return;
    if (m_monitor && m_listening)
        m_monitor->stopListening();
    // Must be cleared with the old monitor, because subscribeToMonitor() returns early while it is
    // set and the new monitor would stay unheard.
    m_listening = false;
    m_monitor = monitor;
    // Before initialize() the monitor is only stored. If initialize() is still waiting for its
    // check, this subscribes already, and the later call there finds m_listening set and does
    // nothing.
    if (m_monitor && m_initialized && !m_disposed)
        subscribeToMonitor();
}

// The order of the tests decides which reason wins. Without a network the answer is
// noNetworkConnection even if the provider still lists connected servers, and until the server
// status is known it is waitingForServerStatus, which isOffline() does not count as offline, so a
// starting application is not reported as offline too early.
OfflineModeReason OfflineModeProvider::offlineReason() const
{
    if (!m_hasNetwork)
        return OfflineModeReason::noNetworkConnection;
    if (!m_serverStatusKnown || !m_provider)
        return OfflineModeReason::waitingForServerStatus;
    const QStringList expected = m_provider->expectedServerIds();
    if (expected.isEmpty())
        return OfflineModeReason::noKnownVisibleServers;
    // Compares counts, not ids: 2 expected servers with 2 auth errors end here, 1 of 2 goes on to
    // the connection test. The empty case has returned above, so 0 == 0 cannot match.
    if (m_provider->authErrorServerIds().size() == expected.size())
        return OfflineModeReason::onlyAuthErrorServers;
    return hasServerConnection() ? OfflineModeReason::online : OfflineModeReason::noServerConnection;
}

bool OfflineModeProvider::isOffline() const
{
    const OfflineModeReason reason = offlineReason();
    return reason == OfflineModeReason::noNetworkConnection || reason == OfflineModeReason::noServerConnection;
}

bool OfflineModeProvider::hasServerConnection() const
{
    return m_provider && m_provider->hasConnectedServers();
}

bool OfflineModeProvider::hasWifiOrEthernet() const
{
    return holdsWifiOrEthernet(m_connectivity);
}

QCoro::Task<void> OfflineModeProvider::initialize()
{
    if (m_initialized || m_disposed)
        co_return;
    // Set before the first wait, so that a second call made while the check is pending returns
    // instead of subscribing again.
    m_initialized = true;
    const LifeGuard::Token life = m_life.token();
    co_await life.guard(updateConnectionFlags());
    // dispose() may have run during the wait; going on would create a status subscription after
    // the step that drops it.
    if (m_disposed)
        co_return;
    subscribeToMonitor();
    if (m_manager)
        m_statusSubscription.emplace(m_manager->statusStream().listen([this](const ServerStatusMap &) {
            if (m_disposed)
                return;
            // The content of the message does not matter: its arrival settles the status, and from
            // then on a lack of connected servers can count as noServerConnection.
            m_serverStatusKnown = true;
            notifyIfOfflineChanged();
        }));
    // The first check changes the network flag without sending changed(), so the baseline is taken
    // again here and one unconditional notification follows.
    m_lastOffline = isOffline();
    notifyListeners();
}

QCoro::Task<void> OfflineModeProvider::updateConnectionFlags()
{
    if (!m_monitor)
        co_return;
    const LifeGuard::Token life = m_life.token();
    try {
        QStringList results;
        try {
            results = co_await life.guard(namedTimeout(m_monitor->checkConnectivity(), kConnectivityCheckTimeoutMs,
                                                       QStringLiteral("Connectivity check")));
        } catch (const TimeoutException &) {
            appLogger(lcOfflineWatch())
                    .debug(QStringLiteral("Connectivity check timed out; assuming a network is present"));
            // A timeout is treated as a reading, not as a failure: the list becomes {other}, so
            // the network counts as present but Wi-Fi/Ethernet does not.
            results = QStringList{connectivity::other};
        }
        // An empty list does not contain none and would otherwise pass the test below as a present
        // network.
        if (results.isEmpty())
            results = QStringList{connectivity::none};
        const bool readingChanged = results != m_connectivity;
        m_connectivity = results;
        m_lastWifiOrEthernet = holdsWifiOrEthernet(results);
        m_hasNetwork = !results.contains(connectivity::none);
        if (readingChanged)
            Q_EMIT connectivityChanged();
    } catch (...) {
        appLogger(lcOfflineWatch())
                .debug(QStringLiteral("Connectivity check failed; assuming a network is present"),
                       errorText(std::current_exception()));
        // This branch sets only the flag and leaves the link list as it stands.
        m_hasNetwork = true;
    }
}

void OfflineModeProvider::subscribeToMonitor()
{
    if (!m_monitor || m_listening)
        return;
    try {
        // The previous reading lives in a shared_ptr, so the handler can change it without being
        // mutable and copies of the handler share it. It starts empty, which lets the first
        // reading through even when it equals m_connectivity.
        m_monitor->listen(
                [this, previous = std::make_shared<std::optional<QStringList>>()](const QStringList &results) {
                    // Only readings that differ from the one before.
                    if (*previous && **previous == results)
                        return;
                    *previous = results;
                    applyConnectivityResults(results);
                },
                [this] {
                    appLogger(lcOfflineWatch())
                            .debug(QStringLiteral("Connectivity stream failed; assuming a network is present"));
                    m_hasNetwork = true;
                });
        // Reached only when listen() did not throw; otherwise the flag stays false and
        // stopListening() is not called for a subscription that was not made.
        m_listening = true;
    } catch (...) {
        appLogger(lcOfflineWatch())
                .debug(QStringLiteral("Connectivity stream unavailable; assuming a network is present"),
                       errorText(std::current_exception()));
        m_hasNetwork = true;
    }
}

void OfflineModeProvider::applyConnectivityResults(QStringList results)
{
    if (m_disposed)
        return;
    if (results.isEmpty())
        results = QStringList{connectivity::none};
    const bool hadNetwork = m_hasNetwork;
    const bool readingChanged = results != m_connectivity;
    m_connectivity = std::move(results);
    m_hasNetwork = !m_connectivity.contains(connectivity::none);
    const bool fast = hasWifiOrEthernet();
    const bool offline = isOffline();
    if (readingChanged)
        Q_EMIT connectivityChanged();
    // A move from Wi-Fi to Ethernet changes the list but none of these three values, so only
    // connectivityChanged() is sent. From Wi-Fi to {other} the fast flag falls and changed()
    // follows as well.
    if (hadNetwork != m_hasNetwork || fast != m_lastWifiOrEthernet || offline != m_lastOffline) {
        m_lastWifiOrEthernet = fast;
        m_lastOffline = offline;
        notifyListeners();
    }
}

void OfflineModeProvider::updateMultiServerProvider(MultiServerProvider *provider)
{
    if (provider == m_provider || m_disposed)
        return;
    // Without this the former provider's changes would go on calling onProviderChanged().
    if (m_providerConnection)
        disconnect(m_providerConnection);
    m_provider = provider;
    if (m_provider)
        m_providerConnection =
                connect(m_provider, &MultiServerProvider::changed, this, &OfflineModeProvider::onProviderChanged);
    markServerStatusKnownIfSettled();
    notifyIfOfflineChanged();
}

void OfflineModeProvider::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that a handler reached during the steps below returns at once and
    // notifyListeners() stays silent. The destructor calls this method again, which the test above
    // makes harmless.
    m_disposed = true;
    m_life.end();
    if (m_providerConnection)
        disconnect(m_providerConnection);
    m_statusSubscription.reset();
    if (m_monitor && m_listening)
        m_monitor->stopListening();
    m_listening = false;
    m_monitor = nullptr;
}

void OfflineModeProvider::onProviderChanged()
{
    if (m_disposed)
        return;
    markServerStatusKnownIfSettled();
    notifyIfOfflineChanged();
}

// Works in one direction only: m_serverStatusKnown is not set back to false, even when another
// provider is followed later. An explicit visibility filter settles it without a connected server.
void OfflineModeProvider::markServerStatusKnownIfSettled()
{
    if (m_serverStatusKnown || !m_provider)
        return;
    if (m_provider->hasConnectedServers() || m_provider->hasExplicitVisibleServerFilter())
        m_serverStatusKnown = true;
}

void OfflineModeProvider::notifyIfOfflineChanged()
{
    const bool offline = isOffline();
    if (offline == m_lastOffline)
        return;
    // Stored before the signal, so a slot that leads back here compares with the new value and
    // does not notify twice.
    m_lastOffline = offline;
    notifyListeners();
}

void OfflineModeProvider::notifyListeners()
{
    if (!m_disposed)
        Q_EMIT changed();
}

} // namespace zorvan
