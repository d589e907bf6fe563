#pragma once

#include "app/i18n/app_locale.h"
#include "app/i18n/translation_table.h"

#include <QCoroTask>

#include <array>
#include <functional>
#include <memory>

namespace zorvan::i18n {

// The text units of the locales: the base unit is ready from the start; the unit
// of any other locale is loaded on demand, asynchronously and once, and stays
// loaded. A loaded unit holds the locale's own texts and those of the locale it
// falls back to before the base (zh for zhHant).
class TableUnits
{
public:
    // The asynchronous part of loading a unit (tests hold it open to overlap
    // switches). The default one resumes on the next turn of the event loop.
    using Fetch = std::function<QCoro::Task<void>(AppLocale)>;

    explicit TableUnits(Fetch fetch = {});
    ~TableUnits();
    TableUnits(const TableUnits &) = delete;
    TableUnits &operator=(const TableUnits &) = delete;

    bool isLoaded(AppLocale locale) const;
    // Loads the locale's unit unless it is loaded. Callers keep a second load of
    // the same locale from starting while one runs (the locale state's loading set).
    QCoro::Task<void> load(AppLocale locale);
    // The unit layers of a loaded locale, its own first and the base last.
    // Throws std::logic_error when the unit is not loaded.
    std::vector<const TableUnit *> layers(AppLocale locale) const;

private:
    Fetch m_fetch;
    std::array<std::unique_ptr<TableUnit>, kAppLocaleCount> m_units;
};

} // namespace zorvan::i18n
