/*
 * Builds the pieces of each Trakt request from one deployment: the constructor copies base, id and
 * secret, then headers() and url() work only on those copies.
 */
#include "app/trackers/services/trakt/trakt_constants.h"

#include "app/utils/logging/log_redaction_manager.h"

namespace zorvan {

TraktConstants::TraktConstants(const TrackerDeployment &deployment)
    : m_apiBase(deployment.traktApiBase),
      m_clientId(deployment.traktClientId),
      m_clientSecret(deployment.traktClientSecret)
{
    // Registered here, before any other method can hand the secret out.
    LogRedactionManager::registerToken(m_clientSecret);
}

QMap<QString, QString> TraktConstants::headers(const std::optional<QString> &accessToken) const
{
    QMap<QString, QString> headers{
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
            {QStringLiteral("Accept"), QStringLiteral("application/json")},
            {QStringLiteral("trakt-api-version"), QStringLiteral("2")},
            {QStringLiteral("trakt-api-key"), m_clientId},
    };
    // Only a missing token leaves the header out.
    if (accessToken)
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *accessToken);
    return headers;
}

QUrl TraktConstants::url(const QString &pathAndQuery) const
{
    QByteArray base = m_apiBase.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // A base path "/v2/" joined to "/search/movie" gives "/v2/search/movie", not a double slash.
    while (base.endsWith('/'))
        base.chop(1);
    return QUrl::fromEncoded(base + pathAndQuery.toUtf8(), QUrl::StrictMode);
}

} // namespace zorvan
