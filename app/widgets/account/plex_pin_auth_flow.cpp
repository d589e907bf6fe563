/*
 * Runs a Plex sign-in by PIN as coroutines on one object: initialize() obtains the account client,
 * and start() creates a PIN, shows or opens its address, polls for the token and passes it to the
 * host. An attempt holds a token of m_life and checks it together with m_disposed after its waits,
 * because a newer start, a cancel or a disposal may have come meanwhile. It publishes its progress
 * to QML through notifySections().
 */
#include "app/widgets/account/plex_pin_auth_flow.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/dialogs/update_notice.h"

namespace zorvan {

namespace {

AppLogger plexPinAuthFlowLog()
{
    return appLogger(lcProfiles());
}

} // namespace

PlexPinAuthFlowState::PlexPinAuthFlowState(PlexPinAuthFlowDependencies deps, TokenHandler onTokenReceived,
                                           bool autoStartQrOnTv, bool midnightStyle, QObject *parent)
    : QObject(parent),
      m_deps(std::move(deps)),
      m_onTokenReceived(std::move(onTokenReceived)),
      m_autoStartQrOnTv(autoStartQrOnTv),
      m_midnightStyle(midnightStyle)
{
    m_useQr = m_deps.isTv && m_deps.isTv();
    // Comes after m_useQr is set, so the starting mode belongs to the remembered values.
    m_sections.remember();
}

PlexPinAuthFlowState::~PlexPinAuthFlowState()
{
    m_life.end();
    dispose();
}

PlexPinAuthFlowState::View PlexPinAuthFlowState::view() const
{
    // A QR attempt reads as waiting until its address arrives, and again while the host handles
    // the token, since m_qrUrl is empty then and m_isPolling still true.
    if (!m_isPolling)
        return View::idle;
    if (m_useQr && m_qrUrl)
        return View::qr;
    return View::waiting;
}

void PlexPinAuthFlowState::initialize()
{
    // The flag stays set after a failed creation too, so a second call does not try again.
    if (std::exchange(m_initStarted, true) || m_disposed)
        return;
    runDetached(initService(), QStringLiteral("Plex account client could not be created"));
}

QCoro::Task<void> PlexPinAuthFlowState::initService()
{
    const LifeGuard::Token life = m_life.token();
    std::unique_ptr<PlexAuthService> created;
    try {
        created = co_await m_deps.createService();
    } catch (...) {
        // The Plex buttons stay disabled; the reason goes to the log only.
        appLogger(lcProfiles())
                .warning(QStringLiteral("Plex account client could not be created"),
                         displaySafeErrorText(errorText(std::current_exception())));
        co_return;
    }
    // The view may have gone during the wait. The new client has no other owner yet, so it is
    // disposed here before it is dropped.
    if (!life.alive() || m_disposed) {
        if (created)
            created->dispose();
        co_return;
    }
    if (!created)
        co_return;
    m_service = std::shared_ptr<PlexAuthService>(std::move(created));
    notifySections();
    if (m_autoStartQrOnTv && m_deps.isTv && m_deps.isTv())
        co_await start(true);
}

void PlexPinAuthFlowState::startBrowser()
{
    runDetached(start(false), QStringLiteral("Plex PIN auth failed"));
}

void PlexPinAuthFlowState::startQr()
{
    runDetached(start(true), QStringLiteral("Plex PIN auth failed"));
}

void PlexPinAuthFlowState::retry()
{
    const bool qr = m_useQr;
    // Supersedes before the delay, not after it, so the old attempt cannot publish a result during
    // the 100 ms.
    m_life.supersede();
    stopPolling();
    runDetached(retryLater(qr), QStringLiteral("Plex PIN auth failed"));
}

QCoro::Task<void> PlexPinAuthFlowState::retryLater(bool qr)
{
    const LifeGuard::Token life = m_life.token();
    co_await sleepFor(kRetryDelayMs);
    if (!life.alive() || m_disposed)
        co_return;
    co_await start(qr);
}

void PlexPinAuthFlowState::stopPolling()
{
    if (!m_pollStop)
        return;
    m_pollStop->abort();
    // Deleted later rather than at once, because the poll that was given this controller may still
    // look at it while it winds down. Clearing the pointer makes a second call do nothing.
    m_pollStop->deleteLater();
    m_pollStop.clear();
}

// Keeps the account client, so startBrowser() or startQr() can begin anew afterwards; after
// dispose() they do nothing.
void PlexPinAuthFlowState::cancel()
{
    // Superseding comes before the abort, so whatever the abort sets off in the polling coroutine
    // finds its attempt stale and leaves the state alone.
    m_life.supersede();
    stopPolling();
    m_isPolling = false;
    m_qrUrl.reset();
    m_error.reset();
    notifySections();
}

void PlexPinAuthFlowState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_life.supersede();
    stopPolling();
    if (m_service) {
        m_service->dispose();
        m_service.reset();
    }
}

void PlexPinAuthFlowState::openInBrowser(const QUrl &url)
{
    if (!m_deps.launcher)
        return;
    try {
        m_deps.launcher->launchInApp(url, m_deps.isTv && m_deps.isTv());
    } catch (...) {
        appLogger(lcProfiles())
                .debug(QStringLiteral("No in-app browser; opening the system browser"),
                       errorText(std::current_exception()));
        // A failure here is not caught in this method: it reaches the handler in start() and ends
        // the attempt with an error text.
        m_deps.launcher->launch(url);
    }
}

void PlexPinAuthFlowState::closeInAppView()
{
    if (!m_deps.launcher)
        return;
    try {
        m_deps.launcher->closeInAppWebView();
    } catch (...) {
        // Nothing to close is as good as closed.
        appLogger(lcProfiles())
                .debug(QStringLiteral("In-app browser close failed"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> PlexPinAuthFlowState::start(bool qr)
{
    // Without a client, before initService() has stored one or after its failure, a start does
    // nothing and shows no error.
    if (!m_service || m_disposed)
        co_return;
    // A later start, retry, cancel or disposal supersedes this attempt.
    const LifeGuard::Token attempt = m_life.begin();
    // The attempt's own reference: dispose() resets m_service while this coroutine may be
    // suspended in a call on the client.
    const std::shared_ptr<PlexAuthService> service = m_service;
    m_useQr = qr;
    m_isPolling = true;
    m_error.reset();
    m_qrUrl.reset();
    notifySections();
    // The token must be tested first. When the object is gone it answers false, and m_disposed is
    // then not read.
    auto current = [this, attempt] { return attempt.alive() && !m_disposed; };
    try {
        const JsonValue pin = co_await attempt.guard(service->createPin());
        if (!current())
            co_return;
        const qint64 pinId = pin.member("id").integer().value_or(0);
        const QString code = pin.member("code").text().value_or(QString());
        const QString url = service->getAuthUrl(code);
        if (!current())
            co_return;
        if (qr) {
            m_qrUrl = url;
            notifySections();
        } else {
            openInBrowser(QUrl(url));
        }
        // A start over a running attempt has not stopped that attempt's poll yet. Overwriting
        // m_pollStop without this would lose the handle that aborts it.
        stopPolling();
        m_pollStop = new AbortController(this);
        const std::optional<QString> token = co_await attempt.guard(
                service->pollPinUntilClaimed(pinId, QPointer<const AbortController>(m_pollStop)));
        if (!current())
            co_return;
        // An empty result here means the poll ran out: an aborted poll belongs to a superseded
        // attempt, which has already left at the check above.
        if (!token) {
            m_isPolling = false;
            m_qrUrl.reset();
            m_error = m_deps.texts->auth()->authenticationTimeout();
            notifySections();
            co_return;
        }
        if (!qr)
            closeInAppView();
        if (!current())
            co_return;
        // Only the address goes; m_isPolling stays true, so the view turns to waiting and not to
        // idle while the host works on the token.
        m_qrUrl.reset();
        notifySections();
        if (m_onTokenReceived)
            co_await m_onTokenReceived(*token); // the host's step runs to its end
        if (!attempt.alive() || m_disposed)
            co_return;
        m_isPolling = false;
        notifySections();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Logged even for a superseded attempt; only the text on screen is withheld. The logger is
        // a free function, so this needs nothing of the object.
        plexPinAuthFlowLog().warning(QStringLiteral("Plex PIN auth failed"), displaySafeErrorText(errorText(error)));
        if (!current())
            co_return;
        m_isPolling = false;
        m_qrUrl.reset();
        m_error = authErrorMessage(*m_deps.texts, error);
        notifySections();
    }
}

QString PlexPinAuthFlowState::authErrorMessage(const i18n::Translations &texts, std::exception_ptr error)
{
    // Rethrows to sort the error by its type. An HTTP error with a user message shows just that;
    // without one its message, or toString() when that is empty, is set into the "could not reach
    // server" text.
    try {
        std::rethrow_exception(error);
    } catch (const MediaServerPinExpiredException &) {
        return texts.addServer()->pinExpired();
    } catch (const MediaServerAuthException &e) {
        return displaySafeErrorText(e.userMessage().value_or(e.message()));
    } catch (const MediaServerHttpException &e) {
        if (e.userMessage())
            return displaySafeErrorText(*e.userMessage());
        const QString probe = e.message().isEmpty() ? e.toString() : e.message();
        return texts.addServer()->couldNotReachServer({.probeError = displaySafeErrorText(probe)});
    } catch (...) {
        return displaySafeErrorText(errorText(std::current_exception()));
    }
}

} // namespace zorvan
