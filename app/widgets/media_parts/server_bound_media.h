#pragma once

#include "app/media/items/media_item.h"
#include "app/media/media_server_client.h"
#include "app/services/servers/provider_extensions.h"

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// The server of an item screen: that of the shown item (the loaded full item
// when there is one, else the item the screen was opened with). A member of
// the screen's state, which answers its hooks.
class ServerBoundMediaMixin
{
public:
    struct Hooks
    {
        // The shown item.
        std::function<std::optional<MediaItem>()> item;
        // The screen's lookup over the multi-server provider; null without one.
        std::function<const ProviderExtensions *()> clientLookup;
        // The screen shows downloads only.
        std::function<bool()> offline;
    };

    explicit ServerBoundMediaMixin(Hooks hooks) : m_hooks(std::move(hooks)) {}

    std::optional<QString> serverBoundServerId() const
    {
        const std::optional<MediaItem> item = m_hooks.item();
        return item ? item->serverId() : std::nullopt;
    }
    // The client of the shown item's server; none while offline, without a
    // server id or without a client.
    std::shared_ptr<MediaServerClient> getServerBoundMediaClient() const
    {
        const std::optional<MediaItem> item = m_hooks.item();
        const ProviderExtensions *lookup = m_hooks.clientLookup();
        if (!item || !lookup)
            return nullptr;
        return lookup->getMediaClientForItemOrNull(*item, m_hooks.offline && m_hooks.offline());
    }

private:
    Hooks m_hooks;
};

} // namespace zorvan
