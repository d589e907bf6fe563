/*
 * Drives the connect page in two steps: probing a server address, then signing in by Plex or by a
 * credential form. The probe fills m_settings, m_probedAddress and m_plexAvailable; the query
 * methods derive from these and m_openForm which ways in are offered. Each sign-in hands its new
 * session to the account provider and then emits finished(true) if the page is still there. The
 * public actions do nothing while the page is busy or unmounted, and the sign-ins also need a
 * probe's settings first.
 */
#include "app/seerr/screens/seerr_connect_screen.h"

#include "app/i18n/translations.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_errors.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

namespace {

// The provider's sign-in service, held for the whole operation.
std::shared_ptr<SeerrAuthService> authServiceOf(const SeerrScreensEnvironment &environment)
{
    // The provider can be gone by the time an operation runs, hence the check on every call. The
    // shared pointer returned keeps the service alive across the caller's awaits even if the
    // provider goes away meanwhile.
    SeerrAccountProvider *provider = environment.seerr.data();
    if (!provider)
        throw StateError(QStringLiteral("the profile has no Seerr account provider"));
    return provider->authService();
}

// A missing provider gives no token here instead of an error, so callers treat it like a profile
// without Plex. The pointer is taken by value so that the coroutine frame has its own copy.
QCoro::Task<std::optional<QString>> plexTokenOf(QPointer<SeerrAccountProvider> provider)
{
    if (!provider)
        co_return std::nullopt;
    co_return co_await provider->resolvePlexToken();
}

// Hands the new session, labelled with the probed instance, to the provider.
// Runs to its end whether or not the page is still shown.
QCoro::Task<void> adopt(QPointer<SeerrAccountProvider> provider, std::optional<QString> label, SeerrSession session)
{
    // Throws rather than returning quietly: the callers emit finished(true) after this, and a lost
    // session would otherwise be announced as a successful sign-in.
    if (!provider)
        throw StateError(QStringLiteral("the profile's Seerr account is gone"));
    if (label)
        session = session.copyWith({.instanceLabel = *label});
    co_await provider->adoptSession(std::move(session));
}

} // namespace

SeerrConnectScreenState::SeerrConnectScreenState(SeerrScreensEnvironmentPtr environment, QObject *parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_urlController(createTextEditingController()),
      m_identifierController(createTextEditingController()),
      m_passwordController(createTextEditingController())
{}

SeerrConnectScreenState::~SeerrConnectScreenState() = default;

const i18n::Translations &SeerrConnectScreenState::texts() const
{
    return m_environment->texts();
}

// From here on the controller pointers are null, which is why the actions test isMounted() before
// they read or clear a field.
void SeerrConnectScreenState::dispose()
{
    AsyncFormStateMixin::dispose();
    m_urlController = nullptr;
    m_identifierController = nullptr;
    m_passwordController = nullptr;
}

// The credential form the media server itself calls for: type 2 gives Jellyfin, type 3 Emby. It is
// none before a probe, with media server login switched off, and for type 1, which plexPossible()
// handles since Plex needs no typed credentials.
SeerrConnectScreenState::CredentialForm SeerrConnectScreenState::serverForm() const
{
    if (!m_settings || !m_settings->mediaServerLogin)
        return CredentialForm::none;
    if (m_settings->mediaServerType == 2)
        return CredentialForm::jellyfin;
    if (m_settings->mediaServerType == 3)
        return CredentialForm::emby;
    return CredentialForm::none;
}

bool SeerrConnectScreenState::plexPossible() const
{
    return m_settings && m_settings->mediaServerLogin && m_settings->mediaServerType == 1 && m_plexAvailable;
}

// False until a probe has answered, as nothing is known about the server then. With type 1, no
// Plex token and local login off it is true, although the server does accept Plex accounts.
bool SeerrConnectScreenState::noMethod() const
{
    return m_settings && !plexPossible() && serverForm() == CredentialForm::none && !m_settings->localLogin;
}

// Leaves out the form that is already open, so the page does not offer a switch to what it shows.
SeerrConnectScreenState::CredentialForm SeerrConnectScreenState::serverFormOffered() const
{
    const CredentialForm form = serverForm();
    return form == m_openForm ? CredentialForm::none : form;
}

bool SeerrConnectScreenState::localOffered() const
{
    return m_settings && m_settings->localLogin && m_openForm != CredentialForm::local;
}

QString SeerrConnectScreenState::identifierLabel() const
{
    return m_openForm == CredentialForm::local ? texts().seerr()->email() : texts().addServer()->username();
}

// Address and sign-in failures carry their own localized text and are shown with it. Any other
// failure is worded as a server that could not be reached, with the details inserted.
QString SeerrConnectScreenState::describeError(const std::exception_ptr &failure) const
{
    std::optional<QString> text;
    visitError<SeerrUrlException>(failure,
                                  [&text](const SeerrUrlException &error) { text = error.localizedMessage(); });
    visitError<SeerrAuthException>(failure,
                                   [&text](const SeerrAuthException &error) { text = error.localizedMessage(); });
    if (text)
        return displaySafeErrorText(*text);
    return texts().addServer()->couldNotReachServer({.probeError = formFailureText(failure)});
}

void SeerrConnectScreenState::requestFocusAfterFrame(const QString &label)
{
    // The field to focus may first appear with the state change made just before, so the signal
    // waits for the frame, or for the next turn when the environment has no frame hook. The
    // wrapper drops it if the page is unmounted by then.
    auto focus = whileMounted([this, label] { Q_EMIT focusRequested(label); });
    if (m_environment->afterFrame)
        m_environment->afterFrame(std::move(focus));
    else
        runInNextTurn(std::move(focus));
}

void SeerrConnectScreenState::probe()
{
    if (!isMounted() || busy())
        return;
    runDetached(runProbe(), QStringLiteral("Seerr: the probe failed"));
}

QCoro::Task<void> SeerrConnectScreenState::runProbe()
{
    if (!isMounted())
        co_return;
    QString address = m_urlController->text().trimmed();
    if (address.isEmpty()) {
        setErrorText(texts().addServer()->required());
        co_return;
    }
    if (!address.contains(QStringLiteral("://")))
        address.prepend(QStringLiteral("https://"));
    const LifeGuard::Token life = screenLife().token();
    const SeerrScreensEnvironmentPtr environment = m_environment;
    // A lambda coroutine reads its captures from the closure object, not from its own frame, so
    // `operation` has to outlive the run; it is moved into runAsync() for that instead of being
    // called here.
    std::function<QCoro::Task<void>()> operation = [this, life, environment, address]() -> QCoro::Task<void> {
        const std::shared_ptr<SeerrAuthService> auth = authServiceOf(*environment);
        const SeerrPublicSettings settings = co_await life.guard(auth->probe(address));
        const std::optional<QString> token = co_await plexTokenOf(environment->seerr);
        // The page may have closed during either wait. The token is asked first because it can be
        // read without `this`, which isMounted() needs.
        if (!life.alive() || !isMounted())
            co_return;
        // Settings and Plex availability must be assigned before the form is chosen, since
        // plexPossible() and serverForm() read them. Type 2 with local login off opens the
        // Jellyfin form; with local login on too, none opens and the user picks. Type 1 without a
        // token falls through to the local form if that is allowed.
        setState([this, &settings, &address, &token] {
            m_settings = settings;
            m_probedAddress = address;
            m_plexAvailable = token && !token->isEmpty();
            m_identifierError.reset();
            m_passwordError.reset();
            // A form opens by itself when it is the only way in.
            if (plexPossible())
                m_openForm = CredentialForm::none;
            else if (serverForm() != CredentialForm::none)
                m_openForm = settings.localLogin ? CredentialForm::none : serverForm();
            else
                m_openForm = settings.localLogin ? CredentialForm::local : CredentialForm::none;
        });
        if (m_openForm != CredentialForm::none)
            requestFocusAfterFrame(QString::fromUtf16(identifierFieldLabel));
    };
    std::function<QString(const std::exception_ptr &)> onError = [this](const std::exception_ptr &failure) {
        return describeError(failure);
    };
    co_await life.guard(runAsync(std::move(operation), std::move(onError)));
}

// Goes back to the address step by dropping m_settings, which all the form queries depend on. The
// typed address stays for editing, while the credentials are cleared so that a password meant for
// one server is not carried to the next.
void SeerrConnectScreenState::changeServer()
{
    if (!isMounted() || busy() || !m_settings)
        return;
    setState([this] {
        m_settings.reset();
        m_openForm = CredentialForm::none;
        m_plexAvailable = false;
        m_identifierController->clear();
        m_passwordController->clear();
        m_identifierError.reset();
        m_passwordError.reset();
    });
    requestFocusAfterFrame(QString::fromUtf16(urlLabel));
}

void SeerrConnectScreenState::switchForm(CredentialForm form)
{
    if (!isMounted() || busy() || !m_settings)
        return;
    // All credential forms share the same two controllers, so without clearing them an e-mail
    // address typed for the local form would turn up as the user name of the other.
    setState([this, form] {
        m_openForm = form;
        m_identifierController->clear();
        m_passwordController->clear();
        m_identifierError.reset();
        m_passwordError.reset();
    });
    if (form != CredentialForm::none)
        requestFocusAfterFrame(QString::fromUtf16(identifierFieldLabel));
}

bool SeerrConnectScreenState::validateCredentials()
{
    std::optional<QString> identifierError;
    std::optional<QString> passwordError;
    if (m_identifierController->text().trimmed().isEmpty())
        identifierError = texts().addServer()->required();
    // A password of spaces is a password.
    if (m_passwordController->text().isEmpty())
        passwordError = texts().addServer()->required();
    // Rebuilds only when a message changes; this also removes an old message once its field has
    // been filled.
    if (identifierError != m_identifierError || passwordError != m_passwordError) {
        setState([&] {
            m_identifierError = identifierError;
            m_passwordError = passwordError;
        });
    }
    return !identifierError && !passwordError;
}

void SeerrConnectScreenState::signInWithCredentials()
{
    if (!isMounted() || busy())
        return;
    runDetached(runSignInWithCredentials(), QStringLiteral("Seerr: the sign-in failed"));
}

QCoro::Task<void> SeerrConnectScreenState::runSignInWithCredentials()
{
    if (!isMounted() || !m_settings || !validateCredentials())
        co_return;
    // Everything the sign-in needs is copied before the first wait, because the controllers and
    // the page may be gone afterwards. The address is the probed one, not the current text of the
    // address field, so the credentials go to the server whose settings chose the form.
    const CredentialForm form = m_openForm;
    const QString address = m_probedAddress;
    const std::optional<QString> label = instanceLabel();
    const QString identifier = m_identifierController->text().trimmed();
    // Sent as typed: a password may begin or end with a space.
    const QString password = m_passwordController->text();
    const LifeGuard::Token life = screenLife().token();
    const SeerrScreensEnvironmentPtr environment = m_environment;
    // The session is adopted even when the screen closes meanwhile.
    auto signIn = [environment, form, address, label, identifier, password]() -> QCoro::Task<void> {
        const std::shared_ptr<SeerrAuthService> auth = authServiceOf(*environment);
        SeerrSession session;
        // Jellyfin and Emby share one call, whose last argument tells them apart: true for Emby.
        if (form == CredentialForm::jellyfin || form == CredentialForm::emby)
            session = co_await auth->signInWithJellyfin(address, identifier, password, form == CredentialForm::emby);
        else if (form == CredentialForm::local)
            session = co_await auth->signInWithLocal(address, identifier, password);
        else
            throw StateError(QStringLiteral("no credential form selected"));
        co_await adopt(environment->seerr, label, std::move(session));
    };
    // Keeps the page-bound part apart from signIn, which captures no `this` and so can finish
    // without the page. Only the signal depends on the page still being alive, and it follows
    // adoption, so a listener finds the session already handed over.
    std::function<QCoro::Task<void>()> operation = [this, life, signIn]() -> QCoro::Task<void> {
        co_await signIn();
        if (life.alive() && isMounted())
            Q_EMIT finished(true);
    };
    std::function<QString(const std::exception_ptr &)> onError = [this](const std::exception_ptr &failure) {
        return describeError(failure);
    };
    co_await life.guard(runAsync(std::move(operation), std::move(onError)));
}

void SeerrConnectScreenState::signInWithPlex()
{
    if (!isMounted() || busy())
        return;
    runDetached(runSignInWithPlex(), QStringLiteral("Seerr: the Plex sign-in failed"));
}

QCoro::Task<void> SeerrConnectScreenState::runSignInWithPlex()
{
    if (!isMounted() || !m_settings)
        co_return;
    const QString address = m_probedAddress;
    const std::optional<QString> label = instanceLabel();
    const LifeGuard::Token life = screenLife().token();
    const SeerrScreensEnvironmentPtr environment = m_environment;
    // The session is adopted even when the screen closes meanwhile.
    auto signIn = [environment, address, label]() -> QCoro::Task<void> {
        const std::shared_ptr<SeerrAuthService> auth = authServiceOf(*environment);
        // Resolved anew because the probe kept only whether a token existed, not the token. If it
        // has gone since, the exception's localized text reaches the user through describeError().
        const std::optional<QString> token = co_await plexTokenOf(environment->seerr);
        if (!token || token->isEmpty())
            throw SeerrAuthException(QStringLiteral("No Plex token available"),
                                     environment->texts().seerr()->noPlexTokenForReauth());
        SeerrSession session = co_await auth->signInWithPlex(address, *token);
        co_await adopt(environment->seerr, label, std::move(session));
    };
    // Same split as for credentials: signIn finishes without the page, and the signal is emitted
    // only if the page is still alive and mounted.
    std::function<QCoro::Task<void>()> operation = [this, life, signIn]() -> QCoro::Task<void> {
        co_await signIn();
        if (life.alive() && isMounted())
            Q_EMIT finished(true);
    };
    std::function<QString(const std::exception_ptr &)> onError = [this](const std::exception_ptr &failure) {
        return describeError(failure);
    };
    co_await life.guard(runAsync(std::move(operation), std::move(onError)));
}

} // namespace zorvan
