#include "app/services/servers/server_registry.h"

#include "app/services/services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QCoro::Task<std::optional<QString>> StoredServerEndpoints::read(QString serverId)
{
    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    co_return storage->getServerEndpoint(serverId);
}

QCoro::Task<void> StoredServerEndpoints::save(QString serverId, QString url)
{
    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    co_await storage->saveServerEndpoint(serverId, url);
}

QCoro::Task<void> StoredServerEndpoints::clear(QString serverId)
{
    const std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    co_await storage->clearServerEndpoint(serverId);
}

QCoro::Task<QList<PlexServer>> ServerRegistry::getServers()
{
    try {
        const std::optional<QString> text = co_await m_read();
        if (!text || text->isEmpty())
            co_return QList<PlexServer>{};
        const JsonValue list = DecodedJson::parse(text->toUtf8());
        if (!list.isList())
            throw TypeError(QStringLiteral("servers_list is not a list"));
        QList<PlexServer> servers;
        list.forEachElement([&servers](const JsonValue &entry) {
            try {
                servers << PlexServer::fromJson(entry);
            } catch (const FormatException &) {
                appLogger(lcServers())
                        .debug(QStringLiteral("Skipping a stored server that cannot be read"),
                               errorText(std::current_exception()));
            }
        });
        co_return servers;
    } catch (...) {
        appLogger(lcServers())
                .error(QStringLiteral("Failed to load servers from storage"), errorText(std::current_exception()));
        co_return QList<PlexServer>{};
    }
}

} // namespace zorvan
