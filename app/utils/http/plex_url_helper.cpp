/*
 * Builds URLs that carry the access token in their query: plexServerUrl() first has urlOnServer()
 * place the key on the server, and only a URL that comes back is given the token by
 * withPlexToken().
 */
#include "app/utils/http/plex_url_helper.h"

#include "app/utils/http/url_utils.h"

namespace zorvan {

QString withPlexToken(const QString &url, const QString &token)
{
    if (token.isEmpty())
        return url;
    const QChar separator = url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return url + separator + QStringLiteral("X-Plex-Token=") + token;
}

std::optional<QString> plexServerUrl(const QString &baseUrl, const QString &key, const QString &token)
{
    const std::optional<QUrl> url = urlOnServer(baseUrl, key);
    if (!url)
        return std::nullopt;
    return withPlexToken(url->toString(QUrl::FullyEncoded), token);
}

} // namespace zorvan
