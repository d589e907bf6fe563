#pragma once

#include "app/utils/app_paths.h"
#include "app/utils/errors.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorvan {

// What a damaged store file looked like (never its content).
struct PrefsStoreShape
{
    qint64 length = 0;
    bool validUtf8 = true;
    bool everyByteZero = false;

    static PrefsStoreShape of(const QByteArray &bytes);
    // e.g. "4096 bytes, valid UTF-8, every byte zero"
    QString toString() const;
    bool operator==(const PrefsStoreShape &) const = default;
};

// The preference store file is damaged.
class CorruptPreferenceStoreException : public Error
{
public:
    CorruptPreferenceStoreException(QString errorType, std::optional<qint64> offset, bool reopenSafe,
                                    PrefsStoreShape shape);
    ZORVAN_ERROR_KIND(CorruptPreferenceStoreException)
    const QString &errorType() const { return m_errorType; }
    std::optional<qint64> offset() const { return m_offset; }
    // Found before the store was opened: it can be reopened in this process
    // once repaired.
    bool reopenSafe() const { return m_reopenSafe; }
    const PrefsStoreShape &shape() const { return m_shape; }

private:
    QString m_errorType;
    std::optional<qint64> m_offset;
    bool m_reopenSafe;
    PrefsStoreShape m_shape;
};

// What could be recovered from a damaged store.
struct SalvagedPrefsCredentials
{
    std::optional<QString> vaultKey;
    // Recognised credential entries by key (without any legacy prefix), in
    // the order they were found.
    std::vector<std::pair<QString, QString>> sessions;
    int lost = 0;

    bool isEmpty() const { return !vaultKey && sessions.empty(); }
    std::optional<QString> session(const QString &key) const;
};

// What a repair did, for the start-up failure view.
struct PrefsRepairOutcome
{
    std::optional<QString> backupPath;
    bool backupHasCredentials = false;
    bool signInsKept = false;
    int lostSessions = 0;
    bool restartRequired = false;
    // The sign-ins were lost with the database that held them (a database
    // set aside), not with the key that protects them.
    bool signInsLostWithDatabase = false;
};

struct QuarantineResult
{
    std::optional<QString> backupPath;
    SalvagedPrefsCredentials salvaged;
    std::optional<PrefsStoreShape> shape;
};

// Finds, describes and repairs damage of the preference store file of one
// support folder.
class PrefsRecovery
{
public:
    explicit PrefsRecovery(const AppPaths &paths);

    // The store file in the support folder ("preferences.json").
    const QString &storeFile() const { return m_storeFile; }
    // The file of the store's older interface (keys behind the legacy prefix).
    const QString &legacyStoreFile() const { return m_legacyStoreFile; }

    // Damage check of given bytes; none when they form a store.
    static std::optional<CorruptPreferenceStoreException> describeStoreDamage(const QByteArray &bytes, bool reopenSafe);
    // Damage check of the store file on disk; a missing or unreadable file is
    // no damage.
    std::optional<CorruptPreferenceStoreException> describeCurrentStoreDamage(bool reopenSafe) const;
    // Throws the damage of the store file, described as reopen-safe.
    void assertStoreReadable() const;

    // Recognised credentials in the text of a damaged store; registers what
    // it keeps with the log redactor.
    static SalvagedPrefsCredentials salvage(const QString &text);
    // What a repair would keep; never throws for file errors.
    SalvagedPrefsCredentials previewSalvage() const;
    // Moves the store file aside into a quarantine file.
    QuarantineResult quarantine() const;
    // Writes a fresh store holding the salvaged credentials; false when there
    // was nothing to write or writing failed.
    bool seedStore(const SalvagedPrefsCredentials &salvaged) const;
    // Copies the store aside; the copy's path, or none.
    std::optional<QString> backupStore() const;
    static void deleteBackup(const QString &path);

    // The time stamp used in quarantine and backup names, e.g. 2026-12-16T03-43-24-123Z.
    static QString fileStamp();

private:
    // The store file's path without ".json".
    QString stem() const;

    QString m_storeFile;
    QString m_legacyStoreFile;
};

} // namespace zorvan
