/*
 * Serves the sync rules page from the context's providers and merges three sources of change into
 * one listener: downloads, servers and the stored connections. The first two are connected only
 * while a listener is set; the connection watch runs from construction to destruction, so
 * storedConnections stays current without one. The class is no QObject, so its connections have to
 * be cut by hand before it goes.
 */
#include "app/downloads/screens/context_sync_rules_screen_environment.h"

#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/downloads/services/download_provider.h"
#include "app/media/media_server_client.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"

namespace zorvan {

ContextSyncRulesScreenEnvironment::ContextSyncRulesScreenEnvironment(AppContext &context, QQuickItem *view,
                                                                     std::shared_ptr<DownloadDialogHost> dialogHost)
    : m_context(context),
      m_dialogs(dialogHost ? std::move(dialogHost) : contextDownloadDialogHost(context, view)),
      m_downloads(contextDownloadRequests(context))
{
    m_view.setView(view);
    // The list is replaced before the listener runs, so a listener that reads storedConnections
    // sees the new state.
    m_connectionChanges.emplace(
            context.connectionRegistry().watchConnections([this](const std::vector<Connection> &connections) {
                m_connections = QList<Connection>(connections.begin(), connections.end());
                if (m_listener)
                    m_listener();
            }));
}

ContextSyncRulesScreenEnvironment::~ContextSyncRulesScreenEnvironment()
{
    // The lambdas handed to Qt and to the registry capture this, so both kinds of subscription end
    // here before the members they use are destroyed.
    stopListening();
    m_connectionChanges.reset();
}

std::optional<MediaItem> ContextSyncRulesScreenEnvironment::resolvedMetadata(const QString &globalKey) const
{
    return m_context.downloadProvider().metadataStore().resolved(globalKey);
}

QString ContextSyncRulesScreenEnvironment::registeredServerName(const QString &serverId) const
{
    const std::shared_ptr<MediaServerClient> client = m_context.serverManager().getClient(serverId);
    return client ? client->serverName() : QString();
}

bool ContextSyncRulesScreenEnvironment::hasAuthError(const QString &serverId) const
{
    return m_context.serverProvider().authErrorServerIds().contains(serverId);
}

bool ContextSyncRulesScreenEnvironment::isServerVisible(const QString &serverId) const
{
    const MultiServerManager &servers = m_context.serverManager();
    // A server without a registered client counts as hidden, whatever the manager's visibility
    // answer is.
    return servers.getClient(serverId) && servers.isServerVisible(serverId);
}

bool ContextSyncRulesScreenEnvironment::isServerOnline(const QString &serverId) const
{
    return m_context.serverProvider().isServerOnline(serverId);
}

void ContextSyncRulesScreenEnvironment::setChangeListener(std::function<void()> listener)
{
    // Dropping the old connections first keeps a second call from notifying twice; an empty
    // listener thus simply ends the notifications.
    stopListening();
    m_listener = std::move(listener);
    if (!m_listener)
        return;
    const auto changed = [this] {
        if (m_listener)
            m_listener();
    };
    m_downloadChanges = QObject::connect(&m_context.downloadProvider(), &DownloadProvider::changed, changed);
    m_serverChanges = QObject::connect(&m_context.serverProvider(), &MultiServerProvider::changed, changed);
}

void ContextSyncRulesScreenEnvironment::stopListening()
{
    QObject::disconnect(m_downloadChanges);
    QObject::disconnect(m_serverChanges);
    m_listener = {};
}

} // namespace zorvan
