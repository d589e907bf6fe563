#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/utils/errors.h"
#include "app/utils/material_icons.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorvan {

class ManagedPlexClient;
class MediaServerClient;
class MultiServerProvider;
namespace i18n {
class Translations;
}

// No client serves the wanted server; the message is the current locale's
// "No client available".
class NoClientAvailableException : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(NoClientAvailableException)
};

// What the lookups read: the registered clients and the online servers the
// user has not hidden, in the manager's order.
class ServerClientLookup
{
public:
    virtual ~ServerClientLookup() = default;
    virtual std::shared_ptr<MediaServerClient> client(const QString &serverId) const = 0;
    virtual std::shared_ptr<ManagedPlexClient> plexClient(const QString &serverId) const = 0;
    virtual QStringList visibleOnlineServerIds() const = 0;
};

// The multi-server provider as a ServerClientLookup; `provider` outlives it.
std::unique_ptr<ServerClientLookup> serverClientLookup(MultiServerProvider &provider);

// How a screen finds the client of a server: "try" lookups answer none when
// there is no client (or no provider), "get" lookups fail with
// NoClientAvailableException. The fallback lookups take the first visible
// online server when the wanted one has no client. Reads the provider without
// listening to it.
class ProviderExtensions
{
public:
    // `servers` may be null: the screen has no multi-server provider above it.
    ProviderExtensions(const ServerClientLookup *servers, const i18n::Translations &texts);

    std::shared_ptr<MediaServerClient> tryGetMediaClientForServer(const std::optional<QString> &serverId) const;
    std::shared_ptr<MediaServerClient> getMediaClientForServer(const QString &serverId) const;
    std::shared_ptr<MediaServerClient> getMediaClientForLibrary(const MediaLibrary &library) const;
    // None while offline; else the client of the item's server (a blank id counts as none).
    std::shared_ptr<MediaServerClient> getMediaClientForItemOrNull(const MediaItem &item, bool isOffline = false) const;
    std::shared_ptr<MediaServerClient>
    tryGetMediaClientWithFallback(const std::optional<QString> &preferredServerId) const;
    std::shared_ptr<MediaServerClient>
    getMediaClientWithFallback(const std::optional<QString> &preferredServerId) const;

    std::shared_ptr<ManagedPlexClient> tryGetPlexClientForServer(const std::optional<QString> &serverId) const;
    // The Plex client of exactly that server (no fallback); logs and fails when there is none.
    std::shared_ptr<ManagedPlexClient> getPlexClientForServer(const QString &serverId) const;
    std::shared_ptr<ManagedPlexClient> getPlexClientForLibrary(const MediaLibrary &library) const;

private:
    template <typename Client, typename Lookup>
    std::shared_ptr<Client> resolvePrioritized(const std::optional<QString> &preferredServerId, Lookup lookup) const;
    std::shared_ptr<ManagedPlexClient> requireClient(const std::optional<QString> &serverId, bool fallback) const;
    const ServerClientLookup &requireProvider() const;
    [[noreturn]] void throwNoClient() const;

    const ServerClientLookup *m_provider;
    const i18n::Translations &m_texts;
};

// "us/PG-13" -> "PG-13": a two- or three-letter country prefix is dropped.
QString formatContentRating(const QString &rating);

// The icon font's glyph for a library type ("movie", "show", "artist", "photo", "mixed").
IconGlyph libraryIcon(const QString &libraryType);

} // namespace zorvan
