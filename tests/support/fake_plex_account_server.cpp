/*
 * Plays the account side of a Plex sign-in from tables keyed by token, which tests fill and may
 * change between requests. The constructor installs the two GET routes, while a switch route is
 * added for each Home user when a user list is set. The three handlers share one order: read the
 * token, apply a scripted rejection, then look the token up and answer 401 if it is unknown. A
 * successful switch records the token it mints, and the request getters filter what the HTTP
 * server recorded.
 */
#include "tests/support/fake_plex_account_server.h"

namespace zorvan::test {

namespace {

const QString kApi = QStringLiteral("/api/v2");

// The header wins over the query item. The test is isNull(), not isEmpty(), so a non-null empty
// header value is used as the token and the query is not consulted. With neither present the
// result is an empty string, which the handlers look up like any other token.
QString tokenOf(const RecordedRequest &request)
{
    const QByteArray header = request.header("X-Plex-Token");
    if (!header.isNull())
        return QString::fromUtf8(header);
    return request.query.queryItemValue(QStringLiteral("X-Plex-Token"), QUrl::FullyDecoded);
}

ScriptedResponse jsonAnswer(const Json &body, int status = 200)
{
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status);
}

// The PIN itself never goes out; `hasPassword` and `protected` both only tell whether one is set.
// The caller supplies `id` because HomeUser has no numeric id of its own.
Json userJson(const FakePlexAccountServer::HomeUser &user, qint64 id)
{
    return Json{{"id", id},
                {"uuid", user.uuid.toStdString()},
                {"title", user.title.toStdString()},
                {"username", nullptr},
                {"email", nullptr},
                {"friendlyName", nullptr},
                {"thumb", "https://plex.example/users/" + user.uuid.toStdString() + "/avatar"},
                {"hasPassword", user.pin.has_value()},
                {"restricted", user.restricted},
                {"updatedAt", 1'700'000'000},
                {"admin", user.admin},
                {"guest", false},
                {"protected", user.pin.has_value()}};
}

} // namespace

FakePlexAccountServer::FakePlexAccountServer()
{
    // The handlers capture `this` and read the tables when a request arrives, so accounts, servers
    // and rejections set after construction take effect without registering the route again.
    m_http.on("GET", kApi + QStringLiteral("/resources"),
              [this](const RecordedRequest &request) { return answerResources(request); });
    m_http.on("GET", kApi + QStringLiteral("/home/users"),
              [this](const RecordedRequest &request) { return answerHomeUsers(request); });
}

PlexHosts FakePlexAccountServer::hosts() const
{
    PlexHosts hosts = PlexHosts::published();
    // The URL already contains "/api/v2", so a client appends just "/resources" or "/home/users".
    // Hosts not overwritten here keep their published values.
    hosts.accountApi = m_http.url(kApi).toString();
    hosts.clientsApi = hosts.accountApi;
    return hosts;
}

void FakePlexAccountServer::addAccount(const QString &token, const QList<HomeUser> &users)
{
    setHomeUsers(token, users);
}

void FakePlexAccountServer::setHomeUsers(const QString &token, const QList<HomeUser> &users)
{
    // Replaces the token's earlier list. Switch routes of users dropped from it stay registered;
    // answerSwitch() then finds no such user in the account and answers 404.
    m_accounts.insert(token, users);
    for (const HomeUser &user : users)
        registerSwitch(user);
}

void FakePlexAccountServer::setServers(const QString &token, const QList<Json> &servers)
{
    m_servers.insert(token, servers);
}

void FakePlexAccountServer::rejectToken(const QString &token, int status)
{
    m_rejected.insert(token, status);
}

void FakePlexAccountServer::setNextMintedToken(const QString &uuid, const QString &token)
{
    m_nextMinted.insert(uuid, token);
}

Json FakePlexAccountServer::serverResource(const QString &clientIdentifier, const QString &accessToken,
                                           const QString &name, const QString &uri)
{
    const QUrl url(uri);
    return Json{{"name", name.toStdString()},
                {"provides", "server"},
                {"clientIdentifier", clientIdentifier.toStdString()},
                {"accessToken", accessToken.toStdString()},
                {"owned", true},
                {"connections",
                 Json::array({Json{{"protocol", url.scheme().toStdString()},
                                   {"address", url.host().toStdString()},
                                   {"port", url.port()},
                                   {"uri", uri.toStdString()},
                                   {"local", true},
                                   {"relay", false},
                                   {"IPv6", false}}})}};
}

QList<RecordedRequest> FakePlexAccountServer::switchRequests() const
{
    QList<RecordedRequest> found;
    // The path contains the user's uuid, so an exact path lookup would find one user's calls only;
    // matching the suffix collects those of all users, refused switches included.
    for (const RecordedRequest &request : m_http.requests())
        if (request.method == "POST" && request.path.endsWith(QStringLiteral("/switch")))
            found << request;
    return found;
}

QList<RecordedRequest> FakePlexAccountServer::resourceRequests() const
{
    return m_http.requestsTo(kApi + QStringLiteral("/resources"));
}

QList<RecordedRequest> FakePlexAccountServer::homeUserRequests() const
{
    return m_http.requestsTo(kApi + QStringLiteral("/home/users"));
}

// Handlers ask this before looking at accounts or servers, so a rejected token gets its scripted
// status even if it was never added.
std::optional<int> FakePlexAccountServer::rejection(const QString &token) const
{
    if (const auto it = m_rejected.constFind(token); it != m_rejected.cend())
        return *it;
    return std::nullopt;
}

ScriptedResponse FakePlexAccountServer::answerResources(const RecordedRequest &request) const
{
    const QString token = tokenOf(request);
    if (const auto status = rejection(token))
        return ScriptedResponse::withStatus(*status);
    const auto servers = m_servers.constFind(token);
    // Being known either way is enough. A token with servers but no account gets its list, an
    // account without servers gets an empty array with 200, and a token in neither table gets 401.
    if (servers == m_servers.cend() && !m_accounts.contains(token))
        return ScriptedResponse::withStatus(401);
    Json list = Json::array();
    if (servers != m_servers.cend())
        for (const Json &server : *servers)
            list.push_back(server);
    return jsonAnswer(list);
}

ScriptedResponse FakePlexAccountServer::answerHomeUsers(const RecordedRequest &request) const
{
    const QString token = tokenOf(request);
    if (const auto status = rejection(token))
        return ScriptedResponse::withStatus(*status);
    const auto account = m_accounts.constFind(token);
    if (account == m_accounts.cend())
        return ScriptedResponse::withStatus(401);
    Json users = Json::array();
    // Ids follow the position in the list, starting at 1: the second user gets 2. Reordering the
    // list therefore changes the ids, while the uuid stays the stable key.
    qint64 id = 1;
    for (const HomeUser &user : *account)
        users.push_back(userJson(user, id++));
    ScriptedResponse answer = jsonAnswer(Json{{"id", 7}, {"users", std::move(users)}});
    // Reached for successful answers only; rejections and 401s have already returned without the
    // delay.
    if (m_homeUsersDelayMs > 0)
        answer.after(m_homeUsersDelayMs);
    return answer;
}

void FakePlexAccountServer::registerSwitch(const HomeUser &user)
{
    const QString path = kApi + QStringLiteral("/home/users/") + user.uuid + QStringLiteral("/switch");
    // A uuid can be registered again when a list is replaced or two accounts share a user. One
    // route serves them all, because the request's token selects the account.
    if (m_switchPaths.contains(path))
        return;
    m_switchPaths.insert(path);
    // The handler outlives this call, so it captures its own copy of the uuid and not the
    // reference to the caller's user.
    const QString uuid = user.uuid;
    m_http.on("POST", path, [this, uuid](const RecordedRequest &request) { return answerSwitch(uuid, request); });
}

ScriptedResponse FakePlexAccountServer::answerSwitch(const QString &uuid, const RecordedRequest &request)
{
    const QString token = tokenOf(request);
    if (const auto status = rejection(token))
        return ScriptedResponse::withStatus(*status);
    const auto account = m_accounts.constFind(token);
    if (account == m_accounts.cend())
        return ScriptedResponse::withStatus(401);
    // Points into the list held by m_accounts, so that table must not be modified while `user` is
    // in use. If a uuid occurs twice, the last entry wins.
    const HomeUser *user = nullptr;
    for (const HomeUser &candidate : *account)
        if (candidate.uuid == uuid)
            user = &candidate;
    if (!user)
        return ScriptedResponse::withStatus(404);
    if (user->pin) {
        // A missing `pin` item reads as an empty string and so fails against a non-empty PIN
        // exactly like a wrong one. Full decoding lets percent-encoded characters compare equal to
        // the plain PIN.
        const QString pin = request.query.queryItemValue(QStringLiteral("pin"), QUrl::FullyDecoded);
        if (pin != *user->pin)
            return jsonAnswer(Json{{"errors", Json::array({Json{{"code", 1041}, {"message", "Invalid PIN"}}})}}, 403);
    }
    // take() removes the preset token, so it serves one successful switch; a switch refused above
    // leaves it waiting.
    QString minted = m_nextMinted.take(uuid);
    // The number counts tokens minted for all users, preset ones included. With two already
    // minted, a switch to "u1" gives "u1-token-3".
    if (minted.isEmpty())
        minted = uuid + QStringLiteral("-token-") + QString::number(m_minted.size() + 1);
    // The minted token is recorded but not made an account token: "/resources" answers it with 401
    // until setServers() or addAccount() names it.
    m_minted << minted;
    return jsonAnswer(Json{{"authToken", minted.toStdString()}});
}

} // namespace zorvan::test
