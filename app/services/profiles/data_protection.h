#pragma once

#include "app/utils/app_paths.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

// Wraps small secrets so that only this user on this machine can unwrap them
// (the role the Windows data protection API plays there). `purpose` binds a
// wrapped secret to its one use.
class DataProtection
{
public:
    virtual ~DataProtection() = default;
    virtual QByteArray protect(const QByteArray &secret, const QByteArray &purpose) = 0;
    // None when this machine cannot unwrap it (wrapped elsewhere, tampered
    // with, or under a machine key that is gone); throws on file-system errors.
    virtual std::optional<QByteArray> unprotect(const QByteArray &wrapped, const QByteArray &purpose) = 0;
    // Opens a blob wrapped under a machine key this protection kept before
    // the one it wraps under now (a key file left beside another key in the
    // keyring): its owner wraps it again with protect. None when there is no
    // such key or the blob does not open under it; none by default.
    virtual std::optional<QByteArray> unprotectFormer(const QByteArray &wrapped, const QByteArray &purpose);
    // Readies the wrapping key without holding up the calling thread, so that
    // protect and unprotect answer at once after it. A key kept in a keyring,
    // whose unlock prompt may wait minutes for the user, is read on the thread
    // pool. Throws what protect would throw. By default there is nothing to ready.
    virtual QCoro::Task<void> ready();
};

// AES-256-GCM under a key derived (HKDF-SHA-256) from 32 random bytes kept in
// an owner-only file outside the preference store. Wrapped form: the 12-byte
// nonce, the cipher text and the 16-byte tag.
class LocalKeyDataProtection final : public DataProtection
{
public:
    explicit LocalKeyDataProtection(QString keyFile);
    // "<data root>/keys/data_protection.key"
    static QString defaultKeyFile(const AppPaths &paths);

    QByteArray protect(const QByteArray &secret, const QByteArray &purpose) override;
    std::optional<QByteArray> unprotect(const QByteArray &wrapped, const QByteArray &purpose) override;

private:
    QByteArray machineKey();
    QString m_keyFile;
};

// One secret in the user's keyring, read and written synchronously.
class MachineKeyring
{
public:
    enum class Outcome {
        found, // read: the value is there; write: it was stored
        missing, // read: the keyring answered and holds nothing under the name
        unavailable, // no keyring service answers
        refused, // the keyring answered but would not give or take the value (locked, denied)
    };
    struct Answer
    {
        Outcome outcome = Outcome::unavailable;
        QByteArray value;
        QString error;
    };
    virtual ~MachineKeyring() = default;
    virtual Answer read() = 0;
    virtual Answer write(const QByteArray &value) = 0;
};

// The secret `name` of `service` in the user's keyring through the Secret
// Service (QtKeychain). The calls block the calling thread until the keyring
// answers; the keyring's own jobs run on one thread of their own.
std::unique_ptr<MachineKeyring> secretServiceKeyring(QString service, QString name);

// The wrapping of LocalKeyDataProtection under a machine key kept in the
// user's keyring, so that a copied data folder carries no key with it. The key
// is read once and kept in memory; `ready` reads it on the thread pool, and a
// protect or unprotect before that reads it on the calling thread. When no keyring answers, the key file
// serves as before (logged once per process). A key file found while the
// keyring holds no key is moved into it: the file is removed only after the
// keyring gives the same key back. A key file that differs from the keyring's
// key is left alone and opens what was wrapped under it (unprotectFormer), so
// its owners can wrap it again under the keyring's. Throws PreferenceStoreError
// when the keyring refuses the key (locked and not unlocked).
class KeyringDataProtection final : public DataProtection
{
public:
    KeyringDataProtection(std::unique_ptr<MachineKeyring> keyring, QString keyFile);

    QByteArray protect(const QByteArray &secret, const QByteArray &purpose) override;
    std::optional<QByteArray> unprotect(const QByteArray &wrapped, const QByteArray &purpose) override;
    std::optional<QByteArray> unprotectFormer(const QByteArray &wrapped, const QByteArray &purpose) override;
    QCoro::Task<void> ready() override;

    // True once the key came from the keyring, false once the key file serves;
    // none before the first use and while the key is being read.
    std::optional<bool> keptInKeyring() const;

private:
    // The keyring, the key file and what was read of them; shared with a read
    // on the pool, which may outlive this object while a prompt waits.
    struct KeySource
    {
        std::unique_ptr<MachineKeyring> keyring;
        QString keyFile;
        mutable QMutex lock;
        std::optional<QByteArray> key;
        bool fileServes = false;

        // The keyring's key, or none when the key file serves.
        std::optional<QByteArray> keyringKey();
        std::optional<QByteArray> loadKeyringKey();
        bool settled() const;
    };

    std::shared_ptr<KeySource> m_source;
    LocalKeyDataProtection m_file;
};

// The program's data protection: the keyring's, with the key file of `paths`
// when no keyring answers.
std::unique_ptr<DataProtection> platformDataProtection(const AppPaths &paths);

} // namespace zorvan
