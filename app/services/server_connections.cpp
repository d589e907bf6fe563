/*
 * Describes the addresses of a Plex server and holds the factories that create server clients.
 * PlexServer is parsed leniently from JSON and then classifies its addresses and puts them in
 * order. ServerClientFactories must be filled by the register methods before its getters are
 * called, as these throw when nothing is registered.
 */
#include "app/services/server_connections.h"

#include "app/utils/errors.h"
#include "app/utils/url_utils.h"

namespace zorvan {

namespace {
// A missing key and a value of another type both read as an empty string, so one odd member does
// not reject the whole server.
QString jsonText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
bool jsonBool(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

// Both sides lose a trailing slash before they are compared. The search goes on past a match that
// is not a relay, so one relay entry for the address is enough.
bool PlexServer::isRelayUrl(const QString &url) const
{
    const QString wanted = stripTrailingSlash(url);
    for (const PlexServerConnection &c : connections) {
        if (c.relay && stripTrailingSlash(c.uri) == wanted)
            return true;
    }
    return false;
}

// The first matching connection decides, and relay is tested before local: an entry with both
// flags is labelled Relay. An address not in the list counts as Remote.
QString PlexServer::connectionTypeLabel(const QString &url) const
{
    const QString wanted = stripTrailingSlash(url);
    for (const PlexServerConnection &c : connections) {
        if (stripTrailingSlash(c.uri) == wanted)
            return c.relay ? QStringLiteral("Relay") : c.local ? QStringLiteral("Local") : QStringLiteral("Remote");
    }
    return QStringLiteral("Remote");
}

// The given address stays in front even if no connection has it. The rest follow as local, remote
// and relay, without repeats. With relay X, remote R and local L, starting from R gives R, L, X.
QStringList PlexServer::prioritizedEndpointUrls(const QString &first) const
{
    QStringList out{first};
    const auto add = [&](auto wanted) {
        for (const PlexServerConnection &c : connections) {
            if (wanted(c) && !out.contains(c.uri))
                out << c.uri;
        }
    };
    add([](const PlexServerConnection &c) { return c.local && !c.relay; });
    add([](const PlexServerConnection &c) { return !c.local && !c.relay; });
    // Takes local relays too, which the first pass left out, so each connection falls into exactly
    // one of the three groups.
    add([](const PlexServerConnection &c) { return c.relay; });
    return out;
}

std::optional<PlexServer> PlexServer::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    PlexServer server{.name = jsonText(json, "name"),
                      .clientIdentifier = jsonText(json, "clientIdentifier"),
                      .accessToken = jsonText(json, "accessToken"),
                      .owned = jsonBool(json, "owned")};
    // The identifier is the one member a server cannot do without. Trimming serves only this test;
    // the stored value keeps its spaces.
    if (server.clientIdentifier.trimmed().isEmpty())
        return std::nullopt;
    if (const auto list = json.find("connections"); list != json.end() && list->is_array()) {
        for (const Json &c : *list) {
            // Entries without an address are dropped, so a server may end up with no connections
            // at all.
            if (c.is_object() && !jsonText(c, "uri").isEmpty())
                server.connections << PlexServerConnection{jsonText(c, "uri"), jsonBool(c, "local"),
                                                           jsonBool(c, "relay")};
        }
    }
    return server;
}

void ServerClientFactories::registerPlex(Plex factories)
{
    // Checked before the assignment, so a refused registration leaves the earlier one in force.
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
    // Each backend has its own entry, and registering it again replaces the factories.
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
