/*
 * Turns relay address text into a normalised base URL and derives the relay's WebSocket and health
 * addresses from it. Each endpoint comes out of tryParseCustom, which refuses the text or rebuilds
 * the URL from the parts it checked; parseBuiltIn and resolve build on that. Equality and hashing
 * both use the canonical text, so two spellings of one address count as the same endpoint.
 */
#include "app/watch_together/watch_together_relay_endpoint.h"

#include "app/utils/errors.h"

#include <QHashFunctions>

#ifndef ZORVAN_SIGNIN_RELAY_ENDPOINT
#define ZORVAN_SIGNIN_RELAY_ENDPOINT ""
#endif

namespace zorvan {

std::optional<WatchTogetherRelayEndpoint> WatchTogetherRelayEndpoint::defaultEndpoint()
{
    return parseBuiltIn(QStringLiteral(ZORVAN_SIGNIN_RELAY_ENDPOINT));
}

std::optional<WatchTogetherRelayEndpoint> WatchTogetherRelayEndpoint::parseBuiltIn(const QString &text)
{
    std::optional<WatchTogetherRelayEndpoint> endpoint = tryParseCustom(text);
    // tryParseCustom has already lower-cased the scheme, so a plain comparison is enough here.
    if (!endpoint || endpoint->baseUri().scheme() != QLatin1String("https"))
        return std::nullopt;
    return endpoint;
}

std::optional<WatchTogetherRelayEndpoint> WatchTogetherRelayEndpoint::tryParseCustom(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    // Without a port in the text this is the scheme's default; an explicit port 0 stays 0 and is
    // refused below.
    const int port = url.port(defaultPort);
    if (port < 1 || port > 65535)
        return std::nullopt;

    // Dot segments and trailing slashes go, so "/a/../b/" becomes "/b" and "/" becomes an empty
    // path. The path is read encoded and set back in a mode that reads percent signs as escapes,
    // so a "%2F" in it stays as it is.
    QString path = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);

    QUrl base;
    base.setScheme(scheme);
    base.setHost(url.host());
    // Port 443 on https is left out, which gives the same canonical text as no port at all.
    if (port != defaultPort)
        base.setPort(port);
    base.setPath(path, QUrl::StrictMode);
    return WatchTogetherRelayEndpoint(base);
}

QString WatchTogetherRelayEndpoint::canonicalBaseUrl() const
{
    return m_baseUri.toString(QUrl::FullyEncoded);
}

std::optional<WatchTogetherRelayEndpoint> WatchTogetherRelayEndpoint::resolve(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return defaultEndpoint();
    std::optional<WatchTogetherRelayEndpoint> endpoint = tryParseCustom(*text);
    if (!endpoint)
        throw FormatException(QStringLiteral("Invalid Watch Together relay base URL"));
    return endpoint;
}

namespace {

QUrl withSegment(QUrl base, const QString &segment)
{
    // The base path never ends in a slash, so adding one here cannot double it: "/b" gives
    // "/b/relay", an empty path "/relay".
    base.setPath(base.path(QUrl::FullyEncoded) + QLatin1Char('/') + segment, QUrl::StrictMode);
    return base;
}

} // namespace

QUrl WatchTogetherRelayEndpoint::webSocketUri() const
{
    QUrl uri = withSegment(m_baseUri, QStringLiteral("relay"));
    uri.setScheme(m_baseUri.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return uri;
}

QUrl WatchTogetherRelayEndpoint::healthUri() const
{
    return withSegment(m_baseUri, QStringLiteral("health"));
}

size_t qHash(const WatchTogetherRelayEndpoint &endpoint, size_t seed)
{
    return qHash(endpoint.canonicalBaseUrl(), seed);
}

QString watchTogetherNotConfiguredText()
{
    return QStringLiteral("Watch Together is not configured in this build");
}

} // namespace zorvan
