#include "app/services/settings/base_shared_preferences_service.h"

#include "app/services/services_log.h"
#include "app/services/settings/preference_keys.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace detail {
void handleUnreadablePreference(const std::shared_ptr<PreferenceStore> &store, const QString &key,
                                const PreferenceTypeError &error)
{
    const QString errorMessage = error.toString();
    if (isSensitivePrefKey(key)) {
        appLogger(lcPrefs()).error(QStringLiteral("Credential preference \"%1\" is unreadable").arg(key), errorMessage);
        throw UnreadableSensitivePreferenceException(key, error.kind());
    }
    appLogger(lcPrefs()).warning(QStringLiteral("Dropping preference \"%1\" with an unreadable stored type").arg(key),
                                 errorMessage);
    runDetached(store->remove(key), QStringLiteral("Could not drop unreadable preference \"%1\"").arg(key),
                LogLevel::debug);
}
} // namespace detail

std::optional<QString> readTolerantString(const std::shared_ptr<PreferenceStore> &store, const QString &key)
{
    return readPreferenceTolerantly<QString>(store, key,
                                             [](PreferenceStore &s, const QString &k) { return s.getString(k); });
}

BaseSharedPreferencesService::BaseSharedPreferencesService() = default;
BaseSharedPreferencesService::~BaseSharedPreferencesService() = default;

QCoro::Task<void> BaseSharedPreferencesService::onInit()
{
    co_return;
}

bool BaseSharedPreferencesService::readBool(const QString &key, bool defaultValue)
{
    return readNullableBool(key).value_or(defaultValue);
}

std::optional<bool> BaseSharedPreferencesService::readNullableBool(const QString &key)
{
    return readTolerant<bool>(key, [](PreferenceStore &s, const QString &k) { return s.getBool(k); });
}

qint64 BaseSharedPreferencesService::readInt(const QString &key, qint64 defaultValue)
{
    return readNullableInt(key).value_or(defaultValue);
}

std::optional<qint64> BaseSharedPreferencesService::readNullableInt(const QString &key)
{
    return readTolerant<qint64>(key, [](PreferenceStore &s, const QString &k) { return s.getInt(k); });
}

double BaseSharedPreferencesService::readDouble(const QString &key, double defaultValue)
{
    return readTolerant<double>(key, [](PreferenceStore &s, const QString &k) { return s.getDouble(k); })
            .value_or(defaultValue);
}

QString BaseSharedPreferencesService::readString(const QString &key, const QString &defaultValue)
{
    return readNullableString(key).value_or(defaultValue);
}

std::optional<QString> BaseSharedPreferencesService::readNullableString(const QString &key)
{
    return readTolerantString(m_cache, key);
}

QStringList BaseSharedPreferencesService::readStringList(const QString &key)
{
    return readTolerant<QStringList>(key, [](PreferenceStore &s, const QString &k) { return s.getStringList(k); })
            .value_or(QStringList());
}

Json BaseSharedPreferencesService::decodeJsonStringToMap(const QString &text, bool legacyStringOk)
{
    if (std::optional<Json> decoded = tryParseJson(text); decoded && decoded->is_object())
        return std::move(*decoded);
    if (legacyStringOk)
        return Json{{"key", text.toStdString()}, {"descending", false}};
    return Json::object();
}

ObservableValueBase *BaseSharedPreferencesService::listenable(const QString &key) const
{
    auto it = m_listenables.find(key);
    return it == m_listenables.end() ? nullptr : it->second.get();
}

void BaseSharedPreferencesService::addListenable(const QString &key, std::unique_ptr<ObservableValueBase> value)
{
    m_listenables[key] = std::move(value);
}

void BaseSharedPreferencesService::setActivePref(std::shared_ptr<const PrefBase> pref)
{
    const QString key = pref->key();
    m_activePrefs[key] = std::move(pref);
}

void BaseSharedPreferencesService::refreshActiveListenables()
{
    std::vector<std::shared_ptr<const PrefBase>> prefs;
    prefs.reserve(m_activePrefs.size());
    for (const auto &[key, pref] : m_activePrefs)
        prefs.push_back(pref);
    for (const auto &pref : prefs) {
        if (auto *observable = listenable(pref->key()))
            pref->refreshListenable(*this, *observable);
    }
}

} // namespace zorvan
