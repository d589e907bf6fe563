/*
 * Keeps the text units by locale, with en present from construction. load awaits the fetch and
 * then creates the unit together with its fallbacks; layers lists that chain, the locale's own
 * unit first, for a table to be built on.
 */
#include "app/i18n/table_units.h"

#include "app/utils/async/task_helpers.h"

#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include <stdexcept>

namespace zorvan::i18n {

namespace {

std::span<const RawText> rawTexts(AppLocale locale)
{
    const QString name = appLocaleName(locale);
    for (const RawLocaleTable &table : rawLocaleTables())
        if (viewOf(table.locale) == name)
            return table.texts;
    return {};
}

// The default fetch: it brings no data and just awaits NextTurn.
QCoro::Task<void> nextTurn(AppLocale)
{
    co_await NextTurn{};
}

std::size_t slot(AppLocale locale)
{
    return static_cast<std::size_t>(locale);
}

} // namespace

TableUnits::TableUnits(Fetch fetch) : m_fetch(fetch ? std::move(fetch) : Fetch(nextTurn))
{
    m_units[slot(AppLocale::en)] = std::make_unique<TableUnit>(AppLocale::en, rawTexts(AppLocale::en));
}

TableUnits::~TableUnits() = default;

bool TableUnits::isLoaded(AppLocale locale) const
{
    return m_units[slot(locale)] != nullptr;
}

QCoro::Task<void> TableUnits::load(AppLocale locale)
{
    if (isLoaded(locale))
        co_return;
    // Two loads of one locale can both wait here. The loop checks isLoaded again, so the second
    // does not replace a unit that layers has already handed out by pointer.
    co_await m_fetch(locale);
    // A unit brings the units it falls back to (zh for zhHant) with it.
    for (std::optional<AppLocale> l = locale; l && !isLoaded(*l); l = fallbackLocale(*l))
        m_units[slot(*l)] = std::make_unique<TableUnit>(*l, rawTexts(*l));
}

std::vector<const TableUnit *> TableUnits::layers(AppLocale locale) const
{
    if (!isLoaded(locale))
        throw StateError(QStringLiteral("text unit of %1 is not loaded").arg(appLocaleName(locale)));
    std::vector<const TableUnit *> layers;
    // Relies on load having filled the chain, as the pointers are not checked.
    for (std::optional<AppLocale> l = locale; l; l = fallbackLocale(*l))
        layers.push_back(m_units[slot(*l)].get());
    return layers;
}

} // namespace zorvan::i18n
