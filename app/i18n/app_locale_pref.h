#pragma once

#include "app/i18n/app_locale.h"

#include <QHash>
#include <QString>

#include <optional>
#include <span>

namespace zorvan::i18n {

// The stored text settings that the locale choice reads and writes. The
// application's preference store takes this place once it exists; until then
// InMemoryPrefStore stands in.
class PrefStringStore {
public:
    virtual ~PrefStringStore() = default;
    virtual std::optional<QString> readNullableString(const QString &key) const = 0;
    virtual void writeString(const QString &key, const QString &value) = 0;
};

class InMemoryPrefStore final : public PrefStringStore {
public:
    std::optional<QString> readNullableString(const QString &key) const override;
    void writeString(const QString &key, const QString &value) override { m_values.insert(key, value); }

private:
    QHash<QString, QString> m_values;
};

// The setting "app_locale": the user's chosen locale, stored by name.
struct AppLocalePref {
    static inline const QString key = QStringLiteral("app_locale");

    // A stored non-empty name gives its locale (an unknown name gives en); with
    // nothing or an empty text stored, the device's preferred locales decide.
    static AppLocale readFrom(const PrefStringStore &store, std::span<const DeviceLocale> deviceLocales);
    static AppLocale readFrom(const PrefStringStore &store) { return readFrom(store, platformPreferredLocales()); }
    static void writeTo(PrefStringStore &store, AppLocale locale) { store.writeString(key, appLocaleName(locale)); }
};

} // namespace zorvan::i18n
