/*
 * Loads text tables on demand and tracks which locale is current. A switch passes through
 * loadLocale, which waits for the text units, builds a table from them and stores it in m_tables;
 * after that m_current changes and the provider is told. The en table is built in the constructor,
 * so lookups have something to fall back on.
 */
#include "app/i18n/locale_settings.h"

#include "app/i18n/translation_provider.h"

#include <QScopeGuard>

namespace zorvan::i18n {

QCoro::Task<std::unique_ptr<Translations>> buildTranslations(AppLocale locale, TableUnits &units)
{
    co_await units.load(locale);
    co_return buildTranslationsSync(locale, units);
}

std::unique_ptr<Translations> buildTranslationsSync(AppLocale locale, const TableUnits &units)
{
    return std::make_unique<Translations>(locale, units.layers(locale));
}

LocaleSettings::LocaleSettings(TableUnits::Fetch fetch) : m_units(std::move(fetch))
{
    m_tables[AppLocale::en] = buildTranslationsSync(AppLocale::en, m_units);
}

LocaleSettings::~LocaleSettings() = default;

QCoro::Task<AppLocale> LocaleSettings::setLocale(AppLocale locale)
{
    const LifeGuard::Token switchRequest = m_switches.begin();
    co_await loadLocale(locale);
    // A switch requested while this one was loading has already made its own
    // locale current; a slower, earlier one must not take that back.
    if (switchRequest.alive())
        m_current = locale;
    // Told even when a later switch won: if that one asked for the same locale, it finished before
    // the table was there.
    if (m_provider)
        m_provider->localeSwitched();
    co_return locale;
}

AppLocale LocaleSettings::currentLocale() const
{
    return m_current.value_or(AppLocale::en);
}

Translations &LocaleSettings::currentTranslations() const
{
    if (Translations *table = translations(currentLocale()))
        return *table;
    return *m_tables.at(AppLocale::en);
}

Translations *LocaleSettings::translations(AppLocale locale) const
{
    const auto it = m_tables.find(locale);
    return it == m_tables.end() ? nullptr : it->second.get();
}

QCoro::Task<void> LocaleSettings::loadLocale(AppLocale locale)
{
    if (m_tables.contains(locale) || m_loading.contains(locale))
        co_return;
    m_loading.insert(locale);
    // Clears the mark on a failed load too, so the locale can be requested again.
    const auto loaded = qScopeGuard([&] { m_loading.erase(locale); });
    // The right side is evaluated first, so m_tables gets no null entry while loading or after a
    // failure.
    m_tables[locale] = co_await buildTranslations(locale, m_units);
}

} // namespace zorvan::i18n
