#include "app/services/servers/server_connections.h"

#include "app/utils/errors.h"

namespace zorvan {

void ServerClientFactories::registerPlex(Plex factories)
{
    if (!factories.connectionSearch || !factories.client)
        throw ArgumentError(QStringLiteral("A Plex registration needs a connection search and a client factory"));
    m_plex = std::move(factories);
}

void ServerClientFactories::registerMediaBrowser(MediaBackend backend, MediaBrowser factories)
{
    if (!usesMediaBrowserApi(backend))
        throw ArgumentError(QStringLiteral("Not a Jellyfin or Emby backend: ") + mediaBackendId(backend));
    if (!factories.client)
        throw ArgumentError(QStringLiteral("A Jellyfin or Emby registration needs a client factory"));
    m_mediaBrowser.insert_or_assign(backend, std::move(factories));
}

const ServerClientFactories::Plex &ServerClientFactories::plex() const
{
    if (!m_plex)
        throw StateError(QStringLiteral("No Plex client factory is set"));
    return *m_plex;
}

const ServerClientFactories::MediaBrowser &ServerClientFactories::mediaBrowser(MediaBrowserDialect dialect) const
{
    const auto it = m_mediaBrowser.find(backendOf(dialect));
    if (it == m_mediaBrowser.end())
        throw StateError(dialect == MediaBrowserDialect::emby ? QStringLiteral("No Emby client factory is set")
                                                              : QStringLiteral("No Jellyfin client factory is set"));
    return it->second;
}

} // namespace zorvan
