/*
 * Builds the addresses, headers and query entries of Simkl requests from the deployment's
 * settings, and tells whether an address belongs to the API. The client joins base and path with
 * address(), then asks isApiAddress() about the result to decide whether headers() gets a token.
 * Both compare and join paths without trailing slashes, so a base works with or without one.
 */
#include "app/trackers/services/simkl/simkl_constants.h"

namespace zorvan {

namespace {

// The path stays percent-encoded, so an encoded slash is not mistaken for a separator. "/v1//"
// gives "/v1", and "/" gives an empty text.
QString simklPathWithoutSlash(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

SimklConstants::SimklConstants(const TrackerDeployment &deployment)
    : m_apiBase(deployment.simklApiBase),
      m_staticBase(deployment.simklStaticBase),
      m_imageBase(deployment.simklImageBase),
      m_clientId(deployment.simklClientId)
{}

QMap<QString, QString> SimklConstants::headers(const std::optional<QString> &accessToken) const
{
    QMap<QString, QString> headers{
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
            {QStringLiteral("Accept"), QStringLiteral("application/json")},
            {QStringLiteral("User-Agent"), QStringLiteral("ombrix/2")},
            {QStringLiteral("simkl-api-key"), m_clientId},
    };
    // An absent token leaves the header out; a present but empty one would still add it.
    if (accessToken)
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *accessToken);
    return headers;
}

QueryParameters SimklConstants::queryParameters(const QueryParameters &extra) const
{
    QueryParameters query = extra;
    const std::pair<QString, QueryValue> fixed[] = {
            {QStringLiteral("client_id"), QueryValue(m_clientId)},
            {QStringLiteral("app-name"), QueryValue(QStringLiteral("ombrix"))},
            {QStringLiteral("app-version"), QueryValue(QStringLiteral("2"))},
    };
    // The fixed values win over the caller's: the first entry of that name is overwritten in place
    // and later ones are removed. With q, client_id=a, client_id=b the result is q, client_id=<own
    // id>, app-name, app-version.
    for (const auto &[name, value] : fixed) {
        bool placed = false;
        for (qsizetype i = 0; i < query.size();) {
            if (query[i].first != name) {
                ++i;
                continue;
            }
            // The index stays put after a removal, because the next entry has moved into this
            // place.
            if (placed) {
                query.removeAt(i);
                continue;
            }
            query[i].second = value;
            placed = true;
            ++i;
        }
        if (!placed)
            query.append({name, value});
    }
    return query;
}

QUrl SimklConstants::pinPollUrl(const QString &userCode) const
{
    // Encoding the code keeps a slash or question mark in it from changing the path.
    return address(m_apiBase, QStringLiteral("/oauth/pin/") + encodePathSegment(userCode), {});
}

QUrl SimklConstants::address(const QUrl &base, const QString &path, const QueryParameters &query)
{
    QUrl url = base;
    url.setFragment(QString());
    const qsizetype queryStart = path.indexOf(QLatin1Char('?'));
    const QString pathOnly = queryStart < 0 ? path : path.left(queryStart);
    // Tolerant mode keeps existing escapes; the default decoded mode would turn "%20" into
    // "%2520". Base "/v1/" and path "/search/tv?x=1" give "/v1/search/tv".
    url.setPath(simklPathWithoutSlash(base) + pathOnly, QUrl::TolerantMode);
    const QByteArray encoded = encodeQueryParameters(query);
    // A null QString removes the query, including one the base had; an empty non-null text would
    // leave a lone "?".
    if (encoded.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

bool SimklConstants::isApiAddress(const QUrl &address) const
{
    if (!sameOrigin(address, m_apiBase))
        return false;
    const QString apiPath = simklPathWithoutSlash(m_apiBase);
    if (apiPath.isEmpty())
        return true;
    const QString path = address.path(QUrl::FullyEncoded);
    // The added slash makes the match end at a segment: for "/v1", "/v1/users" belongs to the API
    // and "/v10" does not.
    return path == apiPath || path.startsWith(apiPath + QLatin1Char('/'));
}

} // namespace zorvan
