#pragma once

#include "app/trackers/services/tracker_deployment.h"
#include "app/utils/http/url_utils.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace zorvan {

// What every Simkl request carries, from the deployment: the hosts, the
// fixed headers and the fixed query entries. A value.
class SimklConstants
{
public:
    explicit SimklConstants(const TrackerDeployment &deployment);

    const QUrl &apiBase() const { return m_apiBase; }
    // The host of the trending files, which gets no token.
    const QUrl &staticBase() const { return m_staticBase; }
    // The host of the poster and fan art files.
    const QUrl &imageBase() const { return m_imageBase; }
    const QString &clientId() const { return m_clientId; }

    // Content-Type and Accept "application/json", User-Agent "ombrix/2",
    // simkl-api-key = the client id, and "Authorization: Bearer <token>"
    // when a token is given.
    QMap<QString, QString> headers(const std::optional<QString> &accessToken = std::nullopt) const;
    // `extra` in its order, then client_id, app-name "ombrix" and app-version
    // "2"; an entry of `extra` of one of those names keeps its place and takes
    // the fixed value (later entries of that name are dropped).
    QueryParameters queryParameters(const QueryParameters &extra = {}) const;
    // The API base + "/oauth/pin/" + the user code as one path segment;
    // ArgumentError for a code of "." or "..".
    QUrl pinPollUrl(const QString &userCode) const;

    // `base` + `path` (its own encoded path, any query of it dropped) with
    // `query` as the whole query.
    static QUrl address(const QUrl &base, const QString &path, const QueryParameters &query);
    // The address is on the API: the API base's origin (scheme, host and
    // port) and below its path. Only such a request carries the token.
    bool isApiAddress(const QUrl &address) const;

private:
    QUrl m_apiBase;
    QUrl m_staticBase;
    QUrl m_imageBase;
    QString m_clientId;
};

} // namespace zorvan
