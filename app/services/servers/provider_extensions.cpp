/*
 * Finds the server client a screen needs, starting from a server id, a library or an item, and
 * maps content ratings and library types to their display form. The lookups go through the
 * ServerClientLookup interface, which ProviderLookup implements over the provider. The tryGet and
 * OrNull methods answer null when there is no lookup or client, while the others throw: StateError
 * without a lookup, NoClientAvailableException without a client.
 */
#include "app/services/servers/provider_extensions.h"

#include "app/i18n/translations.h"
#include "app/media/items/server_id.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/servers/server_connections.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

#include <QRegularExpression>

namespace zorvan {

namespace {

// Reduces a missing and an invalid id to the same nullopt, so callers have one case to handle.
std::optional<QString> presentServerId(const std::optional<QString> &serverId)
{
    if (!serverId || !ServerId::isValid(*serverId))
        return std::nullopt;
    return serverId;
}

// Holds the provider by reference, so the provider must outlive the lookup.
class ProviderLookup final : public ServerClientLookup
{
public:
    explicit ProviderLookup(MultiServerProvider &provider) : m_provider(provider) {}
    std::shared_ptr<MediaServerClient> client(const QString &serverId) const override
    {
        return m_provider.getClientForServer(serverId);
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &serverId) const override
    {
        return m_provider.getPlexClientForServer(serverId);
    }
    QStringList visibleOnlineServerIds() const override { return m_provider.onlineServerIds(); }

private:
    MultiServerProvider &m_provider;
};

} // namespace

std::unique_ptr<ServerClientLookup> serverClientLookup(MultiServerProvider &provider)
{
    return std::make_unique<ProviderLookup>(provider);
}

ProviderExtensions::ProviderExtensions(const ServerClientLookup *provider, const i18n::Translations &texts)
    : m_provider(provider), m_texts(texts)
{}

// Does not return, which is why callers may dereference their id or client right after the check
// that leads here.
void ProviderExtensions::throwNoClient() const
{
    throw NoClientAvailableException(m_texts.errors()->noClientAvailable());
}

const ServerClientLookup &ProviderExtensions::requireProvider() const
{
    if (!m_provider)
        throw StateError(QStringLiteral("No MultiServerProvider is available to this screen"));
    return *m_provider;
}

std::shared_ptr<MediaServerClient>
ProviderExtensions::tryGetMediaClientForServer(const std::optional<QString> &serverId) const
{
    if (!serverId || !m_provider)
        return nullptr;
    return m_provider->client(*serverId);
}

std::shared_ptr<MediaServerClient> ProviderExtensions::getMediaClientForServer(const QString &serverId) const
{
    auto client = requireProvider().client(serverId);
    if (!client)
        throwNoClient();
    return client;
}

std::shared_ptr<MediaServerClient> ProviderExtensions::getMediaClientForLibrary(const MediaLibrary &library) const
{
    const auto serverId = presentServerId(library.serverId);
    if (!serverId)
        throwNoClient();
    return getMediaClientForServer(*serverId);
}

std::shared_ptr<MediaServerClient> ProviderExtensions::getMediaClientForItemOrNull(const MediaItem &item,
                                                                                   bool isOffline) const
{
    // Offline playback gets no client even when the item's server is connected.
    if (isOffline)
        return nullptr;
    return tryGetMediaClientForServer(presentServerId(item.serverId()));
}

// Tries the preferred server first, then the visible online servers in their listed order, and
// returns the first client found. With preferred C lacking a client and A and B online, A's client
// wins if it has one. The preferred server is not tested for being visible or online. m_provider
// must not be null; callers check it beforehand.
template <typename Client, typename Lookup>
std::shared_ptr<Client> ProviderExtensions::resolvePrioritized(const std::optional<QString> &preferredServerId,
                                                               Lookup lookup) const
{
    if (preferredServerId) {
        if (auto client = lookup(ServerId(*preferredServerId).value()))
            return client;
    }
    for (const QString &candidate : m_provider->visibleOnlineServerIds()) {
        if (auto client = lookup(ServerId(candidate).value()))
            return client;
    }
    return nullptr;
}

std::shared_ptr<MediaServerClient>
ProviderExtensions::tryGetMediaClientWithFallback(const std::optional<QString> &preferredServerId) const
{
    if (!m_provider)
        return nullptr;
    return resolvePrioritized<MediaServerClient>(preferredServerId,
                                                 [this](const QString &id) { return m_provider->client(id); });
}

std::shared_ptr<MediaServerClient>
ProviderExtensions::getMediaClientWithFallback(const std::optional<QString> &preferredServerId) const
{
    // Called only for its exception: without it, a missing lookup would come back as null below
    // and be reported as a missing client.
    requireProvider();
    auto client = tryGetMediaClientWithFallback(preferredServerId);
    if (!client)
        throwNoClient();
    return client;
}

std::shared_ptr<ManagedPlexClient>
ProviderExtensions::tryGetPlexClientForServer(const std::optional<QString> &serverId) const
{
    if (!serverId || !m_provider)
        return nullptr;
    return m_provider->plexClient(*serverId);
}

// Without an id, the visible online servers are searched whatever the fallback flag says; the flag
// matters only when an id was given and has no Plex client.
std::shared_ptr<ManagedPlexClient> ProviderExtensions::requireClient(const std::optional<QString> &serverId,
                                                                     bool fallback) const
{
    const ServerClientLookup &provider = requireProvider();
    if (serverId) {
        if (auto client = provider.plexClient(*serverId))
            return client;
        if (!fallback) {
            appLogger(lcServers()).error(QStringLiteral("No Plex client found for server ") + *serverId);
            throwNoClient();
        }
    }
    // The given server has already been tried, so no preferred id is passed. Servers without a
    // Plex client yield null and are skipped.
    auto client = resolvePrioritized<ManagedPlexClient>(
            std::nullopt, [&provider](const QString &id) { return provider.plexClient(id); });
    if (!client)
        throwNoClient();
    return client;
}

std::shared_ptr<ManagedPlexClient> ProviderExtensions::getPlexClientForServer(const QString &serverId) const
{
    return requireClient(serverId, false);
}

std::shared_ptr<ManagedPlexClient> ProviderExtensions::getPlexClientForLibrary(const MediaLibrary &library) const
{
    const auto serverId = presentServerId(library.serverId);
    if (!serverId)
        throwNoClient();
    return getPlexClientForServer(*serverId);
}

QString formatContentRating(const QString &rating)
{
    // Strips a country prefix of two or three letters: "gb/15" becomes "15", while "PG-13" has no
    // slash and stays as it is. Something must follow the slash, so "gb/" is also left unchanged.
    // The expression is static and built once.
    static const QRegularExpression prefixed(QStringLiteral("^[a-z]{2,3}/(.+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (rating.isEmpty())
        return rating;
    const auto match = prefixed.match(rating);
    return match.hasMatch() ? match.captured(1) : rating;
}

IconGlyph libraryIcon(const QString &libraryType)
{
    // Lowercasing makes "Movie" and "movie" equal; an empty or unknown type ends at the folder
    // icon.
    const QString type = libraryType.toLower();
    if (type == u"movie")
        return icons::movie;
    if (type == u"show")
        return icons::tv;
    if (type == u"artist")
        return icons::music;
    if (type == u"photo")
        return icons::photo;
    if (type == u"mixed")
        return icons::mixed;
    return icons::folder;
}

} // namespace zorvan
