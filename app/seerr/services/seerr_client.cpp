#include "app/seerr/services/seerr_client.h"

#include "app/i18n/translations.h"
#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_errors.h"
#include "app/seerr/services/seerr_http_client.h"
#include "app/seerr/services/seerr_log.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// How long a silent Plex sign-in waits for the Plex token.
constexpr qint64 kPlexTokenWaitMs = 20'000;

using PlexTokenSupplier = std::function<QCoro::Task<std::optional<QString>>()>;

// The supplier's token, or none once the wait has run out on `clock` (or the
// supplier failed: a sign-in without a token then tells what is missing).
QCoro::Task<std::optional<QString>> plexTokenWithin(Clock &clock, PlexTokenSupplier supplier)
{
    Promise<std::optional<QString>> outcome;
    const SharedFuture<std::optional<QString>> result = outcome.future();
    const Clock::TimerId timer =
            clock.schedule(kPlexTokenWaitMs, [outcome]() mutable { outcome.setValue(std::nullopt); });
    const SharedFuture<std::optional<QString>> supplied = share(supplier());
    // The supplier stays alive until its task ends, also when the wait ran out first.
    supplied.onReady([outcome, supplied, supplier]() mutable {
        if (supplied.hasError()) {
            appLogger(lcSeerr()).debug(QStringLiteral("Seerr: the Plex token could not be read"));
            outcome.setValue(std::nullopt);
            return;
        }
        outcome.setValue(supplied.await_resume());
    });
    std::optional<QString> token = co_await result;
    clock.cancel(timer);
    co_return token;
}

// One silent sign-in of `session`. Runs on copies only: the client that
// started it may go while others of the same identity wait for it.
QCoro::Task<SeerrSession> signInSilently(SeerrEnvironment environment, SeerrSession session,
                                         PlexTokenSupplier plexTokenSupplier)
{
    appLogger(lcSeerr()).debug(QStringLiteral("Seerr: session expired, re-authenticating silently"));
    std::optional<QString> token;
    if (session.method == SeerrAuthMethod::plex && plexTokenSupplier)
        token = co_await plexTokenWithin(environment.clockOrDefault(), plexTokenSupplier);
    SeerrAuthService authService(environment);
    co_return co_await authService.reauth(std::move(session), std::move(token));
}

} // namespace

SeerrClient::SeerrClient(SeerrSession session, SeerrAuthService &authService, SeerrClientCallbacks callbacks,
                         QObject *parent)
    : QObject(parent),
      m_session(std::move(session)),
      m_authService(&authService),
      m_callbacks(std::move(callbacks)),
      m_http(std::make_unique<SeerrHttpClient>(authService.environment(), m_session.baseUrl, m_session.cookie))
{}

SeerrClient::~SeerrClient()
{
    m_life.end();
    dispose();
}

void SeerrClient::updateSession(SeerrSession session)
{
    m_session = std::move(session);
    m_http->setCookie(m_session.cookie);
}

QCoro::Task<SeerrPublicSettings> SeerrClient::getPublicSettings()
{
    if (m_publicSettings)
        co_return SeerrPublicSettings(*m_publicSettings);
    const LifeGuard::Token life = m_life.token();
    const std::optional<JsonValue> body = co_await request(QStringLiteral("GET"), QStringLiteral("/settings/public"));
    // The settings are answered even when the client went meanwhile; only a
    // live client keeps them.
    const bool keep = life.alive();
    if (!body || !body->isObject())
        throw TypeError(QStringLiteral("Seerr public settings are not a JSON object"));
    SeerrPublicSettings settings = SeerrPublicSettings::fromJson(*body);
    if (keep)
        m_publicSettings = settings;
    co_return settings;
}

QCoro::Task<std::optional<JsonValue>> SeerrClient::request(QString method, QString path, QueryParameters query,
                                                           std::optional<Json> body)
{
    const LifeGuard::Token life = m_life.token();
    SeerrSendOptions options;
    options.query = std::move(query);
    options.body = std::move(body);
    SeerrResponse response = co_await m_http->send(method, path, options);
    if (!life.alive())
        throw StateError(QStringLiteral("The Seerr client is gone"));
    if (response.statusCode() == 401) {
        try {
            co_await reauthCoalesced();
        } catch (const SeerrAuthException &) {
            if (life.alive() && m_callbacks.onInvalidated)
                m_callbacks.onInvalidated();
            throw;
        }
        if (!life.alive())
            throw StateError(QStringLiteral("The Seerr client is gone"));
        response = co_await m_http->send(method, path, options);
        if (!life.alive())
            throw StateError(QStringLiteral("The Seerr client is gone"));
        if (response.statusCode() == 401) {
            if (m_callbacks.onInvalidated)
                m_callbacks.onInvalidated();
            throw SeerrAuthException(QStringLiteral("Session rejected after successful re-auth"),
                                     m_authService->environment().texts().seerr()->sessionRejectedAfterReauth(), 401);
        }
    }
    SeerrHttpClient::throwForStatus(response);
    co_return std::move(response.json);
}

QCoro::Task<void> SeerrClient::reauthCoalesced()
{
    const LifeGuard::Token life = m_life.token();
    const SeerrEnvironment &environment = m_authService->environment();
    std::shared_ptr<SeerrReauthCoalescer> reauths = environment.reauths;
    if (!reauths)
        reauths = std::make_shared<SeerrReauthCoalescer>();
    std::function<QCoro::Task<SeerrSession>()> operation = [environment, session = m_session,
                                                            supplier = m_callbacks.plexTokenSupplier]() {
        return signInSilently(environment, session, supplier);
    };
    const SharedFuture<SeerrSession> run = reauths->run(identityKey(), std::move(operation));
    const SeerrSession fresh = co_await run;
    if (!life.alive())
        co_return;
    if (fresh.cookie != m_session.cookie)
        adopt(fresh);
}

void SeerrClient::adopt(const SeerrSession &session)
{
    updateSession(session);
    if (m_callbacks.onSessionUpdated)
        m_callbacks.onSessionUpdated(session);
}

QString SeerrClient::identityKey() const
{
    return m_session.baseUrl + u'#' + QString::number(m_session.userId);
}

void SeerrClient::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_http->dispose();
}

} // namespace zorvan
