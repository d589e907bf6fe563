#pragma once

#include "app/utils/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zorvan {

struct RevealedConnectionConfig
{
    Json config;
    // At least one token was found stored in plain text; the caller stores
    // the configuration again, which protects it.
    bool migrated = false;
};

// What the identity registries need of the credential vault: tokens go into
// the table protected and come out plain. The application's vault is the
// `CredentialVault` of the services; tests may hand in their own.
class TokenVault
{
public:
    virtual ~TokenVault() = default;

    // Whether a stored text is in the protected form (else it is plain).
    virtual bool holdsProtectedForm(const QString &text) const = 0;
    // The empty text and text already protected are returned unchanged.
    virtual QCoro::Task<QString> protect(QString text) = 0;
    // Text not in protected form is returned unchanged; none when a protected
    // value cannot be decrypted.
    virtual QCoro::Task<std::optional<QString>> reveal(QString text) = 0;
    // A copy of a connection configuration with its tokens protected
    // ("plex": "accountToken" and every server's "accessToken"; "jellyfin" and
    // "emby": "accessToken").
    virtual QCoro::Task<Json> protectConnectionConfig(QString kind, Json config) = 0;
    // The same tokens revealed (a lost one becomes empty).
    virtual QCoro::Task<RevealedConnectionConfig> revealConnectionConfig(QString kind, Json config) = 0;
};

} // namespace zorvan
