/*
 * Holds the active profile's Seerr session together with the client built from it, and keeps the
 * stored copy in step. Loading, signing in, invalidation and disconnecting all end in
 * setSessionAndRebind, which replaces session and client as a pair and then notifies. Each of them
 * first begins a new binding, which makes callbacks from the previous client stale. Saves and
 * clears go through one persistence queue, while loads read the store directly.
 */
#include "app/seerr/services/seerr_account_provider.h"

#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_log.h"
#include "app/services/plex/active_plex_token.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

QCoro::Task<std::optional<QString>> noPlexToken()
{
    co_return std::nullopt;
}

// Turns a failing supplier into "no token" plus a warning. The supplier is taken by value so that
// the coroutine keeps its own copy while suspended.
QCoro::Task<std::optional<QString>> plexTokenOrNone(SeerrPlexTokenSupplier supplier)
{
    try {
        co_return co_await supplier();
    } catch (...) {
        appLogger(lcSeerr()).warning(QStringLiteral("Seerr: Plex token resolution failed"),
                                     errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<void> loggedWrite(std::function<QCoro::Task<void>()> write)
{
    try {
        co_await write();
    } catch (...) {
        appLogger(lcSeerr()).warning(QStringLiteral("Seerr: session persistence failed"),
                                     errorText(std::current_exception()));
        // Rethrown so that a caller awaiting the write stops too: adoptSession does not take over
        // a session it could not save.
        throw;
    }
}

QCoro::Task<std::optional<QString>> activePlexTokenText(QCoro::Task<std::optional<ActivePlexToken>> resolving)
{
    const std::optional<ActivePlexToken> active = co_await std::move(resolving);
    if (!active)
        co_return std::nullopt;
    co_return QString(active->token);
}

// The auth service is held for the sign-out, so the provider may go meanwhile.
QCoro::Task<void> signOutWith(std::shared_ptr<SeerrAuthService> auth, SeerrSession session)
{
    co_await auth->signOut(std::move(session));
}

} // namespace

void SeerrAccountProvider::ClientDeleter::operator()(SeerrClient *client) const
{
    // A client may be let go from inside one of its own callbacks.
    client->dispose();
    // dispose() acts at once, but the object stays valid until control is back in the event loop.
    client->deleteLater();
}

SeerrAccountProvider::SeerrAccountProvider(SeerrAccountProviderServices services, QObject *parent)
    : DisposableChangeNotifier(parent),
      m_store(services.preferences, services.vault),
      m_auth(std::make_shared<SeerrAuthService>(std::move(services.environment)))
{}

SeerrAccountProvider::~SeerrAccountProvider()
{
    // Both guards end before the client is released, because QPointers to this object, such as
    // those in the client's callbacks, are still set while this destructor runs.
    m_life.end();
    m_bindings.end();
    releaseClient();
}

std::optional<QString> SeerrAccountProvider::displayName() const
{
    if (!m_session || m_session->displayName.isEmpty())
        return std::nullopt;
    return m_session->displayName;
}

bool SeerrAccountProvider::isCurrentBinding(const QString &profileId, const LifeGuard::Token &binding) const
{
    // After a switch from profile A to B, a callback from A's client still carries A's id and
    // token and fails here. After a new binding for the same profile the ids match, and the token
    // alone tells old from new.
    return !isDisposed() && profileId == m_profileId && m_bindings.isCurrent(binding);
}

void SeerrAccountProvider::releaseClient()
{
    if (!m_client)
        return;
    // The client is deleted later; the sign-in service it uses lives until then.
    QObject::connect(m_client.get(), &QObject::destroyed, [auth = m_auth] {});
    // Must follow the connect above: m_client is null from here on, though the client itself still
    // awaits deletion.
    m_client.reset();
}

void SeerrAccountProvider::setSessionAndRebind(const QString &profileId, const LifeGuard::Token &binding,
                                               std::optional<SeerrSession> session)
{
    // A stale caller changes nothing and notifies nobody.
    if (!isCurrentBinding(profileId, binding))
        return;
    m_session = std::move(session);
    // The old client goes even when there is no new session, so a client never outlives the
    // session it was made for.
    releaseClient();
    if (m_session) {
        const QPointer<SeerrAccountProvider> self(this);
        SeerrClientCallbacks callbacks{
                .onInvalidated =
                        [self, profileId, binding] {
                            if (self)
                                self->handleSessionInvalidated(profileId, binding);
                        },
                .onSessionUpdated =
                        [self, profileId, binding](const SeerrSession &updated) {
                            if (self)
                                self->handleSessionUpdated(profileId, binding, updated);
                        },
                // The supplier held at the time of the call; its failure reaches the client.
                .plexTokenSupplier = [self]() -> QCoro::Task<std::optional<QString>> {
                    if (!self || !self->m_plexTokenSupplier)
                        return noPlexToken();
                    return self->m_plexTokenSupplier();
                },
        };
        m_client.reset(new SeerrClient(*m_session, *m_auth, std::move(callbacks)));
    }
    // Notifies after both are replaced, so that listeners never see a new session beside the old
    // client.
    safeNotifyListeners();
}

QCoro::Task<void> SeerrAccountProvider::onActiveProfileChanged(std::optional<QString> profileId)
{
    if (isDisposed())
        co_return;
    const QString id = profileId.value_or(QString());
    // Begun before the load, so that it outdates an earlier load and the present client's
    // callbacks. If A's load finishes after B's has begun, its result is dropped.
    const LifeGuard::Token binding = m_bindings.begin();
    m_profileId = id;
    // A newer profile change drops this load, its failure too.
    std::optional<SeerrSession> loaded = co_await binding.guard(m_store.load(id));
    setSessionAndRebind(id, binding, std::move(loaded));
}

QCoro::Task<void> SeerrAccountProvider::adoptSession(SeerrSession session)
{
    const QString profileId = m_profileId;
    const SeerrSessionStore store = m_store;
    // The job carries copies, as m_profileId may name another profile by the time it runs.
    auto save = [store, profileId, session]() { return store.save(profileId, session); };
    // Saving comes first: a failed write leaves through this await, with the session and client
    // unchanged.
    co_await m_life.guard(enqueuePersistence(std::move(save)));
    const LifeGuard::Token binding = m_bindings.begin();
    setSessionAndRebind(profileId, binding, std::move(session));
}

void SeerrAccountProvider::handleSessionUpdated(const QString &profileId, const LifeGuard::Token &binding,
                                                SeerrSession session)
{
    if (!isCurrentBinding(profileId, binding))
        return;
    // Updated in place without a new binding, because the client that reported the change stays in
    // use.
    m_session = session;
    const SeerrSessionStore store = m_store;
    auto save = [store, profileId, session]() { return store.save(profileId, session); };
    // Nobody awaits this write; loggedWrite has already logged a failure as a warning, hence the
    // debug level here.
    runDetached(enqueuePersistence(std::move(save)), QStringLiteral("Seerr: session persistence failed"),
                LogLevel::debug);
    safeNotifyListeners();
}

void SeerrAccountProvider::handleSessionInvalidated(const QString &profileId, const LifeGuard::Token &binding)
{
    if (!isCurrentBinding(profileId, binding))
        return;
    // Makes the calling client's token stale, so a repeated invalidation from it queues no second
    // clear.
    const LifeGuard::Token unbound = m_bindings.begin();
    const SeerrSessionStore store = m_store;
    auto clear = [store, profileId]() { return store.clear(profileId); };
    runDetached(enqueuePersistence(std::move(clear)), QStringLiteral("Seerr: session persistence failed"),
                LogLevel::debug);
    setSessionAndRebind(profileId, unbound, std::nullopt);
}

QCoro::Task<void> SeerrAccountProvider::disconnect()
{
    const QString profileId = m_profileId;
    const std::optional<SeerrSession> session = m_session;
    // Also outdates a load still in flight, which could otherwise bring the session back.
    const LifeGuard::Token unbound = m_bindings.begin();
    // Runs before the first await, so listeners see the account gone without waiting for storage
    // or the server. The copy taken above serves the sign-out.
    setSessionAndRebind(profileId, unbound, std::nullopt);
    const SeerrSessionStore store = m_store;
    auto clear = [store, profileId]() { return store.clear(profileId); };
    const std::shared_ptr<SeerrAuthService> auth = m_auth;
    co_await m_life.guard(enqueuePersistence(std::move(clear)));
    // Without a session the stored entry is still cleared, but there is nothing to sign out.
    if (session)
        co_await signOutWith(auth, *session);
}

QCoro::Task<void> SeerrAccountProvider::enqueuePersistence(std::function<QCoro::Task<void>()> write)
{
    auto job = [write = std::move(write)]() { return loggedWrite(write); };
    return m_persistence.run(std::move(job));
}

// Never fails on account of the supplier, unlike the token callback given to the client, which
// passes the failure on.
QCoro::Task<std::optional<QString>> SeerrAccountProvider::resolvePlexToken() const
{
    if (!m_plexTokenSupplier)
        return noPlexToken();
    return plexTokenOrNone(m_plexTokenSupplier);
}

void SeerrAccountProvider::dispose()
{
    releaseClient();
    DisposableChangeNotifier::dispose();
}

// The supplier keeps references, so the three arguments must outlive it and its copies. The token
// is resolved anew on each call, not when the supplier is built.
SeerrPlexTokenSupplier buildSeerrPlexTokenSupplier(ActiveProfileProvider &activeProfile,
                                                   ConnectionRegistry &connections, ProfileConnectionRegistry &links)
{
    return [&activeProfile, &connections, &links]() -> QCoro::Task<std::optional<QString>> {
        return activePlexTokenText(resolveActivePlexToken(activeProfile, true, connections, links));
    };
}

} // namespace zorvan
