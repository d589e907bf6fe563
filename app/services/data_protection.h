#pragma once

#include "app/utils/app_paths.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zorvan {

// Wraps small secrets so that only this user on this machine can unwrap them
// (the role the Windows data protection API plays there). `purpose` binds a
// wrapped secret to its one use.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    virtual QByteArray protect(const QByteArray &secret, const QByteArray &purpose) = 0;
    // None when this machine cannot unwrap it (wrapped elsewhere, tampered
    // with, or under a machine key that is gone); throws on file-system errors.
    virtual std::optional<QByteArray> unprotect(const QByteArray &wrapped, const QByteArray &purpose) = 0;
};

// AES-256-GCM under a key derived (HKDF-SHA-256) from 32 random bytes kept in
// an owner-only file outside the preference store. Wrapped form: the 12-byte
// nonce, the cipher text and the 16-byte tag.
class LocalKeyDataProtection final : public DataProtection {
public:
    explicit LocalKeyDataProtection(QString keyFile);
    // "<data root>/keys/data_protection.key"
    static QString defaultKeyFile(const AppPaths &paths);

    QByteArray protect(const QByteArray &secret, const QByteArray &purpose) override;
    std::optional<QByteArray> unprotect(const QByteArray &wrapped, const QByteArray &purpose) override;

private:
    QByteArray wrappingKey(const QByteArray &purpose);
    QByteArray machineKey();
    QString m_keyFile;
};

} // namespace zorvan
