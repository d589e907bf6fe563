#pragma once

#include "app/media/loading/library_query.h"
#include "app/screens/libraries/browse_options_sheet.h"
#include "app/screens/libraries/filters_bottom_sheet.h"
#include "app/screens/libraries/grouping_bottom_sheet.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/sheets/sort_bottom_sheet.h"

#include <QMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class LibraryTabEnvironment;
struct MediaLibrary;

// The browse tab's choices of what to show: the grouping, the sort and the
// filters offered and picked, and the sheets and chips that change them. A
// choice made here is kept per library and loads the items again through the
// tab's hooks. LibraryBrowseTabContent.qml reads it as the tab's `options`.
// UI thread only.
class LibraryBrowseOptions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    Q_PROPERTY(QString grouping READ grouping NOTIFY groupingChanged)
    Q_PROPERTY(QString groupingLabel READ groupingLabel NOTIFY groupingChanged)
    Q_PROPERTY(bool isFolders READ isFolders NOTIFY groupingChanged)
    Q_PROPERTY(bool filtersChipVisible READ isFiltersChipVisible NOTIFY filtersChanged)
    Q_PROPERTY(QString filtersLabel READ filtersLabel NOTIFY filtersChanged)
    Q_PROPERTY(bool sortChipVisible READ isSortChipVisible NOTIFY sortChanged)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY sortChanged)

public:
    // What the choices read of the tab and ask of it.
    struct Hooks
    {
        std::function<const MediaLibrary &()> library;
        // "folders" is offered.
        std::function<bool()> supportsFolders;
        std::function<bool()> isMounted;
        // Runs after the next frame while the tab is mounted.
        std::function<void(std::function<void()>)> afterFrame;
        // The items and the letters load again for the current choices.
        std::function<QCoro::Task<>()> reload;
        // The new grouping offers other sort options: they load again, then the items.
        std::function<void()> reloadSortOptions;
        // The set of picked filters was replaced.
        std::function<void()> filtersPicked;
    };

    // The sort sheet closed after these reports (none: nothing chosen).
    struct SortSheetOutcome
    {
        bool cleared = false;
        std::optional<MediaSort> sort;
        bool descending = false;
    };

    // What a library's first load gives: the offered filters and sorts with
    // the filter values loaded with them, and the stored choices.
    struct Loaded
    {
        QList<MediaFilter> filters;
        QList<MediaSort> sortOptions;
        QHash<QString, QList<MediaFilterValue>> filterValues;
        QMap<QString, QString> selectedFilters;
        QString grouping;
        std::optional<QString> storedSortKey;
        bool storedDescending = false;
    };

    LibraryBrowseOptions(LibraryTabEnvironment &environment, Hooks hooks, QObject *parent = nullptr);
    ~LibraryBrowseOptions() override;

    const QString &grouping() const { return m_grouping; }
    QString groupingLabel() const;
    bool isFolders() const { return m_grouping == QLatin1String("folders"); }
    const QList<MediaFilter> &filters() const { return m_filters; }
    const QList<MediaSort> &sortOptions() const { return m_sortOptions; }
    const QMap<QString, QString> &selectedFilters() const { return m_selectedFilters; }
    const std::optional<MediaSort> &selectedSort() const { return m_selectedSort; }
    bool isSortDescending() const { return m_sortDescending; }
    const QHash<QString, QList<MediaFilterValue>> &filterValues() const { return m_filterValues; }
    QString filtersLabel() const;
    QString sortLabel() const;
    QStringList groupingOptions() const;
    bool isFiltersChipVisible() const;
    bool isSortChipVisible() const;
    bool isTitleSortDescending() const;
    // The query's grouping type, sort, filters and collections (a shared
    // library's "all" asks for every type).
    QMap<QString, QString> queryParams() const;

    // Forgets every offer and choice: the library's default grouping.
    void clear(const QString &grouping);
    // A library's first load arrived.
    void restore(const Loaded &loaded);
    // Filters that arrive after the first load.
    void offerFilters(QList<MediaFilter> filters, QHash<QString, QList<MediaFilterValue>> values);
    // The sort options of the grouping; a picked sort no longer offered is forgotten.
    void offerSortOptions(const QList<MediaSort> &options);
    // The grouping the tab's inputs now allow (no load, no store).
    void setGrouping(const QString &grouping);

    // A grouping chosen in the grouping sheet (none: dismissed).
    void handleGroupingSelection(const std::optional<QString> &grouping);
    void applySortSheetOutcome(const SortSheetOutcome &outcome);
    QCoro::Task<> applyFilters(QMap<QString, QString> filters);
    Q_INVOKABLE void resetFilters();
    QCoro::Task<QList<MediaFilterValue>> loadFilterValues(MediaFilter filter);
    // The sort sheet of the sort chip (or the options page, with `onBack`):
    // it records the last choice, which sortSheetClosed() applies. `close`
    // closes the sheet host; without one the sheet asks through
    // sheetCloseRequested.
    SortBottomSheetState *openSortSheet(std::function<void()> close = {}, std::function<void()> onBack = {});
    Q_INVOKABLE QObject *openSortSheetForView() { return openSortSheet(); }
    Q_INVOKABLE void sortSheetClosed();
    // The filters sheet: each change applies at once.
    FiltersBottomSheetState *openFiltersSheet(std::function<void()> close = {}, std::function<void()> onBack = {});
    Q_INVOKABLE QObject *openFiltersSheetForView() { return openFiltersSheet(); }
    // The grouping sheet (or the options page, with `onBack`): a choice is
    // kept and closes the whole sheet; groupingSheetClosed() applies it.
    GroupingBottomSheetState *openGroupingSheet(std::function<void()> onBack = {});
    void groupingSheetClosed();
    // The chips' actions: select on a chip, or a click. Each chip opens its
    // sheet as a new overlay sheet (when the chip is shown).
    Q_INVOKABLE void activateChip(const QString &label);
    void showGroupingBottomSheet();
    void showSortBottomSheet();
    void showFiltersBottomSheet();
    // Phones and tablets, which have no chips bar: the "Library options"
    // sheet whose rows push the grouping, filters and sort pages onto it.
    void showBrowseOptionsSheet();
    QList<BrowseOptionsRow> browseOptionsRows() const;
    BrowseOptionsSheetState *browseOptionsSheet() const { return m_optionsSheet.get(); }
    // Drops the sheets (the tab went away).
    void dropSheets();

Q_SIGNALS:
    // The grouping, its label and whether it is "folders" (which hides both chips).
    void groupingChanged();
    // The offered or picked filters.
    void filtersChanged();
    // The offered or picked sort.
    void sortChanged();
    // Select on a chip: QML opens its sheet.
    void chipActivated(const QString &label);
    // A sheet made without a close hook asks its host to close it.
    void sheetCloseRequested();

private:
    void openBrowseOptionsPage(const QString &page);
    void runReload();

    LibraryTabEnvironment &m_environment;
    Hooks m_hooks;
    QList<MediaFilter> m_filters;
    QList<MediaSort> m_sortOptions;
    QMap<QString, QString> m_selectedFilters;
    std::optional<MediaSort> m_selectedSort;
    bool m_sortDescending = false;
    QString m_grouping = QStringLiteral("all");
    QHash<QString, QList<MediaFilterValue>> m_filterValues;
    std::unique_ptr<SortBottomSheetState> m_sortSheet;
    std::unique_ptr<FiltersBottomSheetState> m_filtersSheet;
    std::unique_ptr<GroupingBottomSheetState> m_groupingSheet;
    std::unique_ptr<BrowseOptionsSheetState> m_optionsSheet;
    SortSheetOutcome m_pendingSort;
    std::optional<QString> m_pendingGrouping;
    LifeGuard m_life;
};

} // namespace zorvan
