/*
 * Stores the chosen endpoint of each server and loads the saved server list. The endpoint methods
 * ask the preferences for the storage on each call, and getServers() turns its stored text into
 * PlexServer values.
 */
#include "app/services/server_registry.h"

#include "app/services/preference_services.h"
#include "app/services/services_log.h"
#include "app/services/storage_service.h"
#include "app/utils/app_logger.h"
#include "app/utils/errors.h"

namespace zorvan {

QCoro::Task<std::optional<QString>> StoredServerEndpoints::read(QString serverId)
{
    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    co_return storage->getServerEndpoint(serverId);
}

QCoro::Task<void> StoredServerEndpoints::save(QString serverId, QString url)
{
    // The local pointer keeps the storage alive until the awaited write is done.
    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    co_await storage->saveServerEndpoint(serverId, url);
}

QCoro::Task<void> StoredServerEndpoints::clear(QString serverId)
{
    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    co_await storage->clearServerEndpoint(serverId);
}

// Nothing stored and a failed load both give an empty list; only the log tells them apart.
QCoro::Task<QList<PlexServer>> ServerRegistry::getServers()
{
    try {
        const std::optional<QString> text = co_await m_read();
        if (!text || text->isEmpty())
            co_return QList<PlexServer>{};
        const Json list = parseJson(*text);
        // Thrown to reach the handler below, which logs it like a read or parse error.
        if (!list.is_array())
            throw TypeError(QStringLiteral("servers_list is not a list"));
        QList<PlexServer> servers;
        for (const Json &entry : list) {
            // An entry that cannot be read as a server is skipped, and the others still load.
            if (auto server = PlexServer::fromJson(entry))
                servers << *server;
        }
        co_return servers;
    } catch (...) {
        appLogger(lcServers())
                .error(QStringLiteral("Failed to load servers from storage"), errorText(std::current_exception()));
        co_return QList<PlexServer>{};
    }
}

} // namespace zorvan
