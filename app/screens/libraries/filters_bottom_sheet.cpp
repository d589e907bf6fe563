/*
 * Holds a working copy of the chosen filters and moves one sheet between the filter list and the
 * values of one filter; m_selectedFilter decides which is shown. Opening a value filter starts a
 * coroutine whose result is kept only while its load token, library and filter are still the
 * current ones. Going back, applying, clearing and switching library supersede that token, so a
 * late answer is dropped. Toggling a switch or picking a value ends in applyFilters, while changes
 * of view or load state end in notifySections.
 */
#include "app/screens/libraries/filters_bottom_sheet.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/translations.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QUrlQuery>
#include <QVariantMap>

namespace zorvan {

FiltersBottomSheetState::FiltersBottomSheetState(const i18n::Translations &texts, FiltersBottomSheetInputs inputs,
                                                 QObject *parent)
    : QObject(parent), m_texts(texts), m_inputs(std::move(inputs))
{
    m_workingFilters = m_inputs.currentFilters;
    m_sortedFilters = sortFilters(m_inputs.filters);
    // The starting sections are recorded once the working and sorted filters are filled, so that
    // later notifications compare against what the sheet opened with.
    m_sections.remember();
    m_rowsModel = followedRows(this, &FiltersBottomSheetState::rows, &FiltersBottomSheetState::rowsChanged);
    m_valueRowsModel = followedRows(this, &FiltersBottomSheetState::valueRows, &FiltersBottomSheetState::valuesChanged);
}

FiltersBottomSheetState::~FiltersBottomSheetState()
{
    // Ends the tokens of loads still waiting, so that a coroutine resumed after this object is
    // gone returns before it touches a member.
    m_life.end();
}

// Two passes put the on/off filters first and keep the given order within each group: genre,
// unwatched (boolean), year becomes unwatched, genre, year. Row numbers from the page index this
// sorted list, not the inputs' own.
QList<MediaFilter> FiltersBottomSheetState::sortFilters(const QList<MediaFilter> &filters)
{
    QList<MediaFilter> sorted;
    for (const MediaFilter &filter : filters)
        if (isBooleanFilter(filter))
            sorted.append(filter);
    for (const MediaFilter &filter : filters)
        if (!isBooleanFilter(filter))
            sorted.append(filter);
    return sorted;
}

void FiltersBottomSheetState::reconfigure(FiltersBottomSheetInputs inputs)
{
    // Both comparisons need the old inputs, so they come before the move below. Filters count as
    // changed when their number, their keys or the order of the keys differ.
    const bool libraryChanged = inputs.serverId != m_inputs.serverId || inputs.libraryKey != m_inputs.libraryKey;
    bool filtersChanged = inputs.filters.size() != m_inputs.filters.size();
    for (int i = 0; !filtersChanged && i < inputs.filters.size(); ++i)
        filtersChanged = inputs.filters.at(i).filter != m_inputs.filters.at(i).filter;
    m_inputs = std::move(inputs);
    // Only a change of server or library drops the open filter and takes over the host's current
    // filters. For the same library the working filters stay as they are, whatever the new inputs
    // carry.
    if (libraryChanged) {
        m_life.supersede();
        m_selectedFilter.reset();
        m_filterValues.clear();
        m_isLoadingValues = false;
        m_valuesError.reset();
        m_workingFilters = m_inputs.currentFilters;
    }
    if (libraryChanged || filtersChanged)
        m_sortedFilters = sortFilters(m_inputs.filters);
    notifySections();
}

FiltersBottomSheetState::ValuesState FiltersBottomSheetState::valuesState() const
{
    if (m_valuesError)
        return ValuesState::error;
    if (m_isLoadingValues)
        return ValuesState::loading;
    return ValuesState::ready;
}

QString FiltersBottomSheetState::title() const
{
    return m_selectedFilter ? m_selectedFilter->title : m_texts.libraries()->filters();
}

QString FiltersBottomSheetState::cacheKey(const QString &filterKey, const QString &value) const
{
    // The server and library are part of the key because the titles may be shared between sheets:
    // value 42 of genre in library 3 on server s1 becomes "s1:3:genre:42".
    return m_inputs.serverId + QLatin1Char(':') + m_inputs.libraryKey + QLatin1Char(':') + filterKey + QLatin1Char(':')
            + value;
}

QString FiltersBottomSheetState::displayNameFor(const MediaFilter &filter) const
{
    const auto value = m_workingFilters.constFind(filter.filter);
    if (value == m_workingFilters.cend())
        return {};
    // Until a title has been remembered for the value, the raw value itself is shown, such as "42"
    // instead of a genre's name.
    return valueTitles().titleOr(cacheKey(filter.filter, *value), *value);
}

QVariantList FiltersBottomSheetState::rows() const
{
    QVariantList rows;
    for (const MediaFilter &filter : m_sortedFilters) {
        const bool boolean = isBooleanFilter(filter);
        // An on/off filter is on only when its stored value is "1"; a missing key reads as an
        // empty string and so as off.
        rows.append(QVariantMap{
                {QStringLiteral("title"), filter.title},
                {QStringLiteral("boolean"), boolean},
                {QStringLiteral("on"), boolean && m_workingFilters.value(filter.filter) == QLatin1String("1")},
                {QStringLiteral("value"), boolean ? QString() : displayNameFor(filter)}});
    }
    return rows;
}

QVariantList FiltersBottomSheetState::valueRows() const
{
    QVariantList rows;
    if (!m_selectedFilter)
        return rows;
    const auto current = m_workingFilters.constFind(m_selectedFilter->filter);
    // Row 0 is "All", selected when the filter has no working value. Value i therefore sits in row
    // i + 1, and while values load or after an error "All" is the only row.
    rows.append(QVariantMap{{QStringLiteral("title"), m_texts.libraries()->all()},
                            {QStringLiteral("selected"), current == m_workingFilters.cend()}});
    for (const MediaFilterValue &value : m_filterValues) {
        const QString extracted = extractFilterValue(value.key, m_selectedFilter->filter);
        rows.append(
                QVariantMap{{QStringLiteral("title"), value.title},
                            {QStringLiteral("selected"), current != m_workingFilters.cend() && *current == extracted}});
    }
    return rows;
}

// Reduces a value's key to the bare value stored in the filter map. For filter genre,
// "/all?genre=42" gives "42" from the query, "/genre/42" gives "42" from the last path segment,
// and plain "42" is returned unchanged. A query without the filter's key returns the whole key.
QString FiltersBottomSheetState::extractFilterValue(const QString &valueKey, const QString &filterKey)
{
    const qsizetype question = valueKey.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        const QUrlQuery query(valueKey.mid(question + 1));
        if (query.hasQueryItem(filterKey))
            return query.queryItemValue(filterKey, QUrl::FullyDecoded);
        return valueKey;
    }
    if (valueKey.startsWith(QLatin1Char('/')))
        return valueKey.mid(valueKey.lastIndexOf(QLatin1Char('/')) + 1);
    return valueKey;
}

void FiltersBottomSheetState::setBooleanFilter(int row, bool on)
{
    if (row < 0 || row >= m_sortedFilters.size())
        return;
    const QString key = m_sortedFilters.at(row).filter;
    // Off is stored as the absence of the key, not as a second value, so showClearAll can go by
    // whether the map is empty.
    if (on)
        m_workingFilters.insert(key, QStringLiteral("1"));
    else
        m_workingFilters.remove(key);
    applyFilters();
}

void FiltersBottomSheetState::openFilter(int row)
{
    // On/off filters have no values view; they change through setBooleanFilter.
    if (row < 0 || row >= m_sortedFilters.size() || isBooleanFilter(m_sortedFilters.at(row)))
        return;
    runDetached(loadFilterValues(m_sortedFilters.at(row)), QStringLiteral("Loading filter values failed"));
}

bool FiltersBottomSheetState::isCurrentFilterValuesLoad(const LifeGuard::Token &load, const QString &serverId,
                                                        const QString &libraryKey,
                                                        const std::optional<QString> &filterKey) const
{
    std::optional<QString> selected;
    if (m_selectedFilter)
        selected = m_selectedFilter->filter;
    return load.alive() && serverId == m_inputs.serverId && libraryKey == m_inputs.libraryKey && selected == filterKey;
}

// The filter is taken by value because the list it came from can be replaced by reconfigure while
// the load waits.
QCoro::Task<> FiltersBottomSheetState::loadFilterValues(MediaFilter filter)
{
    // The library is noted beside the token, since m_inputs may describe another one when the load
    // resumes.
    const LifeGuard::Token load = m_life.begin();
    const QString filterKey = filter.filter;
    const QString serverId = m_inputs.serverId;
    const QString libraryKey = m_inputs.libraryKey;
    m_selectedFilter = filter;
    m_filterValues.clear();
    m_isLoadingValues = true;
    m_valuesError.reset();
    m_currentValueIndex.reset();
    notifySections();
    requestInitialFocus();
    QList<MediaFilterValue> values;
    // The local copy keeps the loader alive across the wait even if reconfigure replaces m_inputs.
    const auto loader = m_inputs.onLoadFilterValues;
    try {
        // Preloaded values win over the loader and need no wait. With neither, the list stays
        // empty and the view becomes ready with "All" alone.
        if (m_inputs.preloadedFilterValues && m_inputs.preloadedFilterValues->contains(filterKey))
            values = m_inputs.preloadedFilterValues->value(filterKey);
        else if (loader)
            values = co_await loader(filter);
    } catch (...) {
        // The token is asked first because it can be read after the sheet is destroyed, while the
        // member call cannot be made then. A superseded load fails silently.
        if (!load.alive() || !isCurrentFilterValuesLoad(load, serverId, libraryKey, filterKey))
            co_return;
        appLogger(lcLibraries())
                .warning(QStringLiteral("Failed to load values for filter ") + filterKey,
                         errorText(std::current_exception()));
        m_filterValues.clear();
        m_isLoadingValues = false;
        m_valuesError = m_texts.errors()->unableToLoad({.context = filter.title});
        notifySections();
        requestInitialFocus();
        co_return;
    }
    if (!load.alive() || !isCurrentFilterValuesLoad(load, serverId, libraryKey, filterKey))
        co_return;
    const auto current = m_workingFilters.constFind(filterKey);
    for (int i = 0; current != m_workingFilters.cend() && i < values.size(); ++i) {
        if (extractFilterValue(values.at(i).key, filterKey) == *current) {
            // One is added for the "All" row: a match at values[1] is row 2. Without a working
            // value or a match the index stays unset.
            m_currentValueIndex = i + 1;
            break;
        }
    }
    m_filterValues = std::move(values);
    m_isLoadingValues = false;
    notifySections();
    requestInitialFocus();
}

void FiltersBottomSheetState::chooseValue(int valueIndex)
{
    if (!m_selectedFilter)
        return;
    const QString key = m_selectedFilter->filter;
    if (valueIndex < 0) {
        m_workingFilters.remove(key);
    } else {
        if (valueIndex >= m_filterValues.size())
            return;
        const MediaFilterValue &value = m_filterValues.at(valueIndex);
        const QString extracted = extractFilterValue(value.key, key);
        m_workingFilters.insert(key, extracted);
        // The title is remembered under the extracted value, the same key displayNameFor looks up,
        // so the filter list can later show the title.
        valueTitles().remember(cacheKey(key, extracted), value.title);
    }
    applyFilters();
}

void FiltersBottomSheetState::retry()
{
    if (m_selectedFilter)
        runDetached(loadFilterValues(*m_selectedFilter), QStringLiteral("Loading filter values failed"));
}

void FiltersBottomSheetState::applyFilters()
{
    m_life.supersede();
    // The host gets a copy, so a reconfigure from inside its callback cannot change the map it is
    // still reading. The filters are handed over before the sheet is closed.
    const QMap<QString, QString> copy = m_workingFilters;
    if (m_inputs.onFiltersChanged)
        m_inputs.onFiltersChanged(copy);
    if (m_inputs.close)
        m_inputs.close();
}

void FiltersBottomSheetState::clearFilters()
{
    m_life.supersede();
    m_workingFilters.clear();
    applyFilters();
}

void FiltersBottomSheetState::goBack()
{
    // A load still running for the values view must not fill it after the user has left; the
    // working filters are kept.
    m_life.supersede();
    m_selectedFilter.reset();
    m_filterValues.clear();
    m_isLoadingValues = false;
    m_valuesError.reset();
    notifySections();
    requestInitialFocus();
}

void FiltersBottomSheetState::requestInitialFocus()
{
    // The host's refocus waits for the next frame, acts only in keyboard
    // mode and only while the sheet is open, and takes the view shown then.
    if (OverlaySheetController *sheets = m_page ? OverlaySheetController::maybeOf(m_page) : nullptr)
        sheets->refocus();
}

void FiltersBottomSheetState::back()
{
    // Back first leaves the values view, and only from the filter list does it reach the host.
    if (m_selectedFilter)
        goBack();
    else if (m_inputs.onBack)
        m_inputs.onBack();
}

} // namespace zorvan
