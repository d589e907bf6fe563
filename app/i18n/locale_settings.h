#pragma once

#include "app/i18n/app_locale.h"
#include "app/i18n/table_units.h"
#include "app/i18n/translations.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace zorvan::i18n {

class TranslationProvider;

// Builds a locale's table: loads its unit first (asynchronously) unless loaded.
QCoro::Task<std::unique_ptr<Translations>> buildTranslations(AppLocale locale, TableUnits &units);
// Builds a locale's table at once; valid for en, and for another locale only once
// its unit is loaded (otherwise throws std::logic_error).
std::unique_ptr<Translations> buildTranslationsSync(AppLocale locale, const TableUnits &units);

// The locale state of an application context: the loaded tables, the locales
// being loaded and the current locale. Tables are built once and kept as long
// as the state. Owned by the AppContext; UI thread only.
class LocaleSettings
{
public:
    // Starts with the base table.
    explicit LocaleSettings(TableUnits::Fetch fetch = {});
    ~LocaleSettings();
    LocaleSettings(const LocaleSettings &) = delete;
    LocaleSettings &operator=(const LocaleSettings &) = delete;

    // Loads the locale's table (unless loaded or already loading: then it completes
    // at once), makes the locale current, notifies the mounted provider and
    // completes with the locale. When a later switch began while this one was
    // loading, the later one keeps the current locale.
    QCoro::Task<AppLocale> setLocale(AppLocale locale);
    // en before the first switch.
    AppLocale currentLocale() const;
    // The current locale's table, or the base table while the current one is not loaded.
    Translations &currentTranslations() const;
    // A loaded table, or nullptr.
    Translations *translations(AppLocale locale) const;
    bool isLoading(AppLocale locale) const { return m_loading.contains(locale); }

    // Loads a locale's table unless it is loaded or being loaded.
    QCoro::Task<void> loadLocale(AppLocale locale);

private:
    friend class TranslationProvider;
    // The one provider that is told of every switch (nullptr: none mounted).
    void setProvider(TranslationProvider *provider) { m_provider = provider; }
    TranslationProvider *provider() const { return m_provider; }

    TableUnits m_units;
    std::map<AppLocale, std::unique_ptr<Translations>> m_tables;
    std::set<AppLocale> m_loading;
    std::optional<AppLocale> m_current;
    LifeGuard m_switches;
    TranslationProvider *m_provider = nullptr;
};

} // namespace zorvan::i18n
