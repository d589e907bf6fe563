#pragma once

#include "app/connection/token_vault.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

class DataProtection;
class PreferenceStore;
class PreferenceServices;

// Turns secrets into the protected text form "enc:v1:" + {"n","c","m"}
// (AES-256-GCM under one random key per installation, all parts Base64) and
// back. A value that can no longer be decrypted reads as lost (none), never
// as an error. The key lives in the preference "credential_vault_key_v1",
// wrapped by the machine's data protection and loaded once per vault; a
// wrapped key that can no longer be unwrapped is set aside, never overwritten,
// and a key set aside earlier that unwraps again is taken back.
// Owned by the AppContext; UI thread only.
class CredentialVault : public TokenVault
{
public:
    CredentialVault(PreferenceServices &preferences, DataProtection &protection);
    CredentialVault(const CredentialVault &) = delete;
    CredentialVault &operator=(const CredentialVault &) = delete;

    static QString keyPreference() { return QStringLiteral("credential_vault_key_v1"); }
    // The stored form of the key: this prefix and the Base64 of the wrapped key.
    static QString wrappedKeyPrefix() { return QStringLiteral("dp:v1:"); }
    // A stored key this machine cannot unwrap is kept under this prefix and a
    // time stamp before a new key replaces it.
    static QString unreadableKeyPreferencePrefix() { return QStringLiteral("credential_vault_key_v1_unreadable_"); }

    static bool isProtected(const QString &text);
    bool holdsProtectedForm(const QString &text) const override { return isProtected(text); }
    // The empty text and text already protected are returned unchanged.
    QCoro::Task<QString> protect(QString text) override;
    // Text not in protected form is returned unchanged; none when a protected
    // value cannot be decrypted.
    QCoro::Task<std::optional<QString>> reveal(QString text) override;
    // A copy of a connection configuration with its tokens protected
    // ("plex": "accountToken" and every server's "accessToken"; "jellyfin" and
    // "emby": "accessToken").
    QCoro::Task<Json> protectConnectionConfig(QString kind, Json config) override;
    QCoro::Task<RevealedConnectionConfig> revealConnectionConfig(QString kind, Json config) override;

    // Whether a stored key value is usable: its wrapped form, or the older
    // plain Base64 of 32 bytes.
    static bool isWellFormedStoredKey(const QString &value);

private:
    QCoro::Task<QByteArray> obtainKey();
    QCoro::Task<QByteArray> loadKey();
    QCoro::Task<std::optional<QByteArray>> restoreKeptKey(std::shared_ptr<PreferenceStore> store, QString skip);
    QString wrapForStorage(const QByteArray &key);
    // `former` (when given) is set when the key opened only under the machine
    // key the protection kept before its present one.
    std::optional<QByteArray> keyFromStored(const QString &stored, bool *former = nullptr);
    // Reveals a non-empty token member in place (emptied when lost).
    QCoro::Task<void> revealMember(Json &object, QString member, bool &migrated);

    PreferenceServices &m_preferences;
    DataProtection &m_protection;
    std::optional<SharedFuture<QByteArray>> m_key;
};

} // namespace zorvan
