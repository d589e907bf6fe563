#pragma once

#include "app/seerr/core/seerr_session.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

class PreferenceServices;
class TokenVault;

// Where a profile keeps its Seerr session: the text value under the
// profile-scoped key "seerr_session" of the one preference store, with the
// password and the session cookie in the vault's protected form. Holds no
// state of its own; writes of one profile are put in order by the account
// provider. UI thread only; the preference services and the vault outlive
// every call.
class SeerrSessionStore
{
public:
    SeerrSessionStore(PreferenceServices &preferences, TokenVault &vault) : m_preferences(&preferences), m_vault(&vault)
    {}

    static QString baseKey() { return QStringLiteral("seerr_session"); }
    // profileScopedPrefsKey(profileId, "seerr_session"): the bare key for the
    // empty profile id.
    static QString keyFor(const QString &profileId);

    // The stored session with its secret and cookie revealed (a value kept in
    // plain form comes back as it is; one the vault can no longer decrypt
    // becomes empty, the entry itself kept). None without an entry and for an
    // entry that cannot be decoded, which stays as it is. A value of a
    // non-text type raises the store's UnreadableSensitivePreferenceException.
    QCoro::Task<std::optional<SeerrSession>> load(QString profileId) const;
    // Writes `session` with a non-empty secret and cookie protected.
    QCoro::Task<void> save(QString profileId, SeerrSession session) const;
    QCoro::Task<void> clear(QString profileId) const;

private:
    PreferenceServices *m_preferences;
    TokenVault *m_vault;
};

} // namespace zorvan
