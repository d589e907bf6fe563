/*
 * Holds the grouping, filters and sort a library is browsed by, turns them into query parameters
 * and runs the sheets where they are picked. A sheet's state is built from the current choices and
 * handed to the environment to show. Grouping and sort picks wait as pending values until their
 * sheet or page has gone, while a filter pick applies as soon as it is reported. Applying a choice
 * updates the members, emits the signals and asks the hooks for a reload. Life tokens and
 * isMounted guard the steps that follow a wait.
 */
#include "app/screens/libraries/tabs/library_browse_options.h"

#include "app/i18n/translations.h"
#include "app/media/items/media_hub.h"
#include "app/screens/libraries/library_browse_grouping.h"
#include "app/screens/libraries/plex_section_browse.h"
#include "app/screens/libraries/tabs/library_tab_environment.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/task_helpers.h"

#include <QPointer>
#include <QQmlEngine>

#include <algorithm>

namespace zorvan {

namespace {

// The two groupings that queryParams() treats apart: "folders" sends no type and hides the filter
// and sort chips, "all" sends a type just for a shared library.
const QString kFoldersGrouping = QStringLiteral("folders");
const QString kAllGrouping = QStringLiteral("all");

} // namespace

LibraryBrowseOptions::LibraryBrowseOptions(LibraryTabEnvironment &environment, Hooks hooks, QObject *parent)
    : QObject(parent), m_environment(environment), m_hooks(std::move(hooks))
{}

LibraryBrowseOptions::~LibraryBrowseOptions() = default;

QString LibraryBrowseOptions::groupingLabel() const
{
    return libraryGroupingLabel(m_environment.texts(), m_grouping);
}

QString LibraryBrowseOptions::filtersLabel() const
{
    if (m_selectedFilters.isEmpty())
        return m_environment.texts().libraries()->filters();
    return m_environment.texts().libraries()->filtersWithCount({.count = m_selectedFilters.size()});
}

QString LibraryBrowseOptions::sortLabel() const
{
    return m_selectedSort ? m_selectedSort->title : m_environment.texts().libraries()->sort();
}

QStringList LibraryBrowseOptions::groupingOptions() const
{
    return libraryBrowseGroupingOptions(m_hooks.library(), m_hooks.supportsFolders());
}

bool LibraryBrowseOptions::isFiltersChipVisible() const
{
    // A selected filter keeps the chip visible even when no filters are on offer, so the choice
    // can still be reached and undone.
    return !isFolders() && (!m_filters.isEmpty() || !m_selectedFilters.isEmpty());
}

bool LibraryBrowseOptions::isSortChipVisible() const
{
    return !isFolders() && !m_sortOptions.isEmpty();
}

bool LibraryBrowseOptions::isTitleSortDescending() const
{
    // Without a selected sort the answer is false, whatever the direction flag says.
    if (!m_sortDescending || !m_selectedSort)
        return false;
    // The key is compared in lower case. "titleSort" becomes "titlesort" and matches by its start,
    // so a longer key beginning that way counts too, while "title" must match whole. A descending
    // "addedAt" gives false.
    const QString key = m_selectedSort->key.toLower();
    return key == QLatin1String("title") || key == QLatin1String("name") || key == QLatin1String("sortname")
            || key.startsWith(QLatin1String("titlesort"));
}

QMap<QString, QString> LibraryBrowseOptions::queryParams() const
{
    // The filters go in first, and insert() replaces an existing key, so a filter stored under
    // "type" or "sort" gives way to a value set below.
    QMap<QString, QString> params = m_selectedFilters;
    if (m_grouping == kAllGrouping) {
        if (m_hooks.library().isShared)
            params.insert(QStringLiteral("type"), QStringLiteral("1,2,3,4"));
    } else if (m_grouping != kFoldersGrouping) {
        if (const QString typeId = libraryGroupingTypeId(m_grouping); !typeId.isEmpty())
            params.insert(QStringLiteral("type"), typeId);
    }
    if (m_selectedSort)
        params.insert(QStringLiteral("sort"), m_selectedSort->getSortKey(m_sortDescending));
    params.insert(QStringLiteral("includeCollections"), QStringLiteral("1"));
    return params;
}

void LibraryBrowseOptions::clear(const QString &grouping)
{
    // The members are all reset before the first signal, so a slot that reads any of them sees the
    // new state and no mixture. Nothing is saved or reloaded here.
    m_filters.clear();
    m_sortOptions.clear();
    m_filterValues.clear();
    m_selectedFilters.clear();
    m_selectedSort.reset();
    m_sortDescending = false;
    m_grouping = grouping;
    Q_EMIT groupingChanged();
    Q_EMIT filtersChanged();
    Q_EMIT sortChanged();
}

void LibraryBrowseOptions::restore(const Loaded &loaded)
{
    m_filters = loaded.filters;
    m_sortOptions = loaded.sortOptions;
    m_filterValues = loaded.filterValues;
    m_selectedFilters = loaded.selectedFilters;
    m_grouping = loaded.grouping;
    // The stored sort is taken up only if its key is among the offered options. Otherwise the sort
    // and its direction stay as they were before the call.
    if (loaded.storedSortKey) {
        const auto found = std::find_if(m_sortOptions.cbegin(), m_sortOptions.cend(),
                                        [&](const MediaSort &s) { return s.key == *loaded.storedSortKey; });
        if (found != m_sortOptions.cend()) {
            m_selectedSort = *found;
            m_sortDescending = loaded.storedDescending;
        }
    }
    Q_EMIT groupingChanged();
    Q_EMIT filtersChanged();
    Q_EMIT sortChanged();
}

void LibraryBrowseOptions::offerFilters(QList<MediaFilter> filters, QHash<QString, QList<MediaFilterValue>> values)
{
    // The selected filters stay untouched, even those the new list does not offer.
    m_filters = std::move(filters);
    m_filterValues = std::move(values);
    Q_EMIT filtersChanged();
}

void LibraryBrowseOptions::offerSortOptions(const QList<MediaSort> &options)
{
    m_sortOptions = options;
    // A selected sort survives if its key is offered again. If it is not, its direction goes with
    // it, so a later sort does not inherit a stale descending flag.
    if (m_selectedSort) {
        const bool offered = std::any_of(m_sortOptions.cbegin(), m_sortOptions.cend(),
                                         [&](const MediaSort &s) { return s.key == m_selectedSort->key; });
        if (!offered) {
            m_selectedSort.reset();
            m_sortDescending = false;
        }
    }
    Q_EMIT sortChanged();
}

void LibraryBrowseOptions::setGrouping(const QString &grouping)
{
    // Picking the grouping already in use sends no signals.
    if (grouping == m_grouping)
        return;
    m_grouping = grouping;
    // "folders" hides both chips.
    Q_EMIT groupingChanged();
    Q_EMIT filtersChanged();
    Q_EMIT sortChanged();
}

void LibraryBrowseOptions::runReload()
{
    // Starts the reload without waiting for it.
    runDetached(m_hooks.reload(), QStringLiteral("Browse reload failed"));
}

void LibraryBrowseOptions::handleGroupingSelection(const std::optional<QString> &grouping)
{
    // An empty grouping means the sheet closed without a pick. The options are asked again because
    // they may have changed while the sheet was open.
    if (!m_hooks.isMounted() || !grouping || *grouping == m_grouping || !groupingOptions().contains(*grouping))
        return;
    const MediaLibrary &library = m_hooks.library();
    // This must be worked out before setGrouping(), which overwrites the old grouping it compares
    // with.
    const bool typeChanged = librarySortOptionsType(library, *grouping) != librarySortOptionsType(library, m_grouping);
    setGrouping(*grouping);
    if (const auto storage = m_environment.storage())
        runDetached(storage->saveLibraryGrouping(m_hooks.library().globalKey(), *grouping),
                    QStringLiteral("Saving the library grouping failed"));
    // When the new grouping sorts by another set of options, the hook fetches those and this
    // method starts no reload of its own.
    if (typeChanged)
        m_hooks.reloadSortOptions();
    else
        runReload();
}

void LibraryBrowseOptions::applySortSheetOutcome(const SortSheetOutcome &outcome)
{
    // The change is put off through afterFrame, by which time this object may be gone; hence the
    // token and the copy of the outcome.
    const LifeGuard::Token life = m_life.token();
    m_hooks.afterFrame([this, life, outcome] {
        if (!life.alive())
            return;
        // Tested before the sort, because a cleared outcome carries none and would otherwise end
        // at the next check.
        if (outcome.cleared) {
            m_selectedSort.reset();
            m_sortDescending = false;
            Q_EMIT sortChanged();
            runReload();
            return;
        }
        if (!outcome.sort)
            return;
        // openSortSheet() fills the pending outcome with the current sort, so a sheet closed
        // without a change arrives here with the same key and direction and causes no save or
        // reload.
        if (m_selectedSort && m_selectedSort->key == outcome.sort->key && m_sortDescending == outcome.descending)
            return;
        m_selectedSort = outcome.sort;
        m_sortDescending = outcome.descending;
        Q_EMIT sortChanged();
        if (const auto storage = m_environment.storage())
            runDetached(storage->saveLibrarySort(m_hooks.library().globalKey(), outcome.sort->key, outcome.descending),
                        QStringLiteral("Saving the library sort failed"));
        runReload();
    });
}

QCoro::Task<> LibraryBrowseOptions::applyFilters(QMap<QString, QString> filters)
{
    const LifeGuard::Token life = m_life.token();
    // The new map replaces the whole selection and is not merged into it. It is set and signalled
    // before the save, so the chip's label does not wait for storage.
    m_selectedFilters = filters;
    Q_EMIT filtersChanged();
    m_hooks.filtersPicked();
    if (const auto storage = m_environment.storage())
        co_await storage->saveLibraryFilters(filters, m_hooks.library().globalKey());
    // The save may have outlasted this object, so the token is asked before the hooks are used.
    if (!life.alive() || !m_hooks.isMounted())
        co_return;
    co_await m_hooks.reload();
}

void LibraryBrowseOptions::resetFilters()
{
    // An empty map takes the same path as a pick, so the empty selection is saved and reloaded as
    // well.
    runDetached(applyFilters({}), QStringLiteral("Resetting the filters failed"));
}

QCoro::Task<QList<MediaFilterValue>> LibraryBrowseOptions::loadFilterValues(MediaFilter filter)
{
    if (!m_hooks.isMounted())
        co_return QList<MediaFilterValue>{};
    const MediaLibrary &library = m_hooks.library();
    std::shared_ptr<PlexSectionBrowse> plex;
    // Values are fetched on demand for Plex alone; another backend, or a library without a server
    // id, gets an empty list and no error.
    if (library.backend == MediaBackend::plex && library.serverId)
        plex = m_environment.plexSectionBrowse(*library.serverId);
    if (!plex)
        co_return QList<MediaFilterValue>{};
    co_return co_await plex->getFilterValues(filter.key);
}

SortBottomSheetState *LibraryBrowseOptions::openSortSheet(std::function<void()> close, std::function<void()> onBack)
{
    // The pending outcome starts as the sort in force, so closing the sheet untouched changes
    // nothing.
    m_pendingSort = {.cleared = false, .sort = m_selectedSort, .descending = m_sortDescending};
    QPointer<LibraryBrowseOptions> self(this);
    // Without a closer the sheet asks QML to close it through sheetCloseRequested.
    if (!close) {
        close = [self] {
            if (self)
                Q_EMIT self->sheetCloseRequested();
        };
    }
    // The old state dies here, so a pointer from an earlier call must not be used afterwards.
    m_sortSheet.reset();
    m_sortSheet = std::make_unique<SortBottomSheetState>(SortBottomSheetInputs{
            .sortOptions = m_sortOptions,
            .selectedSort = m_selectedSort,
            .isDescending = m_sortDescending,
            .onSortChanged =
                    [self](const MediaSort &sort, bool descending) {
                        // Each report overwrites the one before: after three picks in one visit
                        // only the third is applied.
                        if (self)
                            self->m_pendingSort = {.cleared = false, .sort = sort, .descending = descending};
                    },
            .onClear =
                    [self] {
                        if (self)
                            self->m_pendingSort = {.cleared = true, .sort = std::nullopt, .descending = false};
                    },
            .onBack = std::move(onBack),
            .close = std::move(close)});
    // QML may take ownership of a parentless object returned to it and garbage-collect it. The
    // unique_ptr already owns this one, so that would delete it twice.
    QQmlEngine::setObjectOwnership(m_sortSheet.get(), QQmlEngine::CppOwnership);
    return m_sortSheet.get();
}

GroupingBottomSheetState *LibraryBrowseOptions::openGroupingSheet(std::function<void()> onBack)
{
    // Drops a leftover pick, so a sheet dismissed without a choice applies nothing.
    m_pendingGrouping.reset();
    QPointer<LibraryBrowseOptions> self(this);
    LibraryTabEnvironment *environment = &m_environment;
    GroupingBottomSheetInputs inputs;
    inputs.groupings = groupingOptions();
    // Labels are appended in the order of the groupings: the label at index 2 belongs to the
    // grouping at index 2.
    for (const QString &grouping : std::as_const(inputs.groupings))
        inputs.labels.append(libraryGroupingLabel(m_environment.texts(), grouping));
    inputs.current = m_grouping;
    inputs.onSelected = [self, environment](const QString &grouping) {
        if (!self)
            return;
        // The pick is stored before the sheet is asked to close, because groupingSheetClosed()
        // reads it once the sheet has gone.
        self->m_pendingGrouping = grouping;
        environment->closeSheet();
    };
    inputs.onBack = std::move(onBack);
    m_groupingSheet.reset();
    m_groupingSheet = std::make_unique<GroupingBottomSheetState>(std::move(inputs));
    QQmlEngine::setObjectOwnership(m_groupingSheet.get(), QQmlEngine::CppOwnership);
    return m_groupingSheet.get();
}

void LibraryBrowseOptions::groupingSheetClosed()
{
    if (!m_hooks.isMounted())
        return;
    // The exchange empties the pending pick, so a second close finds nothing to apply.
    handleGroupingSelection(std::exchange(m_pendingGrouping, std::nullopt));
}

void LibraryBrowseOptions::showGroupingBottomSheet()
{
    if (!m_hooks.isMounted())
        return;
    LibraryTabEnvironment *environment = &m_environment;
    QPointer<QObject> sheet(openGroupingSheet());
    environment->suppressSelectUntilKeyUp();
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures live in the lambda object, which is gone when the
    // coroutine resumes.
    auto present = [](LibraryTabEnvironment *environment, LibraryBrowseOptions *self, LifeGuard::Token life,
                      QPointer<QObject> sheet) -> QCoro::Task<> {
        co_await environment->showSheet(QStringLiteral("GroupingBottomSheet.qml"), sheet.data());
        // `self` is a plain pointer and may dangle after the wait, so the token is asked first.
        if (life.alive())
            self->groupingSheetClosed();
    };
    runDetached(present(environment, this, m_life.token(), sheet), QStringLiteral("The grouping sheet failed"));
}

QList<BrowseOptionsRow> LibraryBrowseOptions::browseOptionsRows() const
{
    const auto *libraries = m_environment.texts().libraries();
    // The grouping row is present in every case, the other two just while their chips are visible.
    // Under "folders" the list is this single row.
    QList<BrowseOptionsRow> rows{{.page = QStringLiteral("grouping"),
                                  .icon = 0xE574,
                                  .title = libraries->groupings()->title(),
                                  .subtitle = groupingLabel()}};
    if (isFiltersChipVisible())
        rows.append({.page = QStringLiteral("filters"), .icon = 0xEF4F, .title = filtersLabel()});
    if (isSortChipVisible()) {
        rows.append({.page = QStringLiteral("sort"),
                     .icon = 0xE164,
                     .title = libraries->sort(),
                     .subtitle = m_selectedSort ? m_selectedSort->title : QString()});
    }
    return rows;
}

void LibraryBrowseOptions::showBrowseOptionsSheet()
{
    if (!m_hooks.isMounted())
        return;
    LibraryTabEnvironment *environment = &m_environment;
    QPointer<LibraryBrowseOptions> self(this);
    // Destroying the old state also ends its connections to the three change signals made below.
    m_optionsSheet.reset();
    // The rows are passed as a function, not a list, so they can be read again after a choice made
    // on a pushed page.
    m_optionsSheet = std::make_unique<BrowseOptionsSheetState>(BrowseOptionsSheetInputs{
            .rows = [self] { return self ? self->browseOptionsRows() : QList<BrowseOptionsRow>(); },
            .onOpen =
                    [self](const QString &page) {
                        if (self)
                            self->openBrowseOptionsPage(page);
                    }});
    QQmlEngine::setObjectOwnership(m_optionsSheet.get(), QQmlEngine::CppOwnership);
    // The rows read the grouping, the filters and the sort alone.
    for (auto changed : {&LibraryBrowseOptions::groupingChanged, &LibraryBrowseOptions::filtersChanged,
                         &LibraryBrowseOptions::sortChanged})
        connect(this, changed, m_optionsSheet.get(), &BrowseOptionsSheetState::refresh);
    QPointer<QObject> sheet(m_optionsSheet.get());
    environment->suppressSelectUntilKeyUp();
    auto present = [](LibraryTabEnvironment *environment, QPointer<QObject> sheet) -> QCoro::Task<> {
        co_await environment->showSheet(QStringLiteral("BrowseOptionsSheet.qml"), sheet.data());
    };
    runDetached(present(environment, sheet), QStringLiteral("The library options sheet failed"));
}

// A row of the options sheet pushes its page onto the same sheet; the page's
// back action pops to the options list. A grouping choice closes the whole
// sheet, and it applies, like the last sort choice, once the page has gone.
void LibraryBrowseOptions::openBrowseOptionsPage(const QString &page)
{
    if (!m_hooks.isMounted())
        return;
    LibraryTabEnvironment *environment = &m_environment;
    // Both closures hold the environment and not this object, so they do not depend on the options
    // being alive.
    const auto pop = [environment] { environment->popSheet(); };
    const auto close = [environment] { environment->closeSheet(); };
    // The grouping page needs no visibility check, as its row is in every list. Sort and filters
    // are checked again, since they may have gone since the row was drawn. An unknown page does
    // nothing.
    if (page == QLatin1String("grouping")) {
        QPointer<QObject> sheet(openGroupingSheet(pop));
        environment->suppressSelectUntilKeyUp();
        auto present = [](LibraryTabEnvironment *environment, LibraryBrowseOptions *self, LifeGuard::Token life,
                          QPointer<QObject> sheet) -> QCoro::Task<> {
            co_await environment->pushSheet(QStringLiteral("GroupingOptionsPage.qml"), sheet.data());
            if (life.alive())
                self->groupingSheetClosed();
        };
        runDetached(present(environment, this, m_life.token(), sheet), QStringLiteral("The grouping page failed"));
    } else if (page == QLatin1String("sort") && isSortChipVisible()) {
        environment->suppressSelectUntilKeyUp();
        QPointer<QObject> sheet(openSortSheet(close, pop));
        auto present = [](LibraryTabEnvironment *environment, LibraryBrowseOptions *self, LifeGuard::Token life,
                          QPointer<QObject> sheet) -> QCoro::Task<> {
            co_await environment->pushSheet(QStringLiteral("SortOptionsPage.qml"), sheet.data());
            // The token is checked here and again inside the callback, because this object can go
            // away between the two. applySortSheetOutcome() then defers the change through
            // afterFrame once more.
            if (life.alive() && self->m_hooks.isMounted())
                self->m_hooks.afterFrame([self, life] {
                    if (life.alive())
                        self->sortSheetClosed();
                });
        };
        runDetached(present(environment, this, m_life.token(), sheet), QStringLiteral("The sort page failed"));
    } else if (page == QLatin1String("filters") && isFiltersChipVisible()) {
        // No step follows the closing of this page: the filters were applied while it was open,
        // through onFiltersChanged.
        QPointer<QObject> sheet(openFiltersSheet(close, pop));
        environment->suppressSelectUntilKeyUp();
        auto present = [](LibraryTabEnvironment *environment, QPointer<QObject> sheet) -> QCoro::Task<> {
            co_await environment->pushSheet(QStringLiteral("FiltersOptionsPage.qml"), sheet.data());
        };
        runDetached(present(environment, sheet), QStringLiteral("The filters page failed"));
    }
}

void LibraryBrowseOptions::activateChip(const QString &label)
{
    // Emitted first and for any label, including one whose chip is hidden and opens nothing.
    Q_EMIT chipActivated(label);
    if (label == QLatin1String("grouping_chip"))
        showGroupingBottomSheet();
    else if (label == QLatin1String("sort_chip") && isSortChipVisible())
        showSortBottomSheet();
    else if (label == QLatin1String("filters_chip") && isFiltersChipVisible())
        showFiltersBottomSheet();
}

void LibraryBrowseOptions::showSortBottomSheet()
{
    if (!m_hooks.isMounted())
        return;
    LibraryTabEnvironment *environment = &m_environment;
    environment->suppressSelectUntilKeyUp();
    // With this closer the sheet is closed by the environment and not through sheetCloseRequested.
    QPointer<QObject> sheet(openSortSheet([environment] { environment->closeSheet(); }));
    auto present = [](LibraryTabEnvironment *environment, LibraryBrowseOptions *self, LifeGuard::Token life,
                      QPointer<QObject> sheet) -> QCoro::Task<> {
        co_await environment->showSheet(QStringLiteral("SortBottomSheet.qml"), sheet.data());
        // The last reported choice applies once the sheet has gone.
        if (life.alive() && self->m_hooks.isMounted())
            self->m_hooks.afterFrame([self, life] {
                if (life.alive())
                    self->sortSheetClosed();
            });
    };
    runDetached(present(environment, this, m_life.token(), sheet), QStringLiteral("The sort sheet failed"));
}

void LibraryBrowseOptions::showFiltersBottomSheet()
{
    if (!m_hooks.isMounted())
        return;
    LibraryTabEnvironment *environment = &m_environment;
    QPointer<QObject> sheet(openFiltersSheet([environment] { environment->closeSheet(); }));
    environment->suppressSelectUntilKeyUp();
    // Nothing runs after the sheet has gone, so neither this object nor a life token is passed in.
    auto present = [](LibraryTabEnvironment *environment, QPointer<QObject> sheet) -> QCoro::Task<> {
        co_await environment->showSheet(QStringLiteral("FiltersBottomSheet.qml"), sheet.data());
    };
    runDetached(present(environment, sheet), QStringLiteral("The filters sheet failed"));
}

void LibraryBrowseOptions::sortSheetClosed()
{
    if (!m_hooks.isMounted())
        return;
    // The pending outcome is taken out as it is read, so the same pick is not applied twice.
    applySortSheetOutcome(std::exchange(m_pendingSort, {}));
}

FiltersBottomSheetState *LibraryBrowseOptions::openFiltersSheet(std::function<void()> close,
                                                                std::function<void()> onBack)
{
    QPointer<LibraryBrowseOptions> self(this);
    if (!close) {
        close = [self] {
            if (self)
                Q_EMIT self->sheetCloseRequested();
        };
    }
    const MediaLibrary &library = m_hooks.library();
    FiltersBottomSheetInputs inputs;
    inputs.filters = m_filters;
    inputs.currentFilters = m_selectedFilters;
    inputs.onFiltersChanged = [self](const QMap<QString, QString> &filters) {
        // Runs on each report from the sheet, so two changes in one visit start two saves and
        // reloads.
        if (self)
            runDetached(self->applyFilters(filters), QStringLiteral("Applying the filters failed"));
    };
    inputs.serverId = library.serverId.value_or(QString());
    inputs.libraryKey = library.globalKey();
    inputs.onLoadFilterValues = [self](MediaFilter filter) -> QCoro::Task<QList<MediaFilterValue>> {
        if (!self)
            co_return QList<MediaFilterValue>{};
        // `self` is used before the wait and not after it, as the options may be gone by then; the
        // result returns through a local.
        QList<MediaFilterValue> values = co_await self->loadFilterValues(std::move(filter));
        co_return values;
    };
    inputs.onBack = std::move(onBack);
    // With no values at hand the field stays unset, which differs from passing an empty set.
    if (!m_filterValues.isEmpty())
        inputs.preloadedFilterValues = m_filterValues;
    inputs.close = std::move(close);
    inputs.valueTitles = m_environment.filterValueTitles();
    // Unlike the other sheets there is no reset first, so the new state is fully built before the
    // old one is destroyed.
    m_filtersSheet = std::make_unique<FiltersBottomSheetState>(m_environment.texts(), std::move(inputs));
    QQmlEngine::setObjectOwnership(m_filtersSheet.get(), QQmlEngine::CppOwnership);
    return m_filtersSheet.get();
}

void LibraryBrowseOptions::dropSheets()
{
    // Pointers handed out by the open methods dangle after this, while the QPointers held by
    // running sheet coroutines turn null. The pending picks are left as they are.
    m_sortSheet.reset();
    m_filtersSheet.reset();
    m_groupingSheet.reset();
    m_optionsSheet.reset();
}

} // namespace zorvan
