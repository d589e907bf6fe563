#include "app/models/plex/plex_server.h"

#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_value_readers.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <array>

namespace zorvan {

namespace jv = json_value;

QString plexNetworkClassText(PlexNetworkClass value)
{
    return QStringLiteral("PlexNetworkClass.") + enumName(value);
}

QString plexDisplayType(PlexNetworkClass value)
{
    switch (value) {
    case PlexNetworkClass::relay:
        return QStringLiteral("Relay");
    case PlexNetworkClass::local:
        return QStringLiteral("Local");
    default:
        return QStringLiteral("Remote");
    }
}

namespace plex_hosts {

namespace {

QString stripBrackets(const QString &host)
{
    if (host.size() >= 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return host.mid(1, host.size() - 2);
    return host;
}

std::optional<QHostAddress> parseIp(const QString &host)
{
    const QString bare = stripBrackets(host);
    if (bare.isEmpty())
        return std::nullopt;
    // QHostAddress also takes shorthand IPv4 forms ("10.1"); only the dotted
    // quad and IPv6 count here.
    if (!bare.contains(QLatin1Char(':')) && bare.count(QLatin1Char('.')) != 3)
        return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(bare))
        return std::nullopt;
    return address;
}

// The lower-cased host of a URL, or none when it does not parse.
std::optional<QString> urlHost(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return std::nullopt;
    return parsed.host().toLower();
}

} // namespace

QString normalizedHost(const QString &host)
{
    return stripBrackets(host).toLower();
}

bool isIpLiteral(const QString &host)
{
    return parseIp(host).has_value();
}

bool isPlexDirectUri(const QString &url, const PlexHosts &hosts)
{
    if (const std::optional<QString> host = urlHost(url))
        return host->endsWith(hosts.plexDirectSuffix());
    return url.contains(hosts.plexDirectSuffix());
}

bool isNativePlexHostnameHttps(const PlexConnection &connection)
{
    if (connection.protocol != QLatin1String("https") || connection.port != 32400 || isIpLiteral(connection.address))
        return false;
    const QUrl uri(connection.uri, QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme() != QLatin1String("https") || uri.hasQuery() || uri.hasFragment()
        || uri.port() != 32400 || !(uri.path().isEmpty() || uri.path() == QLatin1String("/")))
        return false;
    const QString address = normalizedHost(connection.address);
    return !address.isEmpty() && address == uri.host().toLower();
}

bool isUnreachableAddress(const QString &address)
{
    static const QRegularExpression allZero(QStringLiteral("^(0+:){7}0+$"));
    const QString text = QString(address).replace(QLatin1Char('-'), QLatin1Char(':')).toLower();
    return text == QLatin1String("::") || text == QLatin1String("0000:0000:0000:0000:0000:0000:0000:0000")
            || allZero.match(text).hasMatch() || text.startsWith(QLatin1String("fe80:"));
}

bool allowsHttpFallback(const PlexConnection &connection, const PlexHosts &hosts)
{
    // A plain request carries the token in clear: only on the server's own network.
    if (connection.networkClass() != PlexNetworkClass::local)
        return false;
    return isPlexDirectUri(connection.uri, hosts) || isIpLiteral(connection.address)
            || isNativePlexHostnameHttps(connection);
}

QString httpFallbackUrl(const PlexConnection &connection)
{
    if (isNativePlexHostnameHttps(connection))
        return QString(connection.uri)
                .replace(connection.uri.indexOf(QLatin1String("https://")), 8, QStringLiteral("http://"));
    return connection.httpDirectUrl();
}

bool isPrivateOrLocalAddress(const QString &ipLiteral)
{
    const std::optional<QHostAddress> address = parseIp(ipLiteral);
    if (!address)
        return false;
    if (address->protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = address->toIPv4Address();
        const int a = int(ip >> 24);
        const int b = int((ip >> 16) & 0xFF);
        return a == 0 || a == 10 || a == 127 || (a == 100 && b >= 64 && b <= 127) || (a == 169 && b == 254)
                || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
    }
    const Q_IPV6ADDR bytes = address->toIPv6Address();
    bool zeroPrefix = true;
    for (int i = 0; i < 15; ++i)
        zeroPrefix = zeroPrefix && bytes[i] == 0;
    if (zeroPrefix && (bytes[15] == 1 || bytes[15] == 0))
        return true;
    return (bytes[0] & 0xFE) == 0xFC || (bytes[0] == 0xFE && bytes[1] >= 0x80 && bytes[1] <= 0xBF);
}

bool isLocalOrPrivateHost(const QString &host, const PlexHosts &hosts)
{
    if (isIpLiteral(host))
        return isPrivateOrLocalAddress(host);
    if (host == QLatin1String("localhost") || !host.contains(QLatin1Char('.')))
        return true;
    static const std::array<QLatin1String, 4> suffixes{QLatin1String(".local"), QLatin1String(".lan"),
                                                       QLatin1String(".home.arpa"), QLatin1String(".internal")};
    for (const QLatin1String &suffix : suffixes)
        if (host.endsWith(suffix))
            return true;
    return !hosts.meshVpnSuffix.isEmpty() && host.endsWith(hosts.meshVpnSuffix);
}

QString redactHost(const QString &host)
{
    const QString bare = stripBrackets(host);
    if (bare.contains(QLatin1Char(':'))) {
        const QStringList parts = bare.split(QLatin1Char(':'));
        return parts.size() > 2 ? parts.first() + QStringLiteral(":***:") + parts.last() : bare;
    }
    const QStringList parts = bare.split(QLatin1Char('.'));
    if (parts.size() == 4) {
        bool numeric = true;
        for (const QString &part : parts) {
            bool ok = false;
            part.toInt(&ok);
            numeric = numeric && ok;
        }
        if (numeric)
            return parts.first() + QStringLiteral(".***.***.") + parts.last();
    }
    return parts.size() >= 3 ? parts.first() + QStringLiteral(".***.") + parts.last() : bare;
}

} // namespace plex_hosts

namespace ph = plex_hosts;

namespace {

std::optional<QString> lowerHost(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return std::nullopt;
    return parsed.host().toLower();
}

bool hostIsPlexDirect(const QString &url, const PlexHosts &hosts)
{
    if (const std::optional<QString> host = lowerHost(url))
        return host->endsWith(hosts.plexDirectSuffix());
    return url.contains(hosts.plexDirectSuffix());
}

} // namespace

// ---------------------------------------------------------------------------
// PlexConnection

namespace {

// A connection when the map has the required members, else none.
std::optional<PlexConnection> readConnection(const JsonValue &map)
{
    const std::optional<QString> protocol = jv::nonEmptyText(map.member("protocol"));
    const std::optional<QString> address = jv::nonEmptyText(map.member("address"));
    const std::optional<QString> uri = jv::nonEmptyText(map.member("uri"));
    const std::optional<qint64> port = jv::flexibleInt(map.member("port"));
    if (!map.isObject() || !protocol || !address || !uri || !port)
        return std::nullopt;
    return PlexConnection{.protocol = *protocol,
                          .address = *address,
                          .port = *port,
                          .uri = *uri,
                          .local = jv::flexibleBool(map.member("local")),
                          .relay = jv::flexibleBool(map.member("relay")),
                          .IPv6 = jv::flexibleBool(map.member("IPv6"))};
}

} // namespace

PlexConnection PlexConnection::fromJson(const JsonValue &map)
{
    if (std::optional<PlexConnection> connection = readConnection(map))
        return *connection;
    throw FormatException(
            QStringLiteral("Invalid connection data: missing required fields (protocol, address, port, or uri)"));
}

Json PlexConnection::toJson() const
{
    Json out = Json::object();
    out["protocol"] = toStd(protocol);
    out["address"] = toStd(address);
    out["port"] = port;
    out["uri"] = toStd(uri);
    out["local"] = local;
    out["relay"] = relay;
    out["IPv6"] = IPv6;
    return out;
}

QString PlexConnection::httpDirectUrl() const
{
    const QString host = address.contains(QLatin1Char(':')) && !address.startsWith(QLatin1Char('['))
            ? QLatin1Char('[') + address + QLatin1Char(']')
            : address;
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port);
}

PlexNetworkClass PlexConnection::networkClass() const
{
    return relay ? PlexNetworkClass::relay : local ? PlexNetworkClass::local : PlexNetworkClass::remote;
}

// ---------------------------------------------------------------------------
// PlexServer

PlexServer PlexServer::fromJson(const JsonValue &map, const PlexHosts &hosts)
{
    const std::optional<QString> name = jv::nonEmptyText(map.member("name"));
    const std::optional<QString> id = jv::nonEmptyText(map.member("clientIdentifier"));
    const std::optional<QString> token = jv::nonEmptyText(map.member("accessToken"));
    const JsonValue list = map.member("connections");
    if (!name || !id || !token || !list.isList() || list.size() == 0)
        throw FormatException(QStringLiteral(
                "Invalid server data: missing required fields (name, clientIdentifier, accessToken, or connections)"));
    PlexServer server{.name = *name, .clientIdentifier = *id, .accessToken = *token};
    list.forEachElement([&](const JsonValue &entry) {
        // A connection that cannot be read is left out; the rest of the server stays usable.
        const std::optional<PlexConnection> read = readConnection(entry);
        if (!read)
            return;
        const PlexConnection &connection = *read;
        server.connections.append(connection);
        if (connection.protocol == QLatin1String("https") && ph::allowsHttpFallback(connection, hosts)) {
            PlexConnection twin = connection;
            twin.protocol = QStringLiteral("http");
            if (const qsizetype at = twin.uri.indexOf(QLatin1String("https://")); at >= 0)
                twin.uri.replace(at, 8, QStringLiteral("http://"));
            server.connections.append(twin);
        }
    });
    if (server.connections.isEmpty())
        throw FormatException(QStringLiteral("Server has no valid connections"));
    if (const std::optional<QString> seen = jv::scalarText(map.member("lastSeenAt"))) {
        const QDateTime at = QDateTime::fromString(*seen, Qt::ISODateWithMs);
        if (at.isValid())
            server.lastSeenAt = at;
    }
    server.owned = jv::flexibleBool(map.member("owned"));
    server.product = jv::scalarText(map.member("product"));
    server.platform = jv::scalarText(map.member("platform"));
    return server;
}

Json PlexServer::toJson() const
{
    Json list = Json::array();
    for (const PlexConnection &connection : connections)
        list.push_back(connection.toJson());
    Json out = Json::object();
    out["name"] = toStd(name);
    out["clientIdentifier"] = toStd(clientIdentifier);
    out["accessToken"] = toStd(accessToken);
    out["connections"] = std::move(list);
    out["owned"] = owned;
    out["product"] = product ? Json(toStd(*product)) : Json();
    out["platform"] = platform ? Json(toStd(*platform)) : Json();
    out["lastSeenAt"] = lastSeenAt ? Json(toStd(lastSeenAt->toString(Qt::ISODateWithMs))) : Json();
    return out;
}

QList<PlexConnectionCandidate> PlexServer::buildPrioritizedCandidates(const QSet<QString> &excluded,
                                                                      std::optional<PlexNetworkClass> restriction,
                                                                      const PlexHosts &hosts) const
{
    // HTTPS local, remote, relay, then HTTP local, remote, relay.
    std::array<QList<PlexConnectionCandidate>, 6> buckets;
    QSet<QString> seen = excluded;
    const auto add = [&](const PlexConnection &connection, const QString &url, bool isPlexDirect, bool isHttps) {
        if (url.isEmpty() || seen.contains(url))
            return;
        seen.insert(url);
        const int column = connection.relay ? 2 : connection.local ? 0 : 1;
        buckets[size_t((isHttps ? 0 : 3) + column)].append(
                PlexConnectionCandidate{connection, url, isPlexDirect, isHttps});
    };
    for (const PlexConnection &connection : connections) {
        if (ph::isUnreachableAddress(connection.address))
            continue;
        const bool https = connection.protocol == QLatin1String("https");
        add(connection, connection.uri, hostIsPlexDirect(connection.uri, hosts), https);
        if (https && ph::allowsHttpFallback(connection, hosts))
            add(connection, ph::httpFallbackUrl(connection), false, false);
    }
    QList<PlexConnectionCandidate> all;
    for (const auto &bucket : buckets)
        all += bucket;
    if (restriction != PlexNetworkClass::remote && restriction != PlexNetworkClass::relay)
        return all;
    QList<PlexConnectionCandidate> filtered;
    for (const PlexConnectionCandidate &candidate : all)
        if (candidate.connection.networkClass() != PlexNetworkClass::local)
            filtered.append(candidate);
    return filtered.isEmpty() ? all : filtered;
}

std::optional<PlexConnectionCandidate> PlexServer::candidateForUrl(const QString &url, const PlexHosts &hosts) const
{
    for (const PlexConnection &connection : connections) {
        if (connection.httpDirectUrl() == url)
            return PlexConnectionCandidate{connection, url, false, false};
        if (connection.uri == url) {
            const bool direct = lowerHost(connection.uri).value_or(QString()).contains(hosts.plexDirectSuffix());
            return PlexConnectionCandidate{connection, connection.uri, direct,
                                           connection.uri.startsWith(QLatin1String("https://"))};
        }
    }
    return std::nullopt;
}

PlexNetworkClass PlexServer::networkClassForUrl(const QString &url, const PlexHosts &hosts) const
{
    if (const std::optional<PlexConnectionCandidate> candidate = candidateForUrl(url, hosts))
        return candidate->connection.networkClass();
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https"))
        return PlexNetworkClass::unknown;
    const QString host = ph::normalizedHost(parsed.host());
    if (!host.isEmpty() && !ph::isLocalOrPrivateHost(host, hosts))
        return PlexNetworkClass::remote;
    return PlexNetworkClass::unknown;
}

QStringList PlexServer::prioritizedEndpointUrls(const QString &preferred, const PlexHosts &hosts) const
{
    QStringList out;
    QSet<QString> excluded;
    std::optional<PlexNetworkClass> restriction;
    if (!preferred.isEmpty()) {
        out << preferred;
        excluded.insert(preferred);
        restriction = networkClassForUrl(preferred, hosts);
    }
    for (const PlexConnectionCandidate &candidate : buildPrioritizedCandidates(excluded, restriction, hosts))
        out << candidate.url;
    return out;
}

bool PlexServer::isRelayUrl(const QString &url) const
{
    return networkClassForUrl(url) == PlexNetworkClass::relay;
}

QString PlexServer::connectionTypeLabel(const QString &url) const
{
    return plexDisplayType(networkClassForUrl(url));
}

} // namespace zorvan
