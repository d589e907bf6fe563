/*
 * Fetches an item again through its server's client and hands the result to the host, checking
 * before and after the wait that the host can still take it.
 */
#include "app/widgets/media_parts/item_updatable.h"

#include "app/media/media_server_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/theme/theme_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QCoro::Task<> ItemUpdatable::updateItem(MediaItem item)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> serverId = item.serverId();
    if (!isItemHostMounted() || !serverId || serverId->isEmpty())
        co_return;
    try {
        const ProviderExtensions *lookup = itemClientLookup();
        const std::shared_ptr<MediaServerClient> client =
                lookup ? lookup->tryGetMediaClientForServer(serverId) : nullptr;
        if (!client)
            co_return;
        const std::optional<MediaItem> fresh = co_await client->fetchItem(item.id());
        // The host may be gone after the wait, so the token is tested before any member is called.
        // The key comes from the item passed in, which is what the lists hold.
        if (fresh && life.alive() && isItemHostMounted())
            updateItemInLists(item.globalKey(), *fresh);
    } catch (...) {
        // The lists keep the old item.
        appLogger(lcTheme()).debug(QStringLiteral("Item refresh skipped"), errorText(std::current_exception()));
    }
}

} // namespace zorvan
