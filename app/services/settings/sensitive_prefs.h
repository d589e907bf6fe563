#pragma once

#include "app/utils/errors.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace zorvan {

// The session keys that hold a signed-in service's credentials, bare or
// behind a profile prefix "user_<scope>_", in this order.
const QStringList &sessionCredentialBaseKeys();

// True for "credential_vault_key_v1", "plex_token" and every session key,
// bare or profile-scoped.
bool isSensitivePrefKey(const QString &key);
// The session base key of a (possibly profile-scoped) session key, or none.
std::optional<QString> profileScopedCredentialBaseKey(const QString &key);
bool isSeerrSessionPrefKey(const QString &key);

// A credential preference holds a value of a type no credential can have.
class UnreadableSensitivePreferenceException : public Error
{
public:
    UnreadableSensitivePreferenceException(QString key, QString storedType);
    ZORVAN_ERROR_KIND(UnreadableSensitivePreferenceException)
    const QString &key() const { return m_key; }
    const QString &storedType() const { return m_storedType; }

private:
    QString m_key;
    QString m_storedType;
};

} // namespace zorvan
