#pragma once

#include "app/utils/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

struct RevealedConnectionConfig {
    Json config;
    // At least one token was found stored in plain text; the caller stores
    // the configuration again, which protects it.
    bool migrated = false;
};

// Turns secrets into the protected text form "enc:v1:" + {"n","c","m"}
// (AES-256-GCM under one random key per installation, all parts Base64) and
// back. A value that can no longer be decrypted reads as lost (none), never
// as an error. The key lives in the preference "credential_vault_key_v1",
// wrapped by the machine's data protection; a wrapped key that can no longer
// be unwrapped is set aside, never overwritten. UI thread only.
class CredentialVault {
public:
    CredentialVault() = delete;

    static QString keyPreference() { return QStringLiteral("credential_vault_key_v1"); }
    // The stored form of the key: this prefix and the Base64 of the wrapped key.
    static QString wrappedKeyPrefix() { return QStringLiteral("dp:v1:"); }
    // A stored key this machine cannot unwrap is kept under this prefix and a
    // time stamp before a new key replaces it.
    static QString unreadableKeyPreferencePrefix() { return QStringLiteral("credential_vault_key_v1_unreadable_"); }

    static bool isProtected(const QString &text);
    // The empty text and text already protected are returned unchanged.
    static QCoro::Task<QString> protect(QString text);
    // Text not in protected form is returned unchanged; none when a protected
    // value cannot be decrypted.
    static QCoro::Task<std::optional<QString>> reveal(QString text);
    // A copy of a connection configuration with its tokens protected
    // ("plex": "accountToken" and every server's "accessToken"; "jellyfin" and
    // "emby": "accessToken").
    static QCoro::Task<Json> protectConnectionConfig(QString kind, Json config);
    static QCoro::Task<RevealedConnectionConfig> revealConnectionConfig(QString kind, Json config);

    // Whether a stored key value is usable: its wrapped form, or the older
    // plain Base64 of 32 bytes.
    static bool isWellFormedStoredKey(const QString &value);

    // Tests: forget the key loaded by this process.
    static void resetForTesting();
};

} // namespace zorvan
