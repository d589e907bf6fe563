#include "app/seerr/services/seerr_auth_service.h"

#include "app/i18n/translations.h"
#include "app/seerr/services/seerr_errors.h"
#include "app/seerr/services/seerr_http_client.h"
#include "app/seerr/services/seerr_log.h"
#include "app/utils/logging/app_logger.h"

#include <exception>

using namespace std::chrono_literals;

namespace zorvan {

namespace {

constexpr std::chrono::milliseconds kProbeTimeout = 8s;
constexpr std::chrono::milliseconds kSignInTimeout = 20s;

const i18n::TranslationsSeerr &seerrTexts(const SeerrEnvironment &environment)
{
    return *environment.texts().seerr();
}

// The user the server signed in: the sign-in answer itself when it is one,
// otherwise GET /auth/me with the new cookie.
QCoro::Task<SeerrUser> resolveUser(SeerrEnvironment environment, SeerrHttpClient &client,
                                   std::optional<JsonValue> answer)
{
    if (answer && answer->isObject())
        if (std::optional<SeerrUser> user = SeerrUser::tryFromJson(*answer))
            co_return SeerrUser(*user);
    SeerrSendOptions options;
    options.timeout = kSignInTimeout;
    const SeerrResponse me = co_await client.send(QStringLiteral("GET"), QStringLiteral("/auth/me"), options);
    if (me.statusCode() == 401 || me.statusCode() == 403)
        throw SeerrAuthException(QStringLiteral("Seerr rejected the fresh session cookie"),
                                 seerrTexts(environment).freshCookieRejected(), me.statusCode());
    SeerrHttpClient::throwForStatus(me);
    if (!me.json || !me.json->isObject())
        throw SeerrAuthException(QStringLiteral("Seerr did not return user information"),
                                 seerrTexts(environment).noUserInformation());
    co_return SeerrUser::fromJson(*me.json);
}

struct SignInRequest
{
    QString address;
    QString path;
    Json body;
    QString identifier;
    QString secret;
    SeerrAuthMethod method = SeerrAuthMethod::local;
};

QCoro::Task<SeerrSession> signIn(SeerrEnvironment environment, SignInRequest signIn)
{
    const auto client = std::make_unique<SeerrHttpClient>(environment, signIn.address);
    SeerrSendOptions options;
    options.body = std::move(signIn.body);
    options.authenticated = false;
    options.timeout = kSignInTimeout;
    const SeerrResponse answer = co_await client->send(QStringLiteral("POST"), signIn.path, std::move(options));
    if (answer.statusCode() == 401 || answer.statusCode() == 403) {
        QString message = QStringLiteral("Sign-in rejected");
        if (answer.json && answer.json->isObject())
            if (const std::optional<QString> text = answer.json->member("message").text())
                message = *text;
        throw SeerrAuthException(message, seerrTexts(environment).signInRejected(), answer.statusCode());
    }
    SeerrHttpClient::throwForStatus(answer);
    if (!client->captureSessionCookie(answer.raw))
        throw SeerrAuthException(QStringLiteral("Seerr did not issue a session cookie"),
                                 seerrTexts(environment).noSessionCookie());
    const SeerrUser user = co_await resolveUser(environment, *client, answer.json);

    SeerrSession session;
    session.baseUrl = client->baseUrl();
    session.method = signIn.method;
    session.identifier = signIn.identifier;
    session.secret = signIn.secret;
    session.cookie = client->cookie().value_or(QString());
    session.userId = user.id;
    session.permissions = user.permissions.value_or(0);
    session.displayName = user.displayName.value_or(signIn.identifier);
    session.createdAt = environment.clockOrDefault().nowMs() / 1000;
    co_return session;
}

QCoro::Task<SeerrPublicSettings> probeAddress(SeerrEnvironment environment, QString address)
{
    const auto client = std::make_unique<SeerrHttpClient>(environment, address);
    SeerrSendOptions options;
    options.authenticated = false;
    options.timeout = kProbeTimeout;
    std::optional<SeerrResponse> answer;
    std::exception_ptr failure;
    try {
        answer = co_await client->send(QStringLiteral("GET"), QStringLiteral("/settings/public"), options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = errorText(failure);
        throw SeerrUrlException(QStringLiteral("Could not reach ") + address + QStringLiteral(": ") + error,
                                seerrTexts(environment).couldNotReach({.url = address, .error = error}));
    }
    if (answer->statusCode() >= 400 || !answer->json || !answer->json->isObject())
        throw SeerrUrlException(
                QStringLiteral("No Seerr instance at %1 (HTTP %2)").arg(address).arg(answer->statusCode()),
                seerrTexts(environment).noInstanceAtUrl({.url = address, .status = qint64(answer->statusCode())}));
    SeerrPublicSettings settings = SeerrPublicSettings::fromJson(*answer->json);
    if (!settings.initialized)
        throw SeerrUrlException(QStringLiteral("Seerr instance has not completed first-run setup"),
                                seerrTexts(environment).notInitialized());
    co_return settings;
}

SignInRequest localSignIn(QString address, QString email, QString password)
{
    Json body = Json::object();
    body["email"] = toStd(email);
    body["password"] = toStd(password);
    return {std::move(address), QStringLiteral("/auth/local"), std::move(body),
            std::move(email),   std::move(password),           SeerrAuthMethod::local};
}

SignInRequest plexSignIn(QString address, const QString &token)
{
    Json body = Json::object();
    body["authToken"] = toStd(token);
    return {std::move(address), QStringLiteral("/auth/plex"), std::move(body), QString(),
            QString(),          SeerrAuthMethod::plex};
}

SignInRequest jellyfinSignIn(QString address, QString username, QString password, bool isEmby)
{
    Json body = Json::object();
    body["username"] = toStd(username);
    body["password"] = toStd(password);
    body["serverType"] = isEmby ? 3 : 2;
    return {std::move(address),  QStringLiteral("/auth/jellyfin"),
            std::move(body),     std::move(username),
            std::move(password), isEmby ? SeerrAuthMethod::emby : SeerrAuthMethod::jellyfin};
}

QCoro::Task<SeerrSession> signInAgain(SeerrEnvironment environment, SeerrSession session,
                                      std::optional<QString> plexToken)
{
    SignInRequest request;
    if (session.method == SeerrAuthMethod::plex) {
        if (!plexToken || plexToken->isEmpty())
            throw SeerrReauthUnavailableException(QStringLiteral("No Plex token available for silent re-auth"));
        request = plexSignIn(session.baseUrl, *plexToken);
    } else {
        if (session.secret.isEmpty())
            throw SeerrAuthException(QStringLiteral("No stored credentials for silent re-auth"),
                                     seerrTexts(environment).noStoredCredentials());
        if (session.method == SeerrAuthMethod::local)
            request = localSignIn(session.baseUrl, session.identifier, session.secret);
        else
            request = jellyfinSignIn(session.baseUrl, session.identifier, session.secret,
                                     session.method == SeerrAuthMethod::emby);
    }
    const SeerrSession fresh = co_await signIn(environment, std::move(request));
    // Whatever the session holds locally belongs to its user: a sign-in that
    // lands on another account must not inherit it.
    if (fresh.userId != session.userId)
        throw SeerrAuthException(QStringLiteral("Silent re-auth signed in as another user"),
                                 seerrTexts(environment).sessionRejectedAfterReauth());
    co_return session.copyWith(
            {.cookie = fresh.cookie, .displayName = fresh.displayName, .permissions = fresh.permissions});
}

QCoro::Task<void> signOutOf(SeerrEnvironment environment, SeerrSession session)
{
    const auto client = std::make_unique<SeerrHttpClient>(environment, session.baseUrl, session.cookie);
    SeerrSendOptions options;
    options.timeout = kSignInTimeout;
    try {
        co_await client->send(QStringLiteral("POST"), QStringLiteral("/auth/logout"), options);
    } catch (...) {
        appLogger(lcSeerr()).debug(QStringLiteral("Seerr: sign-out best-effort failed"),
                                   errorText(std::current_exception()));
    }
}

} // namespace

SeerrAuthService::SeerrAuthService(SeerrEnvironment environment) : m_environment(std::move(environment)) {}

// Each call runs on a copy of the environment: none touches the service once
// it has started, so the service may go while calls still run.
QCoro::Task<SeerrPublicSettings> SeerrAuthService::probe(QString address)
{
    return probeAddress(m_environment, std::move(address));
}

QCoro::Task<SeerrSession> SeerrAuthService::signInWithLocal(QString address, QString email, QString password)
{
    return signIn(m_environment, localSignIn(std::move(address), std::move(email), std::move(password)));
}

QCoro::Task<SeerrSession> SeerrAuthService::signInWithPlex(QString address, QString token)
{
    return signIn(m_environment, plexSignIn(std::move(address), token));
}

QCoro::Task<SeerrSession> SeerrAuthService::signInWithJellyfin(QString address, QString username, QString password,
                                                               bool isEmby)
{
    return signIn(m_environment, jellyfinSignIn(std::move(address), std::move(username), std::move(password), isEmby));
}

QCoro::Task<SeerrSession> SeerrAuthService::reauth(SeerrSession session, std::optional<QString> plexToken)
{
    return signInAgain(m_environment, std::move(session), std::move(plexToken));
}

QCoro::Task<void> SeerrAuthService::signOut(SeerrSession session)
{
    return signOutOf(m_environment, std::move(session));
}

} // namespace zorvan
