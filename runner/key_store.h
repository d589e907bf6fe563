#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QSettings;

namespace zorvan::runner {

// Kinds of stored values, as the per-user registry of Windows knows them.
enum class RegType { dword, string, binary };

// One stored value: its kind and its raw bytes. A dword is 4 little-endian
// bytes; a string is UTF-16LE with its terminating NUL, as the registry keeps it.
struct RegValue
{
    RegType type = RegType::binary;
    QByteArray data;

    static RegValue dword(quint32 value);
    static RegValue string(const QString &text);
    static RegValue binary(const QByteArray &bytes);
    bool operator==(const RegValue &) const = default;
};

// A per-user store of keys holding named, typed values ("Software\Zorvan" and
// its subkeys). Key paths use backslashes. Every write is atomic and durable:
// after a crash a reader sees the store either before or after that write.
class KeyStore
{
public:
    virtual ~KeyStore() = default;

    // The value, or nothing when the key or the value is missing.
    virtual std::optional<RegValue> value(const QString &key, const QString &name) const = 0;
    // Creates the key when it is missing. False when nothing was written.
    virtual bool setValue(const QString &key, const QString &name, const RegValue &value) = 0;
    // Deletes the named values in one step; a missing key or value counts as deleted.
    virtual bool deleteValues(const QString &key, const QStringList &names) = 0;
    // At least one of the named values exists.
    virtual bool hasAnyValue(const QString &key, const QStringList &names) const;

    // Reads by the registry's readability rules: a dword counts only with the
    // dword kind and exactly 4 bytes; a string only with the string kind, a
    // non-zero even byte length and some text left once trailing NULs are cut.
    virtual std::optional<quint32> readDword(const QString &key, const QString &name) const;
    virtual std::optional<QString> readString(const QString &key, const QString &name) const;
    bool writeDword(const QString &key, const QString &name, quint32 value);
    bool writeString(const QString &key, const QString &name, const QString &text);
};

// The store of earlier versions, kept in files below a root folder: one file
// per key, holding all of the key's values, replaced as a whole at every write.
// SettingsKeyStore takes its values over.
class FileKeyStore final : public KeyStore
{
public:
    explicit FileKeyStore(const QString &root);
    // The root is asked for at every operation (the user's store follows the
    // application's data folder, which tests move).
    explicit FileKeyStore(std::function<QString()> root);

    std::optional<RegValue> value(const QString &key, const QString &name) const override;
    bool setValue(const QString &key, const QString &name, const RegValue &value) override;
    bool deleteValues(const QString &key, const QStringList &names) override;
    // Reads the key's file once.
    bool hasAnyValue(const QString &key, const QStringList &names) const override;

    QString root() const { return m_root(); }
    struct Entry
    {
        QString key;
        QString name;
        RegValue value;
    };
    // Every value of every key below the root, keys in path order.
    std::vector<Entry> allValues() const;
    // The file that holds the values of `key`; empty for an invalid key path.
    QString fileOfKey(const QString &key) const;

private:
    struct Loaded;
    Loaded load(const QString &file) const;
    bool save(const QString &file, const Loaded &values);

    std::function<QString()> m_root;
    mutable QMutex m_lock;
};

// The store kept in one INI file through QSettings: a key path is a group
// ("Software\\Zorvan" is [Software/Zorvan]), a value name a key in it. A dword
// is written as its decimal number, a string as its text, anything else as
// bytes (@ByteArray). In the file a text of decimal digits alone is both a
// dword and a string: readDword and readString take it either way. The first
// use moves the values of an older store of files (`importFrom`, a
// FileKeyStore folder) into the file once, then renames that folder to
// "<folder>.imported". A file that cannot be read is kept as "<file>.corrupt"
// at the next write.
class SettingsKeyStore final : public KeyStore
{
public:
    SettingsKeyStore(QString file, QString importFrom = {});

    std::optional<RegValue> value(const QString &key, const QString &name) const override;
    bool setValue(const QString &key, const QString &name, const RegValue &value) override;
    bool deleteValues(const QString &key, const QStringList &names) override;
    std::optional<quint32> readDword(const QString &key, const QString &name) const override;
    std::optional<QString> readString(const QString &key, const QString &name) const override;

    QString file() const { return m_file; }
    // "<support folder>/zorvan.conf", and the older store's "<support folder>/registry".
    static QString defaultFile(const QString &supportDir);
    static QString legacyFolder(const QString &supportDir);

private:
    std::optional<QVariant> stored(const QString &key, const QString &name) const;
    bool write(const std::function<void(QSettings &)> &change);
    void importOnce() const;

    QString m_file;
    QString m_importFrom;
    mutable QMutex m_lock;
    mutable bool m_imported = false;
};

// The key store of the current user: the one the runner's entry set, else the
// INI file in the platform's support folder.
KeyStore &userKeyStore();
// Replaces the store userKeyStore() returns; nullptr restores the default.
void setUserKeyStore(KeyStore *store);

// The runner's own key and its display-change journal subkey.
inline const QString kRunnerKey = QStringLiteral("Software\\Zorvan");
inline const QString kDisplayJournalKey = QStringLiteral("Software\\Zorvan\\DisplayModeOverride");

} // namespace zorvan::runner
