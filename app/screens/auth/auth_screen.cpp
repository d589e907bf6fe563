/*
 * Drives the first-run sign-in from the recovery acknowledgement to the request for a profile
 * session. Each start passes prepareDatabaseRecoveryForSignIn(), then either runs the hosted PIN
 * flow, whose token goes to connectToAllServersAndNavigate(), or asks the view for a server
 * screen. The screen may go away during a co_await, so coroutines take a life token beforehand and
 * check it, then isMounted(), before they touch members again. The PIN flow lives only while the
 * screen is not connecting, and setConnecting() swaps it out and back.
 */
#include "app/screens/auth/auth_screen.h"

#include "app/i18n/translations.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/qml_singletons.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

namespace {

AppLogger authScreenLog()
{
    return appLogger(lcProfiles());
}

} // namespace

SignInScreens::SignInScreens(QObject *parent) : QObject(parent) {}

AuthScreenState *SignInScreens::createAuthScreenState(const QString &initialError, bool recoveryRequired,
                                                      QObject *owner)
{
    if (!m_authScreen)
        return nullptr;
    return m_authScreen(initialError, recoveryRequired, owner);
}

SignInScreens *SignInScreens::create(QQmlEngine *, QJSEngine *engine)
{
    return QmlSingletons::take<SignInScreens>(engine);
}

std::optional<Profile> initialPlexHomeProfileFromCache(const std::optional<QList<PlexHomeUser>> &cachedUsers,
                                                       const QString &connectionId)
{
    if (!cachedUsers || cachedUsers->size() != 1)
        return std::nullopt;
    return Profile(Profile::virtualPlexHome(connectionId, cachedUsers->front()));
}

AuthScreenState::AuthScreenState(AuthScreenDependencies deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_inlineError(m_deps.initialError)
{
    // An engaged but empty text differs from no text, so clearing it later would signal a change
    // that nobody can see.
    if (m_inlineError && m_inlineError->isEmpty())
        m_inlineError.reset();
    makeFlow();
}

AuthScreenState::~AuthScreenState()
{
    // Coroutines that are still suspended hold tokens of this guard; ending it tells them not to
    // touch the destroyed object.
    m_life.end();
}

bool AuthScreenState::tvLayout() const
{
    // Without an isTv function the layout is not the TV one.
    return m_deps.plexFlow.isTv && m_deps.plexFlow.isTv();
}

void AuthScreenState::setInlineError(std::optional<QString> text)
{
    if (text == m_inlineError)
        return;
    m_inlineError = std::move(text);
    Q_EMIT inlineErrorChanged();
}

void AuthScreenState::setConnecting(bool connecting)
{
    if (connecting == m_connecting)
        return;
    m_connecting = connecting;
    // The spinner replaces the flow, which ends its attempt and lets its
    // account client go; the buttons come back with a fresh flow.
    if (connecting)
        dropFlow();
    else
        makeFlow();
    // Sent after the swap, so a listener that reads plexFlow here already finds it matching the
    // connecting state.
    Q_EMIT connectingChanged();
}

void AuthScreenState::makeFlow()
{
    // A return from connecting after dispose() must not start a new flow.
    if (m_flow || m_disposed)
        return;
    const LifeGuard::Token life = m_life.token();
    auto onToken = [this, life](QString token) -> QCoro::Task<void> {
        // This lambda hands back a task instead of being a coroutine, so its captures are needed
        // only until it returns and not while the sign-in runs.
        if (!life.alive())
            return []() -> QCoro::Task<void> { co_return; }();
        return connectToAllServersAndNavigate(std::move(token));
    };
    m_flow = new PlexPinAuthFlowState(m_deps.plexFlow, std::move(onToken), false, true, this);
    // The view hears of the flow only after initialize() has returned.
    m_flow->initialize();
    Q_EMIT plexFlowChanged();
}

void AuthScreenState::dropFlow()
{
    if (!m_flow)
        return;
    // m_flow is cleared first, so whatever dispose() sets off no longer finds the flow here.
    PlexPinAuthFlowState *flow = std::exchange(m_flow, nullptr);
    flow->dispose();
    // The running attempt (which is waiting on this screen) still holds it.
    flow->deleteLater();
    Q_EMIT plexFlowChanged();
}

void AuthScreenState::dispose()
{
    if (std::exchange(m_disposed, true))
        return;
    // Unlike dropFlow() this sends no plexFlowChanged, as the view is already gone.
    if (m_flow) {
        PlexPinAuthFlowState *flow = std::exchange(m_flow, nullptr);
        flow->dispose();
        flow->deleteLater();
    }
}

QCoro::Task<bool> AuthScreenState::prepareDatabaseRecoveryForSignIn()
{
    if (!m_deps.recoveryRequired || m_acknowledged)
        co_return true;
    const LifeGuard::Token life = m_life.token();
    // Sign-ins started while an acknowledgement is running wait for that one instead of asking
    // again.
    if (!m_acknowledgement)
        m_acknowledgement = share(m_deps.acknowledgeRecovery());
    // The local copy marks which attempt this call waited for. After a failure shared by two
    // callers, the first may already have led to a retry, and the second must not reset that newer
    // attempt.
    const SharedFuture<void> acknowledgement = *m_acknowledgement;
    try {
        co_await acknowledgement;
    } catch (...) {
        appLogger(lcProfiles())
                .warning(QStringLiteral("Local data recovery could not be acknowledged"),
                         errorText(std::current_exception()));
        if (!life.alive())
            co_return false;
        // The next sign-in attempt tries again.
        if (m_acknowledgement && m_acknowledgement->sameAs(acknowledgement))
            m_acknowledgement.reset();
        if (isMounted())
            setInlineError(m_deps.texts->auth()->localDataRecoveryRequired());
        co_return false;
    }
    if (!life.alive())
        co_return false;
    // Later sign-ins on this screen pass at once, and the recovery notice goes away.
    m_acknowledged = true;
    if (isMounted())
        setInlineError(std::nullopt);
    // An acknowledgement that succeeds after dispose() still counts as done but does not let the
    // sign-in go on.
    co_return isMounted();
}

void AuthScreenState::startPlex(bool qr)
{
    runDetached(startPlexAfterRecovery(qr), QStringLiteral("Plex sign-in could not start"));
}

QCoro::Task<void> AuthScreenState::startPlexAfterRecovery(bool qr)
{
    const LifeGuard::Token life = m_life.token();
    const bool ok = co_await prepareDatabaseRecoveryForSignIn();
    // m_flow is checked again because a token that arrived during the wait may have switched the
    // screen to connecting, which drops the flow.
    if (!ok || !life.alive() || !isMounted() || !m_flow)
        co_return;
    co_await m_flow->start(qr);
}

void AuthScreenState::connectToMediaBrowser(const QString &dialect)
{
    runDetached(connectToMediaBrowserAfterRecovery(dialect), QStringLiteral("Server sign-in could not start"));
}

QCoro::Task<void> AuthScreenState::connectToMediaBrowserAfterRecovery(QString dialect)
{
    const LifeGuard::Token life = m_life.token();
    const bool ok = co_await prepareDatabaseRecoveryForSignIn();
    if (!ok || !life.alive() || !isMounted())
        co_return;
    Q_EMIT mediaBrowserRequested(dialect);
}

void AuthScreenState::mediaBrowserFinished(bool result)
{
    // A false result leaves the sign-in screen as it was.
    if (result && isMounted())
        Q_EMIT sessionRequested(false);
}

QCoro::Task<void> AuthScreenState::connectToAllServersAndNavigate(QString token)
{
    const LifeGuard::Token life = m_life.token();
    auto shown = [this, life] { return life.alive() && isMounted(); };
    const bool ok = co_await prepareDatabaseRecoveryForSignIn();
    if (!ok || !shown())
        co_return;
    setInlineError(std::nullopt);
    // This drops the flow that delivered the token; the token itself lives on as this coroutine's
    // own parameter.
    setConnecting(true);
    const i18n::Translations &texts = *m_deps.texts;
    try {
        const PlexSignInRegistration registration = co_await m_deps.registerAccount(token);
        if (!shown())
            co_return;
        if (!registration.hasServers) {
            setConnecting(false);
            setInlineError(texts.serverSelection()->noServersFoundForAccount(
                    {.username = registration.username, .email = registration.email}));
            co_return;
        }
        const std::optional<QList<PlexHomeUser>> cached = m_deps.cachedHomeUsers(registration.connectionId);
        // A failed fetch of the Home users is tolerated as long as an earlier cached list exists.
        if (!registration.homeUsersFetched && !cached) {
            setConnecting(false);
            setInlineError(texts.profiles()->failedToLoadHomeUsers());
            co_return;
        }
        co_await m_deps.initializeProfiles();
        if (!shown())
            co_return;
        // A single cached user is activated without asking; with none or several the active
        // profile is cleared. The result of activate is not read, as hasActiveProfile() is asked
        // further down.
        if (const std::optional<Profile> first = initialPlexHomeProfileFromCache(cached, registration.connectionId)) {
            co_await m_deps.activate(*first);
        } else {
            co_await m_deps.clearActiveProfile();
        }
        if (!shown())
            co_return;
        m_deps.startBinder();
        bool needsPicker = co_await m_deps.requiresSelectionOnOpen();
        if (!shown())
            co_return;
        // Even when the setting asks for no choice, a missing active profile leads to the picker
        // if there is something to pick: three cached Home users and none active give needsPicker
        // true.
        if (!needsPicker && !m_deps.hasActiveProfile()) {
            const std::optional<QList<PlexHomeUser>> users = m_deps.cachedHomeUsers(registration.connectionId);
            needsPicker = m_deps.profileCount() > 0 || (users && !users->isEmpty());
        }
        if (needsPicker) {
            const bool chosen = co_await m_deps.showProfilePicker();
            if (!shown())
                co_return;
            // Leaving the picker without a choice is no error: the sign-in buttons come back
            // without a message.
            if (!chosen || !m_deps.hasActiveProfile()) {
                setConnecting(false);
                co_return;
            }
        }
        co_await m_deps.initializeUserProfile();
        if (!shown())
            co_return;
        // Tells the session whether the profile choice was already made here.
        Q_EMIT sessionRequested(needsPicker);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The log and the screen both get the display-safe text.
        const QString text = displaySafeErrorText(errorText(error));
        authScreenLog().error(QStringLiteral("Failed to connect to servers"), text);
        // The failure is logged above even when the screen is gone; only showing it needs the
        // screen.
        if (!shown())
            co_return;
        setConnecting(false);
        setInlineError(texts.serverSelection()->failedToLoadServers({.error = text}));
    }
}

} // namespace zorvan
