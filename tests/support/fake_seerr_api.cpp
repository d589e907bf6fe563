/*
 * Imitates a Seerr instance behind one catch-all handler that decides each answer in a fixed
 * order: API prefix, session cookie, queued one-time answer, scripted answer, built-in behaviour.
 * Sign-ins and issueCookie() add to one set of valid cookies, which the cookie check reads and
 * logout or expireSessions() shrinks. Tests can therefore script a path and still see how a client
 * copes with a lost session.
 */
#include "tests/support/fake_seerr_api.h"

#include "app/utils/http/managed_http_client.h"

namespace zorvan::test {

namespace {

const QString kApiPrefix = QStringLiteral("/api/v1");

// Gives nothing both for a body that does not parse and for valid JSON that is not an object, so
// callers can look up members directly.
std::optional<Json> bodyObject(const RecordedRequest &request)
{
    std::optional<Json> body = tryParseJson(request.body);
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

// The type is checked before get(), so a number or null under `key` counts as a mismatch and does
// not throw.
bool textMember(const Json &object, const char *key, const char *expected)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get<std::string>() == expected;
}

} // namespace

FakeSeerrApi::FakeSeerrApi(FakeHttpServer::Mode mode) : m_http(mode)
{
    // Sign-in paths have to be open because the client has no cookie yet. Logout is open too, so
    // it answers 200 even with a stale cookie or none.
    m_publicPaths = {QStringLiteral("/settings/public"), QStringLiteral("/auth/local"), QStringLiteral("/auth/plex"),
                     QStringLiteral("/auth/jellyfin"), QStringLiteral("/auth/logout")};
    m_publicSettings = Json{{"initialized", true},      {"applicationTitle", kApplicationTitle},
                            {"localLogin", true},       {"mediaServerLogin", true},
                            {"mediaServerType", 1},     {"movie4kEnabled", false},
                            {"series4kEnabled", false}, {"partialRequestsEnabled", true}};
    m_user = Json{{"id", kUserId}, {"displayName", kDisplayName}, {"permissions", kPermissions}, {"email", kEmail}};
    m_cookieHeaders = [](const QByteArray &cookie) {
        return HttpHeaders{
                {"Set-Cookie", "connect.sid=" + cookie + "; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT; HttpOnly"}};
    };
    // The handler captures `this`, so the object must stay where it was built; the deleted copy
    // operations keep to that.
    m_http.otherwise([this](const RecordedRequest &request) { return respond(request); });
}

FakeSeerrApi::~FakeSeerrApi() = default;

QString FakeSeerrApi::baseUrl() const
{
    return m_http.baseUrl().toString();
}

// The returned factory holds its own copy of the TLS configuration and no pointer to this object.
// Over plain HTTP the configuration stays empty.
std::function<std::shared_ptr<HttpStreamClient>()> FakeSeerrApi::transports() const
{
    std::optional<QSslConfiguration> ssl;
    if (m_http.mode() == FakeHttpServer::Mode::https)
        ssl = m_http.clientSslConfiguration();
    return [ssl]() -> std::shared_ptr<HttpStreamClient> {
        return createPlatformClient(nullptr, ssl, HttpCookies::none);
    };
}

void FakeSeerrApi::answer(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    // Wrapped as a responder so that m_answers holds one kind of value; each request gets a fresh
    // copy of the response.
    answer(method, path, [response](const RecordedRequest &) { return response; });
}

void FakeSeerrApi::answer(const QByteArray &method, const QString &path, Responder responder)
{
    // A later call for the same method and path replaces the earlier answer, unlike answerNext(),
    // which queues.
    m_answers.insert_or_assign({method, path}, std::move(responder));
}

void FakeSeerrApi::answerNext(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    // Answers queue up per method and path: two calls serve the next two matching requests in the
    // order they were added.
    m_next[{method, path}].append(std::move(response));
}

void FakeSeerrApi::setPublic(const QString &path, bool isPublic)
{
    if (isPublic)
        m_publicPaths.insert(path);
    else
        m_publicPaths.remove(path);
}

void FakeSeerrApi::setCookieHeaders(std::function<HttpHeaders(const QByteArray &cookie)> headers)
{
    m_cookieHeaders = std::move(headers);
}

// The counter makes each cookie different, and earlier ones stay valid, so several sessions can be
// open at once. lastCookie() follows the newest.
QByteArray FakeSeerrApi::issueCookie()
{
    // Shaped like a signed express-session id, percent-encoded as servers send it.
    m_lastCookie = "s%3Asession-" + QByteArray::number(++m_issued) + ".c2lnbmF0dXJl";
    m_validCookies.insert(m_lastCookie);
    return m_lastCookie;
}

// Builds the session without any HTTP request, so signInCount() does not change. It does issue a
// new cookie on each call, which also moves lastCookie().
SeerrSession FakeSeerrApi::session(SeerrAuthMethod method)
{
    SeerrSession session;
    session.baseUrl = baseUrl();
    session.method = method;
    switch (method) {
    case SeerrAuthMethod::local:
        session.identifier = QLatin1String(kEmail);
        session.secret = QLatin1String(kPassword);
        break;
    case SeerrAuthMethod::jellyfin:
    case SeerrAuthMethod::emby:
        session.identifier = QLatin1String(kUsername);
        session.secret = QLatin1String(kPassword);
        break;
    // Plex sign-in has no stored name or password here, so both fields keep their defaults.
    case SeerrAuthMethod::plex:
        break;
    }
    session.cookie = QString::fromLatin1(issueCookie());
    session.userId = kUserId;
    session.permissions = kPermissions;
    session.displayName = QLatin1String(kDisplayName);
    session.instanceLabel = QLatin1String(kApplicationTitle);
    session.createdAt = 1'700'000'000;
    return session;
}

// Counted from the recorded requests, so clearRequests() brings it back to 0; unauthorizedCount()
// is a separate counter that keeps its value.
int FakeSeerrApi::signInCount() const
{
    int count = 0;
    for (const RecordedRequest &request : m_http.requests()) {
        const QString path = apiPath(request);
        if (request.method == "POST" && (path == u"/auth/local" || path == u"/auth/plex" || path == u"/auth/jellyfin"))
            ++count;
    }
    return count;
}

QList<RecordedRequest> FakeSeerrApi::requestsTo(const QString &path) const
{
    return m_http.requestsTo(kApiPrefix + path);
}

// A path outside the prefix comes back unchanged: "/api/v1/auth/me" gives "/auth/me", while
// "/other" stays "/other".
QString FakeSeerrApi::apiPath(const RecordedRequest &request)
{
    return request.path.startsWith(kApiPrefix) ? request.path.mid(kApiPrefix.size()) : request.path;
}

std::optional<QByteArray> FakeSeerrApi::cookieOf(const RecordedRequest &request)
{
    const QByteArray header = request.header("Cookie");
    if (header.isNull())
        return std::nullopt;
    // Pairs are usually separated by "; ", hence the trimming: "a=1; connect.sid=x" gives "x". The
    // first match wins, and its value stays percent-encoded, the form in which issued cookies are
    // stored. An empty value is returned as an empty array, not as none.
    for (const QByteArray &pair : header.split(';')) {
        const QByteArray trimmed = pair.trimmed();
        if (trimmed.startsWith("connect.sid="))
            return trimmed.mid(int(qstrlen("connect.sid=")));
    }
    return std::nullopt;
}

ScriptedResponse FakeSeerrApi::jsonAnswer(const Json &body, int status)
{
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()), status);
}

ScriptedResponse FakeSeerrApi::respond(const RecordedRequest &request)
{
    if (!request.path.startsWith(kApiPrefix))
        return ScriptedResponse::text("not found", 404);
    const QString path = apiPath(request);
    const std::pair<QByteArray, QString> key{request.method, path};
    // Comes before the scripted answers, so a 401 does not use up a queued one: it is still there
    // when the client repeats the request with a valid cookie.
    if (!m_publicPaths.contains(path)) {
        const std::optional<QByteArray> cookie = cookieOf(request);
        if (!cookie || !m_validCookies.contains(*cookie)) {
            ++m_unauthorized;
            return jsonAnswer(Json{{"message", "Unauthorized"}}, 401);
        }
    }
    // A used-up queue stays in the map as an empty list, so finding the key is not enough and
    // takeFirst() needs the isEmpty() check.
    if (auto next = m_next.find(key); next != m_next.end() && !next->second.isEmpty()) {
        ScriptedResponse response = next->second.takeFirst();
        return response;
    }
    if (auto scripted = m_answers.find(key); scripted != m_answers.end())
        return scripted->second(request);
    return builtIn(request.method, path, request);
}

ScriptedResponse FakeSeerrApi::builtIn(const QByteArray &method, const QString &path, const RecordedRequest &request)
{
    if (method == "GET" && path == u"/settings/public")
        return jsonAnswer(m_publicSettings);
    if (method == "GET" && path == u"/auth/me")
        return jsonAnswer(m_user);
    if (method == "POST" && path == u"/auth/logout") {
        // Ends just the session of this request's cookie. Scripting "/auth/logout" with answer()
        // bypasses this, and the cookie then stays valid.
        if (const std::optional<QByteArray> cookie = cookieOf(request))
            m_validCookies.remove(*cookie);
        return jsonAnswer(Json{{"status", "ok"}});
    }
    if (method == "POST" && (path == u"/auth/local" || path == u"/auth/jellyfin" || path == u"/auth/plex")) {
        const std::optional<Json> body = bodyObject(request);
        // Stays false when the body is missing or not an object, so such a sign-in gets the same
        // 403 as wrong credentials.
        bool accepted = false;
        // Only the credentials are compared; other members, such as `serverType`, do not affect
        // the result.
        if (body && path == u"/auth/local")
            accepted = textMember(*body, "email", kEmail) && textMember(*body, "password", kPassword);
        else if (body && path == u"/auth/jellyfin")
            accepted = textMember(*body, "username", kUsername) && textMember(*body, "password", kPassword);
        else if (body)
            accepted = textMember(*body, "authToken", kPlexToken);
        return signIn(request, accepted);
    }
    return jsonAnswer(Json{{"message", "Not Found"}}, 404);
}

ScriptedResponse FakeSeerrApi::signIn(const RecordedRequest &, bool accepted)
{
    // Returns before a cookie is issued and before the delay is set, so a refused sign-in leaves
    // the sessions alone and is answered without the sign-in delay.
    if (!accepted)
        return jsonAnswer(Json{{"message", "Access denied."}}, 403);
    // The cookie is valid from here on, even while a delayed answer is still on its way to the
    // client.
    const QByteArray cookie = issueCookie();
    ScriptedResponse response;
    switch (m_signInBody) {
    case SignInBody::user:
        response = jsonAnswer(m_user);
        break;
    case SignInBody::emptyObject:
        response = jsonAnswer(Json::object());
        break;
    case SignInBody::html:
        response.body = "<html><body>Signed in</body></html>";
        response.header("Content-Type", "text/html; charset=utf-8");
        break;
    }
    // Headers and delay are set after the switch because its JSON cases assign a whole new
    // response and would discard them. Each pair is added separately, so a custom m_cookieHeaders
    // may return several cookies or none.
    for (const auto &[name, value] : m_cookieHeaders(cookie))
        response.header(name, value);
    response.delayMs = m_signInDelayMs;
    return response;
}

} // namespace zorvan::test
