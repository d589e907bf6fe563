#pragma once

#include "app/utils/enum_traits.h"
#include "app/utils/http/plex_hosts.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A Plex server resource of the signed-in account and its connections: read
// and written as JSON, turned into endpoint candidates in try order, and any
// endpoint URL classified into a network class. Host tests work on texts only.

namespace zorvan {

ZORVAN_ENUM(PlexNetworkClass, local, remote, relay, unknown)

// "PlexNetworkClass.local" and so on.
QString plexNetworkClassText(PlexNetworkClass value);

// One way to reach a server.
struct PlexConnection
{
    QString protocol; // "http" or "https"
    QString address;
    qint64 port = 0;
    QString uri;
    bool local = false;
    bool relay = false;
    bool IPv6 = false;

    // FormatException "Invalid connection data: ..." without protocol, address,
    // uri or a readable port.
    static PlexConnection fromJson(const JsonValue &map);
    Json toJson() const;

    // "http://<address>:<port>", an IPv6 address in brackets.
    QString httpDirectUrl() const;
    PlexNetworkClass networkClass() const;

    friend bool operator==(const PlexConnection &, const PlexConnection &) = default;
};

// One endpoint URL to probe and the connection it came from.
struct PlexConnectionCandidate
{
    PlexConnection connection;
    QString url;
    bool isPlexDirect = false;
    bool isHttps = false;

    friend bool operator==(const PlexConnectionCandidate &, const PlexConnectionCandidate &) = default;
};

struct PlexServer
{
    QString name;
    QString clientIdentifier; // the server's machine identifier and server id
    QString accessToken;
    QList<PlexConnection> connections;
    bool owned = false;
    std::optional<QString> product;
    std::optional<QString> platform;
    std::optional<QDateTime> lastSeenAt;

    // Reads a resource; a secure local connection whose plain twin is safe to
    // try is followed by that twin. FormatException with a fixed message when
    // a required member is missing or no connection can be read.
    static PlexServer fromJson(const JsonValue &map, const PlexHosts &hosts = PlexHosts::published());
    Json toJson() const;

    // The endpoints in failover order: `preferred` (when not empty) first,
    // then the candidates of its network class (or all when that leaves none).
    QStringList prioritizedEndpointUrls(const QString &preferred,
                                        const PlexHosts &hosts = PlexHosts::published()) const;
    PlexNetworkClass networkClassForUrl(const QString &url, const PlexHosts &hosts = PlexHosts::published()) const;
    bool isRelayUrl(const QString &url) const;
    // "Relay", "Local" or "Remote" for a URL of this server.
    QString connectionTypeLabel(const QString &url) const;

    // The candidates in bucket order (HTTPS local, remote, relay, then HTTP
    // local, remote, relay), without repeats or the excluded URLs; restricted
    // to non-local candidates for a remote or relay restriction unless none are left.
    QList<PlexConnectionCandidate>
    buildPrioritizedCandidates(const QSet<QString> &excluded = {},
                               std::optional<PlexNetworkClass> restriction = std::nullopt,
                               const PlexHosts &hosts = PlexHosts::published()) const;
    // The candidate of a connection whose plain direct URL or URI equals `url`.
    std::optional<PlexConnectionCandidate> candidateForUrl(const QString &url,
                                                           const PlexHosts &hosts = PlexHosts::published()) const;

    friend bool operator==(const PlexServer &, const PlexServer &) = default;
};

// "Relay", "Local" or "Remote".
QString plexDisplayType(PlexNetworkClass value);

namespace plex_hosts {

// Host tests on texts; nothing here touches the network.
QString normalizedHost(const QString &host);
bool isIpLiteral(const QString &host);
bool isPlexDirectUri(const QString &url, const PlexHosts &hosts);
bool isNativePlexHostnameHttps(const PlexConnection &connection);
bool isUnreachableAddress(const QString &address);
// Only for a secure connection of class local: its plain twin may be tried.
bool allowsHttpFallback(const PlexConnection &connection, const PlexHosts &hosts);
QString httpFallbackUrl(const PlexConnection &connection);
bool isLocalOrPrivateHost(const QString &normalizedHost, const PlexHosts &hosts);
bool isPrivateOrLocalAddress(const QString &ipLiteral);
// A host with its middle masked, for logs.
QString redactHost(const QString &host);

} // namespace plex_hosts

} // namespace zorvan
