/*
 * Reads the locale setting from a text store, with the device's preferred locales as fallback, and
 * implements the in-memory store.
 */
#include "app/i18n/app_locale_pref.h"

namespace zorvan::i18n {

std::optional<QString> InMemoryPrefStore::readNullableString(const QString &key) const
{
    const auto it = m_values.constFind(key);
    // A missing key gives nothing, while a stored empty text comes back as empty.
    return it == m_values.cend() ? std::nullopt : std::optional(*it);
}

AppLocale AppLocalePref::readFrom(const PrefStringStore &store, std::span<const DeviceLocale> deviceLocales)
{
    const auto stored = store.readNullableString(key);
    if (stored && !stored->isEmpty())
        return appLocaleFromName(*stored).value_or(AppLocale::en);
    return resolvePreferredAppLocale(deviceLocales);
}

} // namespace zorvan::i18n
