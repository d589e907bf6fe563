#include "app/watch_together/watch_together_relay_endpoint.h"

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
    const int port = url.port(defaultPort);
    if (port < 1 || port > 65535)
        return std::nullopt;

    QString path = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);

    QUrl base;
    base.setScheme(scheme);
    base.setHost(url.host());
    if (port != defaultPort)
        base.setPort(port);
    base.setPath(path, QUrl::StrictMode);
    return WatchTogetherRelayEndpoint(base);
}

QString WatchTogetherRelayEndpoint::canonicalBaseUrl() const
{
    return m_baseUri.toString(QUrl::FullyEncoded);
}

} // namespace zorvan
