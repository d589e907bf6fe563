#pragma once

#include "app/trackers/services/tracker_deployment.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace zorvan {

// Where Trakt's API is and how every request to it is headed, from the
// deployment: the API base, the client id and the client secret (the secret
// is registered with the log redaction when the value is made and never
// leaves the token calls' bodies).
class TraktConstants
{
public:
    explicit TraktConstants(const TrackerDeployment &deployment);

    const QUrl &apiBase() const { return m_apiBase; }
    const QString &clientId() const { return m_clientId; }
    const QString &clientSecret() const { return m_clientSecret; }
    // The token calls (refresh, revoke, device-code polls) need both the id
    // and the secret; without them nothing is sent.
    bool hasCredentials() const { return !m_clientId.isEmpty() && !m_clientSecret.isEmpty(); }

    // Content-Type and Accept "application/json", trakt-api-version "2",
    // trakt-api-key the client id, and "Authorization: Bearer <token>" when a
    // token is given.
    QMap<QString, QString> headers(const std::optional<QString> &accessToken = std::nullopt) const;
    // The API base with `pathAndQuery` ("/search/movie,show?query=a+b") after
    // its path; the query is taken as the encoded bytes it is.
    QUrl url(const QString &pathAndQuery) const;

private:
    QUrl m_apiBase;
    QString m_clientId;
    QString m_clientSecret;
};

} // namespace zorvan
