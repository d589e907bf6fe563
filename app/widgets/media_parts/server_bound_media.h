#pragma once

#include "app/media/items/media_item.h"
#include "app/media/media_server_client.h"
#include "app/services/servers/provider_extensions.h"

#include <memory>
#include <optional>

namespace zorvan {

// The server of an item screen: that of the shown item (the loaded full item
// when there is one, else the item the screen was opened with).
template <typename Base>
class ServerBoundMediaMixin : public Base
{
public:
    using Base::Base;

    std::optional<QString> serverBoundServerId() const
    {
        const std::optional<MediaItem> item = serverBoundItem();
        return item ? item->serverId() : std::nullopt;
    }
    // The client of the shown item's server; none while offline, without a
    // server id or without a client.
    std::shared_ptr<MediaServerClient> getServerBoundMediaClient() const
    {
        const std::optional<MediaItem> item = serverBoundItem();
        const ProviderExtensions *lookup = itemClientLookup();
        if (!item || !lookup)
            return nullptr;
        return lookup->getMediaClientForItemOrNull(*item, isServerBoundOffline());
    }

protected:
    virtual std::optional<MediaItem> serverBoundItem() const = 0;
    // The screen's lookup over the multi-server provider; null without one.
    virtual const ProviderExtensions *itemClientLookup() const = 0;
    virtual bool isServerBoundOffline() const { return false; }
};

} // namespace zorvan
