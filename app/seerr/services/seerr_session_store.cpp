/*
 * Moves a profile's session between the preference store and memory, passing its two sensitive
 * fields through the vault on the way. Loading reads the text, decodes it, reveals the fields and
 * registers them for log redaction; saving protects the fields and then encodes. All operations
 * derive the same key from the profile id, so they meet at one entry.
 */
#include "app/seerr/services/seerr_session_store.h"

#include "app/connection/token_vault.h"
#include "app/profiles/profile_scope.h"
#include "app/seerr/services/seerr_log.h"
#include "app/services/settings/base_shared_preferences_service.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

namespace zorvan {

namespace {

// A revealed value; the empty text for one the vault can no longer decrypt.
QCoro::Task<QString> revealed(TokenVault &vault, QString stored)
{
    // An empty text means that no value was stored, so the vault is not asked.
    if (stored.isEmpty())
        co_return stored;
    const std::optional<QString> plain = co_await vault.reveal(stored);
    co_return plain.value_or(QString());
}

} // namespace

QString SeerrSessionStore::keyFor(const QString &profileId)
{
    return profileScopedPrefsKey(profileId, baseKey());
}

QCoro::Task<std::optional<SeerrSession>> SeerrSessionStore::load(QString profileId) const
{
    // Pointers held by the store are copied out before the first await, so the rest of the
    // coroutine does not need this object to be alive.
    PreferenceServices &preferences = *m_preferences;
    TokenVault &vault = *m_vault;
    const QString key = keyFor(profileId);
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    // A value of another type fails here, as an unreadable credential.
    const std::optional<QString> value = readTolerantString(store, key);
    if (!value)
        co_return std::nullopt;
    SeerrSession session;
    // One failure while decoding or revealing discards the whole session in memory, never just one
    // field.
    try {
        session = SeerrSession::decode(*value);
        session.secret = co_await revealed(vault, session.secret);
        session.cookie = co_await revealed(vault, session.cookie);
    } catch (...) {
        appLogger(lcSeerr()).debug(QStringLiteral("Seerr: stored session cannot be used"),
                                   errorText(std::current_exception()));
        co_return std::nullopt;
    }
    // Registered before the session is handed out, so the log redaction knows the values before a
    // caller can use them.
    if (!session.secret.isEmpty())
        LogRedactionManager::registerToken(session.secret);
    if (!session.cookie.isEmpty())
        LogRedactionManager::registerToken(session.cookie);
    co_return session;
}

QCoro::Task<void> SeerrSessionStore::save(QString profileId, SeerrSession session) const
{
    PreferenceServices &preferences = *m_preferences;
    TokenVault &vault = *m_vault;
    const QString key = keyFor(profileId);
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    // Only this call's own copy is changed. Both fields are protected before the single write, so
    // a vault error leaves the stored entry untouched.
    if (!session.secret.isEmpty())
        session.secret = co_await vault.protect(session.secret);
    if (!session.cookie.isEmpty())
        session.cookie = co_await vault.protect(session.cookie);
    co_await store->setString(key, session.encode());
}

QCoro::Task<void> SeerrSessionStore::clear(QString profileId) const
{
    PreferenceServices &preferences = *m_preferences;
    const QString key = keyFor(profileId);
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    co_await store->remove(key);
}

} // namespace zorvan
