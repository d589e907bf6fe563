#pragma once

#include "app/utils/http/plex_hosts.h"
#include "app/utils/json.h"
#include "tests/support/fake_http_server.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zorvan::test {

// The Plex account API on 127.0.0.1 (HTTPS with the test CA), serving both the
// account and the clients front end under "/api/v2": an account's resources
// ("/resources") and Home users ("/home/users") by the request's token, and
// the switch to a Home user ("/home/users/<uuid>/switch"), which checks the
// account token and the user's PIN and mints a new user token per call. A
// wrong or missing PIN of a protected user is answered 403 with error code
// 1041, as the real service does. Tokens can be made to answer any status.
class FakePlexAccountServer
{
public:
    struct HomeUser
    {
        QString uuid;
        QString title;
        std::optional<QString> pin; // set: the user is protected
        bool admin = false;
        bool restricted = false;
    };

    FakePlexAccountServer();

    FakeHttpServer &http() { return m_http; }
    // The hosts to give the Plex account client: both APIs point here.
    PlexHosts hosts() const;
    QSslConfiguration clientSslConfiguration() const { return m_http.clientSslConfiguration(); }

    // Accepts `token` as an account token whose Home has `users`.
    void addAccount(const QString &token, const QList<HomeUser> &users);
    void setHomeUsers(const QString &token, const QList<HomeUser> &users);
    // The servers "/resources" lists for `token` (which need not be an account token).
    void setServers(const QString &token, const QList<Json> &servers);
    // Every request carrying `token` is answered with `status` from now on.
    void rejectToken(const QString &token, int status);
    // The Home users are answered `ms` later on the app clock from now on.
    void delayHomeUsers(qint64 ms) { m_homeUsersDelayMs = ms; }
    // The token the next switch to `uuid` mints (else "<uuid>-token-<n>").
    void setNextMintedToken(const QString &uuid, const QString &token);

    // A resources entry of a server reachable at `uri`.
    static Json serverResource(const QString &clientIdentifier, const QString &accessToken, const QString &name,
                               const QString &uri);

    // The switch calls received, in order (their query holds the PIN).
    QList<RecordedRequest> switchRequests() const;
    QList<RecordedRequest> resourceRequests() const;
    QList<RecordedRequest> homeUserRequests() const;
    // The tokens minted so far, in order.
    const QStringList &mintedTokens() const { return m_minted; }

private:
    ScriptedResponse answerResources(const RecordedRequest &request) const;
    ScriptedResponse answerHomeUsers(const RecordedRequest &request) const;
    ScriptedResponse answerSwitch(const QString &uuid, const RecordedRequest &request);
    std::optional<int> rejection(const QString &token) const;
    void registerSwitch(const HomeUser &user);

    FakeHttpServer m_http{FakeHttpServer::Mode::https};
    QHash<QString, QList<HomeUser>> m_accounts;
    QHash<QString, QList<Json>> m_servers;
    QHash<QString, int> m_rejected;
    QHash<QString, QString> m_nextMinted;
    QSet<QString> m_switchPaths;
    QStringList m_minted;
    qint64 m_homeUsersDelayMs = 0;
};

} // namespace zorvan::test
