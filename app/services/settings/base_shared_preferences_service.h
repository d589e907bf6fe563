#pragma once

#include "app/services/settings/preference_store.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>

namespace zorvan {

class PrefBase;
template <typename T>
class Pref;

// The current value of one preference key, shared by everything bound to it.
// `changed` is emitted when it is assigned a value that differs from the one
// it holds.
class ObservableValueBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// Bools, numbers, texts and enumeration values compare by value; lists, maps
// and other decoded values are read afresh each time and always count as new.
template <typename T>
bool prefValuesEqual(const T &a, const T &b)
{
    if constexpr (
            std::is_arithmetic_v<
                    T> || std::is_enum_v<T> || std::is_same_v<T, QString> || std::is_same_v<T, std::optional<QString>>)
        return a == b;
    else
        return false;
}

template <typename T>
class ObservableValue final : public ObservableValueBase
{
public:
    explicit ObservableValue(T initial) : m_value(std::move(initial)) {}
    const T &value() const { return m_value; }
    void setValue(T value)
    {
        if (prefValuesEqual(m_value, value))
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

private:
    T m_value;
};

// Runs a typed get on the store; a value of another type under an ordinary key
// is dropped with a warning and reads as none, under a credential key it
// raises UnreadableSensitivePreferenceException and stays in the store.
template <typename T, typename Read>
std::optional<T> readPreferenceTolerantly(const std::shared_ptr<PreferenceStore> &store, const QString &key, Read read);
// The tolerant text read on a bare store.
std::optional<QString> readTolerantString(const std::shared_ptr<PreferenceStore> &store, const QString &key);

// The common base of the services that keep keys in the one preference store
// (SettingsService, StorageService): tolerant typed reads, typed writes and
// the observable values screens bind to. PreferenceServices opens the store,
// builds the services and initialises each once. UI thread only.
class BaseSharedPreferencesService : public std::enable_shared_from_this<BaseSharedPreferencesService>
{
public:
    using StorePtr = std::shared_ptr<PreferenceStore>;

    virtual ~BaseSharedPreferencesService();
    BaseSharedPreferencesService(const BaseSharedPreferencesService &) = delete;
    BaseSharedPreferencesService &operator=(const BaseSharedPreferencesService &) = delete;

    // The opened store; set before onInit runs.
    PreferenceStore &store() const { return *m_cache; }
    const StorePtr &storePtr() const { return m_cache; }

    template <typename T>
    T read(const Pref<T> &pref);
    // Writes through the Pref, then gives the key's observable value what the
    // Pref reads back (clamps and migrations included).
    template <typename T>
    QCoro::Task<void> write(const Pref<T> &pref, T value);
    template <typename T>
    ObservableValue<T> &listenableOf(const Pref<T> &pref);
    // Re-reads every bound key into its observable value (after a reset or an
    // import wrote the store directly).
    void refreshActiveListenables();

    bool readBool(const QString &key, bool defaultValue);
    std::optional<bool> readNullableBool(const QString &key);
    qint64 readInt(const QString &key, qint64 defaultValue);
    std::optional<qint64> readNullableInt(const QString &key);
    double readDouble(const QString &key, double defaultValue);
    QString readString(const QString &key, const QString &defaultValue);
    std::optional<QString> readNullableString(const QString &key);
    QStringList readStringList(const QString &key);

    QCoro::Task<void> writeBool(const QString &key, bool value) { return m_cache->setBool(key, value); }
    QCoro::Task<void> writeInt(const QString &key, qint64 value) { return m_cache->setInt(key, value); }
    QCoro::Task<void> writeDouble(const QString &key, double value) { return m_cache->setDouble(key, value); }
    QCoro::Task<void> writeString(const QString &key, const QString &value) { return m_cache->setString(key, value); }
    QCoro::Task<void> writeStringList(const QString &key, const QStringList &value)
    {
        return m_cache->setStringList(key, value);
    }
    QCoro::Task<void> removeKey(const QString &key) { return m_cache->remove(key); }

    // `text` decoded as a JSON object. Otherwise, with legacyStringOk, the
    // older plain sort key {"key": text, "descending": false}; else {}.
    static Json decodeJsonStringToMap(const QString &text, bool legacyStringOk = false);

    // The observable value of a key, or null; used by Pref.
    ObservableValueBase *listenable(const QString &key) const;
    void addListenable(const QString &key, std::unique_ptr<ObservableValueBase> value);
    void setActivePref(std::shared_ptr<const PrefBase> pref);

protected:
    BaseSharedPreferencesService();
    // Run once per instance after the store is set, before it is published.
    virtual QCoro::Task<void> onInit();

    template <typename T, typename Read>
    std::optional<T> readTolerant(const QString &key, Read read)
    {
        return readPreferenceTolerantly<T>(m_cache, key, read);
    }

private:
    friend class PreferenceServices;
    template <typename T>
    static QCoro::Task<void> writeAndRefresh(std::shared_ptr<BaseSharedPreferencesService> self,
                                             std::shared_ptr<const Pref<T>> pref, T value);

    StorePtr m_cache;
    std::unordered_map<QString, std::unique_ptr<ObservableValueBase>> m_listenables;
    std::unordered_map<QString, std::shared_ptr<const PrefBase>> m_activePrefs;
};

namespace detail {
// Logs and either throws (credential key) or drops the key (ordinary key).
void handleUnreadablePreference(const std::shared_ptr<PreferenceStore> &store, const QString &key,
                                const PreferenceTypeError &error);
} // namespace detail

template <typename T, typename Read>
std::optional<T> readPreferenceTolerantly(const std::shared_ptr<PreferenceStore> &store, const QString &key, Read read)
{
    try {
        return read(*store, key);
    } catch (const PreferenceTypeError &error) {
        detail::handleUnreadablePreference(store, key, error);
        return std::nullopt;
    }
}

template <typename T>
T BaseSharedPreferencesService::read(const Pref<T> &pref)
{
    return pref.readFrom(*this);
}

template <typename T>
QCoro::Task<void> BaseSharedPreferencesService::write(const Pref<T> &pref, T value)
{
    // The Pref is copied: callers may pass one built for the call and not wait.
    return writeAndRefresh<T>(shared_from_this(), pref.clonePref(), std::move(value));
}

template <typename T>
QCoro::Task<void> BaseSharedPreferencesService::writeAndRefresh(std::shared_ptr<BaseSharedPreferencesService> self,
                                                                std::shared_ptr<const Pref<T>> pref, T value)
{
    co_await pref->writeTo(*self, std::move(value));
    if (auto *observable = self->listenable(pref->key()))
        static_cast<ObservableValue<T> *>(observable)->setValue(pref->readFrom(*self));
}

template <typename T>
ObservableValue<T> &BaseSharedPreferencesService::listenableOf(const Pref<T> &pref)
{
    return pref.bindListenable(*this);
}

} // namespace zorvan
