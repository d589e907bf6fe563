/*
 * Plays the device-code sign-in of three services on one server, told apart by path prefix. A code
 * request restarts that service's poll count, and each poll then takes the front step of the
 * service's queue in m_scripts, or a default answer once the queue is empty. The chained methods
 * fill these queues through step(), wording each step the way the service would. Routes without a
 * fixed path, and the MyAnimeList paths, are settled in the fallback handler. The handlers that
 * use this state capture `this`, so the object must stay at its address while the server can be
 * called.
 */
#include "tests/support/fake_tracker_auth_server.h"

#include "app/utils/enum_names.h"

#include <utility>

namespace zorvan::test {

namespace {

ScriptedResponse jsonAnswer(const Json &body, int status = 200)
{
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status);
}

// deployment() builds the API bases from this, while the routes are spelled out as literals such
// as "/trakt/oauth/device/code". The enum name has to keep matching those literals, or clients
// would be sent to paths that answer 404.
QString prefixOf(TrackerService service)
{
    return QLatin1Char('/') + enumName(service);
}

} // namespace

FakeTrackerAuthServer::FakeTrackerAuthServer(FakeHttpServer::Mode mode) : m_http(mode)
{
    m_http.on("POST", codePath(TrackerService::trakt),
              [this](const RecordedRequest &) { return answerCode(TrackerService::trakt); });
    m_http.on("POST", pollPath(TrackerService::trakt),
              [this](const RecordedRequest &) { return answerPoll(TrackerService::trakt); });
    m_http.on("GET", codePath(TrackerService::simkl),
              [this](const RecordedRequest &) { return answerCode(TrackerService::simkl); });
    m_http.on("POST", codePath(TrackerService::mdblist),
              [this](const RecordedRequest &) { return answerCode(TrackerService::mdblist); });
    m_http.on("POST", pollPath(TrackerService::mdblist),
              [this](const RecordedRequest &) { return answerPoll(TrackerService::mdblist); });
    // What the program asks of a Trakt account once it is signed in: the
    // account's name, the scrobbles of a playback and its history rows.
    m_http.on("GET", QStringLiteral("/trakt/users/settings"), [](const RecordedRequest &) {
        return jsonAnswer(Json{{"user", {{"username", "e2e-trakt"}, {"name", "E2E"}}}});
    });
    for (const char *action : {"start", "pause", "stop"}) {
        // Each handler owns a copy of its action, so the answer echoes the word of its own route:
        // a POST to /trakt/scrobble/pause answers "pause".
        const std::string name = action;
        m_http.on("POST", QStringLiteral("/trakt/scrobble/") + QLatin1String(action), [name](const RecordedRequest &) {
            return jsonAnswer(Json{{"id", 1}, {"action", name}}, 201);
        });
    }
    m_http.on("POST", QStringLiteral("/trakt/sync/history"), [](const RecordedRequest &) {
        return jsonAnswer(Json{{"added", {{"movies", 1}, {"episodes", 0}}}}, 201);
    });
    // A Simkl poll names the user code in its path.
    m_http.otherwise([this](const RecordedRequest &request) {
        // The prefix ends in a slash, so "/simkl/oauth/pin/SIMKL-CODE" counts as a poll and
        // "/simkl/oauth/pin" does not. The code after the slash is not compared with the one
        // handed out.
        if (request.method == "GET" && request.path.startsWith(pollPath(TrackerService::simkl)))
            return answerPoll(TrackerService::simkl);
        // Both prefixes are needed, since "/mal/" does not match "/mal-oauth/". Until revokeMal()
        // is called, these paths fall through to the 404 below.
        if (m_malRevoked
            && (request.path.startsWith(QStringLiteral("/mal/"))
                || request.path.startsWith(QStringLiteral("/mal-oauth/"))))
            return jsonAnswer(Json{{"error", "invalid_token"}, {"message", "token is revoked"}}, 401);
        return ScriptedResponse::text("not found", 404);
    });
}

TrackerDeployment FakeTrackerAuthServer::deployment() const
{
    TrackerDeployment deployment;
    deployment.traktApiBase = m_http.url(prefixOf(TrackerService::trakt));
    deployment.simklApiBase = m_http.url(prefixOf(TrackerService::simkl));
    deployment.mdblistApiBase = m_http.url(prefixOf(TrackerService::mdblist));
    deployment.simklPinPage = m_http.url(QStringLiteral("/simkl/pin"));
    deployment.mdblistDevicePage = m_http.url(QStringLiteral("/mdblist/oauth/device/"));
    deployment.traktClientId = QStringLiteral("trakt-test-client");
    deployment.traktClientSecret = QStringLiteral("trakt-test-secret");
    deployment.simklClientId = QStringLiteral("simkl-test-client");
    deployment.mdblistClientId = QStringLiteral("mdblist-test-client");
    deployment.malClientId = QStringLiteral("mal-test-client");
    deployment.relay = WatchTogetherRelayEndpoint::tryParseCustom(m_http.baseUrl().toString());
    return deployment;
}

Json FakeTrackerAuthServer::codeAnswer(TrackerService service) const
{
    // For Trakt this gives "TRAKT-CODE" and "trakt-device". The codes are the same for every
    // request, so a second sign-in cannot be told from the first by its code.
    const std::string userCode = enumName(service).toUpper().toStdString() + "-CODE";
    const std::string deviceCode = enumName(service).toStdString() + "-device";
    switch (service) {
    case TrackerService::trakt:
        return Json{{"device_code", deviceCode},
                    {"user_code", userCode},
                    {"verification_url", m_http.url(QStringLiteral("/trakt/activate")).toString().toStdString()},
                    {"expires_in", 600},
                    {"interval", 5}};
    case TrackerService::simkl:
        return Json{{"result", "OK"},
                    {"device_code", deviceCode},
                    {"user_code", userCode},
                    {"verification_url", m_http.url(QStringLiteral("/simkl/pin")).toString().toStdString()}};
    case TrackerService::mdblist: {
        const QString page = m_http.url(QStringLiteral("/mdblist/oauth/device/")).toString();
        // The complete address is the page plus the code, ending in
        // "/mdblist/oauth/device/?user_code=MDBLIST-CODE".
        return Json{{"device_code", deviceCode},
                    {"user_code", userCode},
                    {"verification_uri", page.toStdString()},
                    {"verification_uri_complete", (page + QStringLiteral("?user_code=")).toStdString() + userCode},
                    {"expires_in", 1800},
                    {"interval", 5}};
    }
    // These two have no device-code sign-in here and get an empty object. Naming them instead of
    // using a default lets a compiler warn when a new service is not handled.
    case TrackerService::mal:
    case TrackerService::anilist:
        break;
    }
    return Json::object();
}

void FakeTrackerAuthServer::setCodeResponse(TrackerService service, ScriptedResponse response)
{
    // Replaces an earlier answer for the service. It also takes effect for a sign-in already
    // scripted, because answerCode() looks it up per request.
    m_codeResponses.insert_or_assign(service, std::move(response));
}

ScriptedResponse FakeTrackerAuthServer::pendingAnswer(TrackerService service)
{
    switch (service) {
    case TrackerService::trakt:
        return ScriptedResponse::withStatus(400);
    case TrackerService::simkl:
        // Simkl reports a pending sign-in with status 200, so only "result" tells it from a
        // success; the other services use 400.
        return jsonAnswer(Json{{"result", "KO"}, {"message", "Authorization pending"}});
    default:
        return jsonAnswer(Json{{"error", "authorization_pending"}}, 400);
    }
}

ScriptedResponse FakeTrackerAuthServer::successAnswer(TrackerService service)
{
    // The Simkl answer carries neither a refresh token nor a lifetime, so a client has to cope
    // with both being absent.
    if (service == TrackerService::simkl)
        return jsonAnswer(Json{{"result", "OK"}, {"access_token", kAccessToken}});
    return jsonAnswer(Json{{"access_token", kAccessToken},
                           {"token_type", "bearer"},
                           {"expires_in", kExpiresIn},
                           {"refresh_token", kRefreshToken},
                           {"scope", "public"}});
}

FakeTrackerAuthServer &FakeTrackerAuthServer::pending(TrackerService service, int times)
{
    // A count of zero or less adds no step.
    for (int i = 0; i < times; ++i)
        step(service, pendingAnswer(service));
    return *this;
}

FakeTrackerAuthServer &FakeTrackerAuthServer::slowDown(TrackerService service, int times)
{
    for (int i = 0; i < times; ++i) {
        if (service == TrackerService::trakt)
            step(service, ScriptedResponse::withStatus(429));
        else
            step(service, jsonAnswer(Json{{"error", "slow_down"}}, 400));
    }
    return *this;
}

FakeTrackerAuthServer &FakeTrackerAuthServer::denied(TrackerService service)
{
    if (service == TrackerService::trakt)
        return step(service, ScriptedResponse::withStatus(418));
    return step(service, jsonAnswer(Json{{"error", "access_denied"}}, 400));
}

FakeTrackerAuthServer &FakeTrackerAuthServer::expired(TrackerService service)
{
    switch (service) {
    case TrackerService::trakt:
        return step(service, ScriptedResponse::withStatus(410));
    case TrackerService::simkl:
        return step(service, ScriptedResponse::withStatus(404));
    default:
        return step(service, jsonAnswer(Json{{"error", "expired_token"}}, 400));
    }
}

FakeTrackerAuthServer &FakeTrackerAuthServer::success(TrackerService service)
{
    return step(service, successAnswer(service));
}

FakeTrackerAuthServer &FakeTrackerAuthServer::step(TrackerService service, ScriptedResponse response)
{
    // The subscript creates the queue on first use. Steps join at the back and answerPoll() takes
    // them from the front, so chained calls play in the order written.
    m_scripts[service].push_back(std::move(response));
    return *this;
}

FakeTrackerAuthServer &FakeTrackerAuthServer::hold(TrackerService service)
{
    // A held poll is a step like the others: it leaves the queue and is counted when the poll
    // arrives, although the client gets no answer.
    return step(service, ScriptedResponse::hang());
}

int FakeTrackerAuthServer::steps(TrackerService service) const
{
    // Looks up with find() because the subscript would insert an entry, which a const method
    // cannot do. A service never scripted or polled counts as 0 steps.
    const auto found = m_scripts.find(service);
    return found == m_scripts.end() ? 0 : int(found->second.size());
}

QList<RecordedRequest> FakeTrackerAuthServer::codeRequests(TrackerService service) const
{
    return m_http.requestsTo(codePath(service));
}

QList<RecordedRequest> FakeTrackerAuthServer::pollRequests(TrackerService service) const
{
    // A Simkl poll has the user code at the end of its path, so its polls are collected by prefix
    // from all requests. The other services poll one fixed path.
    if (service != TrackerService::simkl)
        return m_http.requestsTo(pollPath(service));
    QList<RecordedRequest> polls;
    for (const RecordedRequest &request : m_http.requests()) {
        if (request.path.startsWith(pollPath(service)))
            polls.append(request);
    }
    return polls;
}

ScriptedResponse FakeTrackerAuthServer::answerCode(TrackerService service)
{
    // Reset ahead of the lookup, so a code request with a custom answer restarts the count as
    // well. Steps still in the script are kept and go to the polls of the new code.
    m_pollsOfCode[service] = 0;
    const auto custom = m_codeResponses.find(service);
    if (custom != m_codeResponses.end())
        return custom->second;
    return jsonAnswer(codeAnswer(service));
}

ScriptedResponse FakeTrackerAuthServer::answerPoll(TrackerService service)
{
    // Counted before the script is consulted, so scripted steps count too. With the default
    // sign-in and no script, polls 1 and 2 are pending and poll 3 gets the tokens; after three
    // scripted steps, poll 4 gets them straight away.
    const int poll = ++m_pollsOfCode[service];
    std::deque<ScriptedResponse> &script = m_scripts[service];
    if (!script.empty()) {
        ScriptedResponse next = std::move(script.front());
        script.pop_front();
        return next;
    }
    if (m_autoSignIn && poll > 2)
        return successAnswer(service);
    return pendingAnswer(service);
}

QString FakeTrackerAuthServer::codePath(TrackerService service) const
{
    switch (service) {
    case TrackerService::trakt:
        return QStringLiteral("/trakt/oauth/device/code");
    case TrackerService::simkl:
        return QStringLiteral("/simkl/oauth/pin");
    default:
        return QStringLiteral("/mdblist/oauth/device-authorization/");
    }
}

QString FakeTrackerAuthServer::pollPath(TrackerService service) const
{
    switch (service) {
    case TrackerService::trakt:
        return QStringLiteral("/trakt/oauth/device/token");
    case TrackerService::simkl:
        // The trailing slash is what separates a poll from the code request, whose path is
        // otherwise the same.
        return QStringLiteral("/simkl/oauth/pin/");
    default:
        return QStringLiteral("/mdblist/oauth/token/");
    }
}

} // namespace zorvan::test
