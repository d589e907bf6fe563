/*
 * Adds the token by plain text joining; the URL is not parsed, only searched for "?".
 */
#include "app/utils/plex_url_helper.h"

namespace zorvan {

QString withPlexToken(const QString &url, const QString &token)
{
    if (token.isEmpty())
        return url;
    const QChar separator = url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return url + separator + QStringLiteral("X-Plex-Token=") + token;
}

} // namespace zorvan
