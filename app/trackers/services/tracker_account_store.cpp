/*
 * Keeps one tracker session per profile and service in the preferences, with its tokens in the
 * vault's protected form. Saving protects the tokens and writes the encoded session; loading
 * decodes it, reveals the tokens and registers them for log redaction before handing the session
 * on. A session found with plain tokens is written back protected during the load. The preferences
 * and the vault are held by pointer and must outlive every pending call.
 */
#include "app/trackers/services/tracker_account_store.h"

#include "app/connection/token_vault.h"
#include "app/profiles/profile_scope.h"
#include "app/services/settings/base_shared_preferences_service.h"
#include "app/services/settings/preference_services.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

namespace zorvan {

namespace {

// A token already in protected form is returned as it is, so storing a session again does not wrap
// its token twice.
QCoro::Task<QString> protectedForm(TokenVault &vault, QString token)
{
    if (vault.holdsProtectedForm(token))
        co_return token;
    co_return co_await vault.protect(token);
}

// The key and session are taken by value because the coroutine outlives the caller's temporaries,
// such as the key that save builds in the call.
QCoro::Task<void> writeSession(PreferenceServices &preferences, TokenVault &vault, QString key, TrackerSession session)
{
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    session.accessToken = co_await protectedForm(vault, session.accessToken);
    if (session.refreshToken && !session.refreshToken->isEmpty())
        session.refreshToken = co_await protectedForm(vault, *session.refreshToken);
    co_await store->setString(key, session.encode());
}

// Both tokens revealed; none when one can no longer be.
QCoro::Task<std::optional<TrackerSession>> revealTokens(TokenVault &vault, TrackerSession stored)
{
    std::optional<QString> access = co_await vault.reveal(stored.accessToken);
    if (!access)
        co_return std::nullopt;
    stored.accessToken = *access;
    if (stored.refreshToken && !stored.refreshToken->isEmpty()) {
        std::optional<QString> refresh = co_await vault.reveal(*stored.refreshToken);
        if (!refresh)
            co_return std::nullopt;
        stored.refreshToken = *refresh;
    }
    co_return stored;
}

// Empty tokens do not count as plain, so a session with an empty refresh token is not rewritten on
// that account.
bool holdsPlainToken(const TokenVault &vault, const TrackerSession &stored)
{
    const auto plain = [&vault](const QString &token) { return !token.isEmpty() && !vault.holdsProtectedForm(token); };
    return plain(stored.accessToken) || (stored.refreshToken && plain(*stored.refreshToken));
}

} // namespace

QString TrackerAccountStore::baseKeyFor(TrackerService service)
{
    // Gives "simkl_session" for Simkl. This is part of the stored key, so a change to it would
    // leave existing sessions unfound.
    return enumName(service) + QStringLiteral("_session");
}

TrackerAccountStore TrackerAccountStore::forService(TrackerService service, PreferenceServices &preferences,
                                                    TokenVault &vault)
{
    return TrackerAccountStore(service, preferences, vault);
}

QString TrackerAccountStore::keyFor(const QString &profileId) const
{
    return profileScopedPrefsKey(profileId, baseKey());
}

QCoro::Task<std::optional<TrackerSession>> TrackerAccountStore::load(QString profileId) const
{
    // What is needed from the store object is copied before the first wait. The store is a small
    // value that may be a temporary, so `this` must not be used once the coroutine has been
    // suspended.
    PreferenceServices &preferences = *m_preferences;
    TokenVault &vault = *m_vault;
    const TrackerService service = m_service;
    const QString key = keyFor(profileId);

    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    const std::optional<QString> value = readTolerantString(store, key);
    if (!value)
        co_return std::nullopt;
    std::optional<TrackerSession> session;
    bool plainTokens = false;
    // A value that cannot be decoded, or an error from the vault, counts as having no session. The
    // stored text is left in place.
    try {
        const TrackerSession stored = TrackerSession::decode(*value, service);
        plainTokens = holdsPlainToken(vault, stored);
        session = co_await revealTokens(vault, stored);
    } catch (...) {
        appLogger(lcTrackers())
                .debug(QStringLiteral("%1: stored session cannot be used").arg(enumName(service)),
                       errorText(std::current_exception()));
        co_return std::nullopt;
    }
    if (!session) {
        appLogger(lcTrackers())
                .debug(QStringLiteral("%1: stored session's token cannot be revealed").arg(enumName(service)));
        co_return std::nullopt;
    }
    LogRedactionManager::registerToken(session->accessToken);
    if (session->refreshToken)
        LogRedactionManager::registerToken(*session->refreshToken);
    // A session kept from before the tokens were protected is stored again
    // protected, unless something else has written the key meanwhile.
    const std::optional<PrefValue> current = store->get(key);
    // While the vault was awaited, a sign-in or a sign-out may have changed this key. Writing only
    // if the text is still the one read above keeps old tokens from replacing newer ones or
    // bringing back a cleared session.
    const bool unchanged =
            current && std::holds_alternative<QString>(*current) && std::get<QString>(*current) == *value;
    if (plainTokens && unchanged) {
        // Failing to store the protected form is only logged, since the revealed session is still
        // usable and the next load can try again.
        try {
            co_await writeSession(preferences, vault, key, *session);
        } catch (...) {
            appLogger(lcTrackers())
                    .debug(QStringLiteral("%1: protecting the stored session failed").arg(enumName(service)),
                           errorText(std::current_exception()));
        }
    }
    co_return session;
}

QCoro::Task<void> TrackerAccountStore::save(QString profileId, TrackerSession session) const
{
    // Not a coroutine itself: everything is passed on before it returns, so the task does not
    // depend on this object.
    return writeSession(*m_preferences, *m_vault, keyFor(profileId), std::move(session));
}

QCoro::Task<void> TrackerAccountStore::clear(QString profileId) const
{
    // Copied out before the wait for the same reason as in load.
    PreferenceServices &preferences = *m_preferences;
    const QString key = keyFor(profileId);
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    co_await store->remove(key);
}

} // namespace zorvan
