#pragma once

#include "app/iptv/store/secrets/secret_store.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorvan {

class DataProtection;

// Protects and unprotects the bytes of one secret for the current user. On
// Windows this is the data protection API's role; here the program's
// `DataProtection` (AES-256-GCM under the user's own key) plays it, under a
// purpose of its own so that no other kind of wrapped secret opens as one of
// these.
class DpapiCipher
{
public:
    explicit DpapiCipher(DataProtection &protection) : m_protection(&protection) {}

    // None when the protection fails.
    std::optional<QByteArray> protect(const QByteArray &plain) const;
    // None when the blob does not open for this user (another key, a damaged
    // value) or the key cannot be read.
    std::optional<QByteArray> unprotect(const QByteArray &blob) const;
    // The blob opened under the protection's former machine key
    // (DataProtection::unprotectFormer); none when it does not open there.
    std::optional<QByteArray> unprotectFormer(const QByteArray &blob) const;

private:
    DataProtection *m_protection;
};

// The secrets of the IPTV playlists in one small file, "secrets.json": a
// compact JSON object of key -> Base64 of the protected UTF-8 bytes, members
// in the order their keys were first written. The file is read once, at the
// first call, and rewritten whole (owner-only, atomically replaced) at every
// change. A file that does not decode is kept aside as
// "secrets.json.bad-<ms>", never overwritten. Values wrapped under the
// protection's former machine key (a key that moved, a key file left beside
// the keyring's) are wrapped again under the present one when the file is
// first read, in one rewrite. One thread.
class DpapiSecretStore final : public SecretStore
{
public:
    DpapiSecretStore(QString path, DpapiCipher cipher);

    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const std::optional<QString> &value) override;
    QStringList keys() override;
    void remove(const QStringList &keys) override;
    std::optional<QString> keptAside() const override { return m_keptAside; }

    const QString &path() const { return m_path; }

private:
    struct Entries
    {
        QStringList order;
        QHash<QString, QString> values; // key -> Base64 of the protected bytes

        void set(const QString &key, const QString &value);
        bool remove(const QString &key);
    };

    // The cached entries, read on first use; none when the file cannot be
    // read now (not cached: the next call tries again).
    Entries *load();
    std::optional<Entries> readFile();
    // Wraps again the values that open only under the former machine key;
    // the file is rewritten once when any did.
    void carryOverFormerKey(Entries &entries) const;
    // Moves an undecodable file out of the way; false when it cannot be moved.
    bool keepAside();
    QString protect(const QString &value) const;
    // Replaces the file with `entries`; throws the state error.
    void save(const Entries &entries) const;

    QString m_path;
    DpapiCipher m_cipher;
    std::optional<Entries> m_entries;
    std::optional<QString> m_keptAside;
};

// The store of the engine whose database is at `dbPath`: "secrets.json" in
// the database's folder, protected by `protection` (which must outlive the
// store). Nothing is read or created before the first call.
std::unique_ptr<SecretStore> platformSecretStore(const QString &dbPath, DataProtection &protection);

} // namespace zorvan
