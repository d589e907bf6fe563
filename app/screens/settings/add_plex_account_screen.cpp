/*
 * Drives adding a Plex account: a PIN flow delivers a token, the token is registered as a
 * connection, and the screen asks to close with the outcome. Without a target profile, the active
 * profile is rebound if it uses that connection, and the result is true. With one, the screen
 * emits a borrow request and waits on a shared promise until borrowFinished, dispose or the
 * destructor settles it. Code resuming after a wait checks a life token before touching the
 * screen, which may be gone by then.
 */
#include "app/screens/settings/add_plex_account_screen.h"

#include "app/i18n/translations.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

namespace {

AppLogger addPlexAccountScreenLog()
{
    return appLogger(lcProfiles());
}

// Waits for the borrow step's outcome. Abandoning it leaves no new account
// behind: the removal outlives the screen.
QCoro::Task<bool> awaitBorrowKeepingNoNewAccount(SharedFuture<bool> borrowed,
                                                 std::function<QCoro::Task<void>(QString)> removeAccount,
                                                 PlexSignInRegistration registration)
{
    // With a result of false, an account whose existedBefore is true stays and one whose
    // existedBefore is false is removed. Parameters are taken by value, so this wait needs nothing
    // from the screen.
    const bool result = co_await borrowed;
    if (!result && !registration.existedBefore)
        co_await removeAccount(registration.connectionId);
    co_return result;
}

} // namespace

AddPlexAccountScreenState::AddPlexAccountScreenState(AddPlexAccountDependencies deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps))
{
    const LifeGuard::Token life = m_life.token();
    auto onToken = [this, life](QString token) -> QCoro::Task<void> {
        // The token is tested before `this` is used. The empty task comes from a lambda without
        // captures, so it depends on nothing that dies with this call.
        if (!life.alive())
            return []() -> QCoro::Task<void> { co_return; }();
        return onTokenReceived(std::move(token));
    };
    // On the TV layout the QR code comes up without a key press.
    m_flow = new PlexPinAuthFlowState(m_deps.plexFlow, std::move(onToken), true, false, this);
    m_flow->initialize();
    mount();
}

AddPlexAccountScreenState::~AddPlexAccountScreenState()
{
    // Ending the life first means a registration resumed by the false below sees a dead token and
    // leaves the members alone.
    m_life.end();
    if (m_borrowResult)
        m_borrowResult->setValue(false);
}

QString AddPlexAccountScreenState::title() const
{
    return m_deps.texts->addServer()->addPlexTitle();
}

void AddPlexAccountScreenState::dispose()
{
    m_flow->dispose();
    // The member is emptied before the value is set, so a later borrowFinished or the destructor
    // finds nothing to settle twice.
    if (m_borrowResult)
        std::exchange(m_borrowResult, std::nullopt)->setValue(false);
}

void AddPlexAccountScreenState::borrowFinished(bool result)
{
    if (m_borrowResult)
        std::exchange(m_borrowResult, std::nullopt)->setValue(result);
}

QCoro::Task<void> AddPlexAccountScreenState::onTokenReceived(QString token)
{
    // One form action at a time: a second token while registering is ignored.
    std::function<QCoro::Task<void>()> operation = [this, token]() -> QCoro::Task<void> {
        try {
            co_await m_life.guard(registerAccount(token));
        } catch (...) {
            addPlexAccountScreenLog().error(QStringLiteral("Failed to register Plex account"),
                                            formFailureText(std::current_exception()));
            // Logging alone would make the failed registration look like a success to runAsync;
            // rethrowing lets onError word it for the form.
            throw;
        }
    };
    ErrorMapper onError = [this](const std::exception_ptr &failure) {
        return m_deps.texts->addServer()->failedToRegisterAccount({.error = formFailureText(failure)});
    };
    co_await runAsync(std::move(operation), std::move(onError));
}

QCoro::Task<void> AddPlexAccountScreenState::registerAccount(QString token)
{
    const LifeGuard::Token life = m_life.token();
    auto shown = [this, life] { return life.alive() && isMounted(); };
    const PlexSignInRegistration registration = co_await m_deps.registerAccount(std::move(token));
    if (!shown())
        co_return;
    if (!m_deps.targetProfile) {
        co_await rebindActiveIfUses(registration.connectionId);
        if (shown())
            Q_EMIT closeRequested(true);
        co_return;
    }
    // The promise and its future exist before the signal goes out, so a handler that calls
    // borrowFinished straight away is still heard.
    m_borrowResult.emplace();
    const SharedFuture<bool> borrowed = m_borrowResult->future();
    // The removal outlives the screen: a screen closed during the borrow
    // step leaves no new account behind either.
    const std::function<QCoro::Task<void>(QString)> removeAccount = m_deps.removeAccount;
    Q_EMIT borrowRequested(m_deps.targetProfile->id());
    const bool result = co_await awaitBorrowKeepingNoNewAccount(borrowed, removeAccount, registration);
    if (shown())
        Q_EMIT closeRequested(result);
    co_return;
}

QCoro::Task<void> AddPlexAccountScreenState::rebindActiveIfUses(QString connectionId)
{
    const LifeGuard::Token life = m_life.token();
    co_await m_deps.initializeProfiles();
    if (!life.alive() || !isMounted())
        co_return;
    const std::optional<Profile> active = m_deps.activeProfile();
    if (!active)
        co_return;
    bool uses = false;
    // A Plex Home profile under this connection uses it through its parent, so its links need not
    // be loaded.
    if (const PlexHomeProfile *home = active->plexHome(); home && home->parentConnectionId == connectionId) {
        uses = true;
    } else {
        const std::vector<ProfileConnection> links = co_await life.guard(m_deps.linksOf(active->id()));
        uses = std::any_of(links.begin(), links.end(),
                           [&](const ProfileConnection &link) { return link.connectionId == connectionId; });
    }
    if (uses && isMounted())
        co_await m_deps.rebindActive();
}

} // namespace zorvan
