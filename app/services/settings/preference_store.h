#pragma once

#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/export.h"
#include "app/utils/json.h"
#include "app/utils/text/utf8.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace zorvan {

// A value the preference store can hold.
using PrefValue = std::variant<bool, qint64, double, QString, QStringList>;

// "bool", "int", "double", "String" or "List<String>".
QString prefValueTypeName(const PrefValue &value);
Json prefValueToJson(const PrefValue &value);
// The value a JSON value stands for, or none when the store cannot hold it
// (null, an object, a list with a non-text element, an integer beyond 64 bits).
std::optional<PrefValue> prefValueFromJson(const Json &value);

// A typed get found a value of another type under the key.
class PreferenceTypeError : public TypeError
{
public:
    PreferenceTypeError(const QString &key, const QString &expected, const QString &actual);
    ZORVAN_ERROR_KIND(PreferenceTypeError)
};

// The store file could not be read, parsed or written.
class PreferenceStoreError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(PreferenceStoreError)
};

// Why a store file's bytes are not a store: the decoder's error and where it
// stopped, when it can tell.
struct StoreParseFailure
{
    QString errorType; // "FormatException"
    std::optional<qint64> offset;
    QString message;
};

using StoreEntries = std::vector<std::pair<QString, PrefValue>>;

// Parses a store file: strict UTF-8, then an empty text (no entries) or a JSON
// object of keys to bools, integers, reals, texts and lists of texts. A key
// given twice keeps its first place and its last value. Time and memory grow
// in step with the file's size.
std::variant<StoreEntries, StoreParseFailure> parseStoreBytes(const QByteArray &bytes);
// The store file of `entries`, in their order (a key given twice keeps its
// first place and its last value): compact JSON, as nlohmann's dump() writes
// the object. Time grows in step with the number of entries.
QByteArray serializeStoreEntries(const StoreEntries &entries);

// Writes `bytes` to `path` with a DurableFileWriter (app/utils/durable_file.h),
// so that after a crash the path holds either its old content or all of the
// new, owner-only (0600). Throws PreferenceStoreError.
APP_EXPORT void writeFileDurably(const QString &path, const QByteArray &bytes);
// Creates `path` holding `bytes` in the same way unless something exists at
// the path already: false then, and what is there stays untouched.
bool createFileDurably(const QString &path, const QByteArray &bytes);
// Copies a file to a new owner-only file, durably. Throws PreferenceStoreError.
void copyFileOwnerOnly(const QString &from, const QString &to);

// The key-value preference store: one JSON file with a complete in-memory
// cache, a hash of the keys beside the entries in their order. Reads answer
// from the cache. Sets and removals change the cache at once and complete when
// the file holds the change durably; changes made in one turn of the event
// loop share one file write. UI thread only.
class PreferenceStore : public std::enable_shared_from_this<PreferenceStore>
{
public:
    // Writes a store file's bytes durably; runs on the store's writer thread
    // and throws on failure. The default is writeFileDurably.
    using FileWriter = std::function<void(const QString &path, const QByteArray &bytes)>;

    // The prefix the store's older interface put in front of every key.
    static QString legacyKeyPrefix() { return QStringLiteral("zorvan::"); }
    // Set once the older interface's values have been copied in.
    static QString legacyMigrationMarker() { return QStringLiteral("quilby_legacy_prefs_migrated_v1"); }

    // Opens the file at `path` (a missing file is an empty store). Unless the
    // marker is set, first copies every value of the older interface's file
    // `legacyPath` (keys carrying legacyKeyPrefix) in and sets the marker.
    // Throws PreferenceStoreError when the file cannot be read or parsed.
    static QCoro::Task<std::shared_ptr<PreferenceStore>> open(QString path, QString legacyPath = QString());

    ~PreferenceStore();
    PreferenceStore(const PreferenceStore &) = delete;
    PreferenceStore &operator=(const PreferenceStore &) = delete;

    const QString &path() const { return m_path; }

    // Typed gets: none for an absent key; PreferenceTypeError for a value of
    // another type (an int is not a double and a double is not an int).
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    // The cached value without a type check.
    std::optional<PrefValue> get(const QString &key) const;
    bool containsKey(const QString &key) const { return m_index.contains(key); }
    // Every key, in the store's order (first written first).
    QStringList keys() const;
    int size() const { return int(m_index.size()); }

    QCoro::Task<void> setBool(const QString &key, bool value) { return set(key, PrefValue(value)); }
    QCoro::Task<void> setInt(const QString &key, qint64 value) { return set(key, PrefValue(value)); }
    // A NaN or infinite value is refused with std::invalid_argument.
    QCoro::Task<void> setDouble(const QString &key, double value) { return set(key, PrefValue(value)); }
    QCoro::Task<void> setString(const QString &key, const QString &value) { return set(key, PrefValue(value)); }
    QCoro::Task<void> setStringList(const QString &key, const QStringList &value) { return set(key, PrefValue(value)); }
    QCoro::Task<void> set(const QString &key, const PrefValue &value);
    // Sets every value at once and completes when one file write holds them
    // all. When that write fails, every key the batch changed gets back its
    // earlier value (a key it added goes again), unless it was changed since,
    // and the write's error is rethrown: neither the file nor the cache then
    // keeps any of the batch. A non-finite number refuses the whole batch with
    // std::invalid_argument before anything changes.
    QCoro::Task<void> setAll(StoreEntries values);
    QCoro::Task<void> remove(const QString &key);
    // Completes once every change made so far is durable.
    QCoro::Task<void> flush();
    // Waits for pending writes, then replaces the whole cache with what the
    // file now holds. The cache is unchanged when the file cannot be parsed.
    QCoro::Task<void> reload();

    // Replaces how the file is written (tests inject failures); empty restores
    // the default. Applies to the writes that start afterwards.
    void setFileWriter(FileWriter writer) { m_writer = std::move(writer); }

private:
    explicit PreferenceStore(QString path);
    struct Slot
    {
        QString key;
        PrefValue value;
        bool removed = false;
    };
    void load(const StoreEntries &entries);
    StoreEntries snapshot() const;
    const PrefValue *find(const QString &key) const;
    // Sets the value without scheduling a write; true when it changed.
    bool put(const QString &key, const PrefValue &value);
    bool erase(const QString &key);
    void compact();
    QCoro::Task<void> afterChange(bool changed);
    void scheduleFlush();
    static QCoro::Task<void> flushLoop(std::shared_ptr<PreferenceStore> self);
    static QCoro::Task<void> awaitBatch(std::shared_ptr<PreferenceStore> self, QCoro::Task<void> write,
                                        QHash<QString, std::pair<std::optional<PrefValue>, PrefValue>> changes);
    template <typename T>
    std::optional<T> typed(const QString &key, const char *expected) const;

    QString m_path;
    // The entries in the store's order; a removed key leaves its slot empty
    // until compact() drops the empty ones. m_index maps each key to its slot.
    std::vector<Slot> m_slots;
    QHash<QString, qsizetype> m_index;
    qsizetype m_removedSlots = 0;
    FileWriter m_writer;
    bool m_flushScheduled = false;
    bool m_lastWriteFailed = false;
    // The round that will write the changes not yet taken by a write, and the
    // round whose write runs now.
    std::optional<Promise<void>> m_pendingRound;
    std::optional<Promise<void>> m_inFlightRound;
};

} // namespace zorvan
