#pragma once

#include "app/focus/grid_focus_nodes.h"
#include "app/focus/library_tab_focus.h"
#include "app/media/events/media_event_aware.h"
#include "app/media/items/media_item.h"
#include "app/media/loading/library_query.h"
#include "app/media/loading/paginated_item_loader.h"
#include "app/screens/libraries/alpha_jump_bar.h"
#include "app/screens/libraries/alpha_jump_helper.h"
#include "app/screens/libraries/browse_options_sheet.h"
#include "app/screens/libraries/filters_bottom_sheet.h"
#include "app/screens/libraries/folder_tree_view.h"
#include "app/screens/libraries/grouping_bottom_sheet.h"
#include "app/screens/libraries/library_alpha_bar_strategy.h"
#include "app/screens/libraries/tabs/base_library_tab.h"
#include "app/screens/libraries/tabs/library_browse_grid_model.h"
#include "app/utils/clock.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/scroll_performance.h"
#include "app/widgets/media_parts/item_updatable.h"
#include "app/widgets/sheets/sort_bottom_sheet.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <memory>
#include <optional>
#include <set>

namespace zorvan {

class FocusNode;

// The browse tab's inputs beyond those of every tab.
struct LibraryBrowseTab : BaseLibraryTab
{
    // The library is not shared and its server has a client: "folders" is offered.
    bool supportsFolders = false;
    // Scrolls the screen's outer header back to 0.
    std::function<void()> onResetOuterScroll;
    // Told whether any filter is selected.
    std::function<void(bool)> onFiltersActiveChanged;
};

// What the first load step gives: the offered filters and sort options and
// the filter values loaded with them.
struct LoadedFiltersAndSorts
{
    QList<MediaFilter> filters;
    QList<MediaSort> sortOptions;
    QHash<QString, QList<MediaFilterValue>> filterValues;
};

using LibraryBrowseTabMixins =
        DeletionMirrorsWatchState<DeletionAware<WatchStateAware<LibraryTabFocusMixin<BaseLibraryTabState<MediaItem>>>>>;

class LibraryBrowseTabCore : public LibraryBrowseTabMixins, public ItemUpdatable, public PaginatedItemLoader<MediaItem>
{
public:
    using LibraryBrowseTabMixins::LibraryBrowseTabMixins;
};

// The browse tab of a library: every item has a cell from the start, cells of
// items not loaded yet show skeletons, and the items arrive in ranges while
// the user scrolls. Grouping, sort and filters shape the query and are kept
// per library; an alpha bar jumps to a letter (Plex by scrolling, Jellyfin and
// Emby by a name prefix); "folders" shows the library's folder tree instead.
// LibraryBrowseTab.qml draws it. UI thread only.
class LibraryBrowseTabState : public PaginatedItemUpdatable<LibraryBrowseTabCore>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the libraries screen")
    Q_PROPERTY(int totalCount READ totalCount NOTIFY stateChanged)
    Q_PROPERTY(int itemsRevision READ itemsRevision NOTIFY itemsRevisionChanged)
    Q_PROPERTY(QString grouping READ grouping NOTIFY stateChanged)
    Q_PROPERTY(QString groupingLabel READ groupingLabel NOTIFY stateChanged)
    Q_PROPERTY(bool isFolders READ isFolders NOTIFY stateChanged)
    Q_PROPERTY(bool filtersChipVisible READ isFiltersChipVisible NOTIFY stateChanged)
    Q_PROPERTY(bool sortChipVisible READ isSortChipVisible NOTIFY stateChanged)
    Q_PROPERTY(QString filtersLabel READ filtersLabel NOTIFY stateChanged)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY stateChanged)
    Q_PROPERTY(bool showAlphaBar READ shouldShowAlphaJumpBar NOTIFY stateChanged)
    Q_PROPERTY(bool usesMobileBrowseOptions READ usesMobileBrowseOptions CONSTANT)
    Q_PROPERTY(bool isPhone READ isPhone CONSTANT)
    Q_PROPERTY(QString currentLetter READ currentLetter NOTIFY currentLetterChanged)
    Q_PROPERTY(bool isScrolling READ isScrolling NOTIFY isScrollingChanged)
    // "progress", "error", "items", "empty", "emptyFiltered" or "folders".
    Q_PROPERTY(QString contentState READ contentState NOTIFY stateChanged)
    Q_PROPERTY(double contentStartScrollOffset READ contentStartScrollOffset CONSTANT)
    Q_PROPERTY(double rightPadding READ rightPadding NOTIFY stateChanged)
    // Bumped whenever one of the tab's focus nodes gains or loses the focus.
    Q_PROPERTY(int focusRevision READ focusRevision NOTIFY focusRevisionChanged)
    Q_PROPERTY(int density READ density CONSTANT)
    Q_PROPERTY(QString alphabetLabel READ alphabetLabel CONSTANT)
    // The letter column's own state, fed from this tab.
    Q_PROPERTY(zorvan::AlphaJumpBarState *alphaBar READ alphaBar CONSTANT)
    // The phones' drag handle, shown while the grid scrolls.
    Q_PROPERTY(zorvan::AlphaScrollHandleState *scrollHandle READ scrollHandle CONSTANT)
    Q_PROPERTY(QString alphabetHint READ alphabetHint CONSTANT)
    // The grid's cells: their cards and which one holds the focus.
    Q_PROPERTY(zorvan::LibraryBrowseGridModel *grid READ grid CONSTANT)
    // The folder tree while the grouping is "folders", else null.
    Q_PROPERTY(zorvan::FolderTreeViewState *folderTree READ folderTree NOTIFY folderTreeChanged)
    // How the items are laid out: rows ("view_mode" list) or a grid, the card
    // shape ("square" for the music groupings, else "" and the card chooses),
    // wide episode thumbnails and the TV full-card layout.
    Q_PROPERTY(bool listMode READ listMode NOTIFY stateChanged)
    Q_PROPERTY(QString cardShape READ cardShapeName NOTIFY stateChanged)
    Q_PROPERTY(bool wideArtwork READ wideArtwork NOTIFY stateChanged)
    Q_PROPERTY(bool fullCardLayout READ fullCardLayout NOTIFY stateChanged)
    // The height of a list row: the first row's measured height once it has
    // been laid out, else the estimate for the density and the artwork.
    Q_PROPERTY(double listRowExtent READ listRowExtent NOTIFY listRowExtentChanged)

public:
    // Page sizes: later ranges and the prefetch ask this many.
    static constexpr int plexActiveFetchSize = 200;
    static constexpr int mediaBrowserActiveFetchSize = 72;

    LibraryBrowseTabState(LibraryTabEnvironment &environment, LibraryBrowseTab widget, QObject *parent = nullptr);
    ~LibraryBrowseTabState() override;

    void updateBrowseWidget(LibraryBrowseTab widget);

    // ---- what is shown ----
    int totalCount() const { return paginationTotalCount(); }
    int itemsRevision() const { return m_itemsRevision; }
    const QString &grouping() const { return m_grouping; }
    QString groupingLabel() const;
    bool isFolders() const { return m_grouping == QLatin1String("folders"); }
    const QList<MediaFilter> &filters() const { return m_filters; }
    const QList<MediaSort> &sortOptions() const { return m_sortOptions; }
    const QMap<QString, QString> &selectedFilters() const { return m_selectedFilters; }
    const std::optional<MediaSort> &selectedSort() const { return m_selectedSort; }
    bool isSortDescending() const { return m_sortDescending; }
    const std::optional<QString> &alphaPrefix() const { return m_alphaPrefix; }
    const QList<LibraryFirstCharacter> &firstCharacters() const { return m_firstCharacters; }
    const AlphaJumpHelper &alphaJumpHelper() const { return m_alphaJumpHelper; }
    const QHash<QString, QList<MediaFilterValue>> &filterValues() const { return m_filterValues; }
    int visibleIndex() const { return m_visibleIndex; }
    const LibraryAlphaScrollMetrics &scrollMetrics() const { return m_scrollMetrics; }
    bool isScrolling() const { return m_isScrolling; }
    bool usesMobileBrowseOptions() const;
    bool isPhone() const;
    QString contentState() const;
    double rightPadding() const;
    QString filtersLabel() const;
    QString sortLabel() const;
    QString currentLetter() const { return alphaLetterFor(m_visibleIndex); }
    std::optional<MediaItem> loadedItemAt(int index) const;

    // ---- options (grouping, sort, filters) ----
    QStringList groupingOptions() const;
    bool isFiltersChipVisible() const;
    bool isSortChipVisible() const;
    bool isTitleSortDescending() const;
    QMap<QString, QString> buildFilterParams() const;
    // A grouping chosen in the grouping sheet (none: dismissed).
    void handleGroupingSelection(const std::optional<QString> &grouping);
    // The sort sheet closed after these reports (none: nothing chosen).
    struct SortSheetOutcome
    {
        bool cleared = false;
        std::optional<MediaSort> sort;
        bool descending = false;
    };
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
    Q_INVOKABLE void showBrowseOptionsSheet();
    QList<BrowseOptionsRow> browseOptionsRows() const;
    BrowseOptionsSheetState *browseOptionsSheet() const { return m_optionsSheet.get(); }

    // ---- alpha bar ----
    bool shouldShowAlphaJumpBar() const;
    QString alphaLetterFor(int index) const;
    Q_INVOKABLE void jumpToIndex(int index);
    Q_INVOKABLE QVariantList alphaCharacters() const;

    // ---- loads ----
    QCoro::Task<> loadItems() override;
    QString errorContext() const override;
    QString emptyMessage() const override;
    IconGlyph emptyIconGlyph() const override;
    int calculateInitialFetchSize() const;
    int activeFetchSize() const;
    bool isMediaBrowserLibrary() const;

    // ---- focus ----
    void tryFocus() override;
    void focusFirstItem() override;
    void focusContentOrChrome() override;
    bool hasFocusableContent() const override;
    bool hasFocusableStateAction() const;
    Q_INVOKABLE void focusChipsBar();
    Q_INVOKABLE void navigateToGrid();
    Q_INVOKABLE void navigateToGridNearScroll();
    // The cell Left or Back on the alpha bar goes to: the end of the current
    // letter's row, else the nearest loaded cell before it, else after it.
    std::optional<int> gridNearScrollTarget() const;
    Q_INVOKABLE void navigateToSidebar();
    Q_INVOKABLE void navigateToChips();
    Q_INVOKABLE void navigateToAlphaJumpBar();
    // Key targets of a cell: the cell index it moves to, -1 for the default
    // traversal (no handler), -2 for the chips (Up from the first row), -3
    // for the side rail (Left from the first column), -4 for the alpha bar.
    enum CellTarget { targetDefault = -1, targetChips = -2, targetSidebar = -3, targetAlphaBar = -4 };
    Q_INVOKABLE int cellUpTarget(int index, int columns) const;
    Q_INVOKABLE int cellDownTarget(int index, int columns) const;
    Q_INVOKABLE int cellLeftTarget(int index, int columns) const;
    Q_INVOKABLE int cellRightTarget(int index, int columns) const;
    Q_INVOKABLE void focusGridItem(int index);
    Q_INVOKABLE void trackGridItemFocus(int index, bool hasFocus) { m_gridFocus.trackGridItemFocus(index, hasFocus); }
    FocusNode *cellFocusNode(int index);
    Q_INVOKABLE QQuickItem *cellFocusAnchor(int index);
    FocusNode *chipFocusNode(const QString &label) const;
    FocusNode *alphaBarFocusNode() const;
    Q_INVOKABLE QQuickItem *chipFocusAnchor(const QString &label) const;
    Q_INVOKABLE QQuickItem *alphaBarFocusAnchor() const;
    Q_INVOKABLE bool isNodeFocused(QQuickItem *anchor) const;
    int focusRevision() const { return m_focusRevision; }
    int density() const { return environment().libraryDensity(); }
    QString alphabetLabel() const { return texts().accessibility()->alphabetNavigation(); }
    AlphaJumpBarState *alphaBar() const { return m_alphaJumpBar.get(); }
    AlphaScrollHandleState *scrollHandle() const { return m_scrollHandle.get(); }
    QString alphabetHint() const { return texts().accessibility()->alphabetScrollHint(); }
    // The key rules of a chip ("grouping_chip", "filters_chip", "sort_chip").
    KeyResult handleChipKey(const QString &label, const AppKeyEvent &event);
    // The key rules of the cell at `index` in a grid of `columns`.
    KeyResult handleCellKey(int index, const AppKeyEvent &event);
    // Select on a loaded cell: its card opens the item.
    void activateCell(int index);
    const GridFocusNodes &gridFocusNodes() const { return m_gridFocus; }

    // ---- the grid, as QML lays it out ----
    LibraryBrowseGridModel *grid() const { return m_grid.get(); }
    // The view model of the card at `index`, or null for a skeleton (the
    // range holding it is then scheduled).
    Q_INVOKABLE zorvan::MediaCardState *cardAt(int index);
    Q_INVOKABLE bool isLoadedAt(int index) const { return itemsByIndex().contains(index); }
    Q_INVOKABLE void setGridGeometry(int columns, double rowExtent, double itemWidth, double itemHeight);
    Q_INVOKABLE void setListRowHeight(double measuredHeight);
    // List mode: one column of rows of the list row extent, the list layout's
    // artwork size (a new density, shape or artwork forgets the measured height).
    Q_INVOKABLE void useListScrollMetrics();
    bool listMode() const { return environment().listViewMode(); }
    std::optional<CardShape> cardShape() const;
    QString cardShapeName() const;
    bool wideArtwork() const;
    bool fullCardLayout() const;
    double listRowExtent() const;
    FolderTreeViewState *folderTree() const { return m_folderTree.get(); }
    Q_INVOKABLE void navigateBack();
    Q_INVOKABLE void onScrollStarted();
    Q_INVOKABLE void onScrollEnded();
    // A change of the inner scroll position (the position of the content,
    // the viewport height and the largest offset).
    Q_INVOKABLE void onScrollChanged(double pixels, double viewportHeight, double maxScrollExtent);
    // The scroll animation asked by scrollRequested ended.
    Q_INVOKABLE void onScrollAnimationFinished(int requestId);
    void scheduleRangeLoad();
    std::optional<std::pair<int, int>> computeVisibleRange() const;
    double contentStartScrollOffset() const;
    int itemIndexFromScrollOffset(double offset) const;

Q_SIGNALS:
    void itemsRevisionChanged();
    void focusRevisionChanged();
    // Select on a chip: QML opens its sheet.
    void chipActivated(const QString &label);
    // Select on a loaded cell.
    void cellActivated(int index);
    void currentLetterChanged();
    void isScrollingChanged();
    // QML scrolls its list: at once (animate false) or over 300 ms.
    void scrollRequested(double offset, bool animate, int requestId);
    // Moves Qt's focus into the folder tree's first row.
    void focusFolderTreeRequested();
    void folderTreeChanged();
    void listRowExtentChanged();
    // A sheet made without a close hook asks its host to close it.
    void sheetCloseRequested();

protected:
    void initState() override;
    void dispose() override;
    void didUpdateWidget(const BaseLibraryTab &old) override;
    void reloadForNewLibrary() override;

    QString firstItemDebugLabel() const override { return QStringLiteral("browse_first_item"); }
    bool tabHasItems() const override { return !itemsByIndex().empty(); }

    WatchStateNotifier &watchStateNotifier() override;
    DeletionNotifier &deletionNotifier() override;
    std::optional<QSet<QString>> watchedIds() const override;
    std::optional<QSet<QString>> watchedGlobalKeys() const override;
    std::optional<QString> watchStateServerId() const override;
    void onWatchStateChanged(const WatchStateEvent &event) override;
    void onDeletionEvent(const DeletionEvent &event) override;

    const ProviderExtensions *itemClientLookup() const override;
    bool isItemHostMounted() const override { return isMounted(); }
    void onLoadedItemUpdated() override;

    QCoro::Task<LibraryPage<MediaItem>> fetchPage(int start, int count, AbortController *abort) override;
    void onPageLoaded(int start, const QList<MediaItem> &items) override;
    void onPaginationItemsStored() override;
    bool isPaginationHostMounted() const override { return isMounted(); }
    void scheduleAfterFrame(std::function<void()> fn) override;

private:
    QCoro::Task<> loadContent();
    QCoro::Task<> loadItemsOnly(LifeGuard::Token load, QString libraryKey, bool preserveFocus = false);
    QCoro::Task<> loadItemsOnlyCurrent(bool preserveFocus = false);
    QCoro::Task<> loadFirstCharacters(std::optional<LifeGuard::Token> request = std::nullopt);
    QCoro::Task<> loadMediaBrowserFiltersInBackground(LifeGuard::Token load, QString libraryKey);
    QCoro::Task<> reloadSortOptionsForGrouping();
    QCoro::Task<> reloadItemsAndLetters();
    void openBrowseOptionsPage(const QString &page);
    void resetForFullReload();
    void resetTopOfPageState();
    void notifyFiltersActive();
    void scheduleTopScrollReset();
    void prefetchImages(int start, const QList<MediaItem> &items);
    void updateVisibleIndex();
    void setVisibleIndex(int index);
    void setIsScrolling(bool scrolling);
    void scrollGridToIndex(int index);
    void scrollToItemIndex(int index);
    // Scrolls, at once, just far enough that the row of `index` is on screen
    // below the chips bar.
    void revealRowOf(int index);
    void applyMediaBrowserAlphaPrefix(std::optional<QString> prefix);
    std::shared_ptr<const LibraryAlphaBarStrategy> alphaStrategy();
    void recreateAlphaStrategy() { m_alphaStrategy.reset(); }
    void onScrollIdle();
    void bumpItemsRevision();
    // The cells whose cards were made or dropped read their rows again.
    void refreshChangedCards();
    // Forgets the card states of items more than the keep radius away; they are
    // freed at the next call.
    void dropCardsFarFrom(int index);
    std::shared_ptr<MediaCardState> makeCard(int index, const MediaItem &item);
    void requestFocusNow(FocusNode *node);
    bool libraryIdentityDiffers(const MediaLibrary &a, const MediaLibrary &b) const;
    std::optional<int> nearestLoadedIndex(int target) const;

    LibraryBrowseTab m_browse;
    QList<MediaFilter> m_filters;
    QList<MediaSort> m_sortOptions;
    QMap<QString, QString> m_selectedFilters;
    std::optional<MediaSort> m_selectedSort;
    bool m_sortDescending = false;
    QString m_grouping = QStringLiteral("all");
    QList<LibraryFirstCharacter> m_firstCharacters;
    AlphaJumpHelper m_alphaJumpHelper;
    std::shared_ptr<const LibraryAlphaBarStrategy> m_alphaStrategy;
    std::optional<QString> m_alphaPrefix;
    QHash<QString, QList<MediaFilterValue>> m_filterValues;
    int m_visibleIndex = 0;
    LibraryAlphaScrollMetrics m_scrollMetrics;
    double m_topPadding = 6;
    std::optional<double> m_measuredListRowHeight;
    // The density, card shape and wide artwork the measured row height was taken for.
    struct ListMetricsSignature
    {
        int density = 0;
        std::optional<CardShape> cardShape;
        bool wideArtwork = false;
        friend bool operator==(const ListMetricsSignature &, const ListMetricsSignature &) = default;
    };
    std::optional<ListMetricsSignature> m_listMetricsSignature;
    // Made while the grouping is "folders" and the tab is mounted.
    void syncFolderTree();
    std::unique_ptr<FolderTreeViewState> m_folderTree;
    QString m_folderTreeKey;
    bool m_jumpInProgress = false;
    bool m_scrollAnimating = false;
    int m_scrollRequestCounter = 0;
    bool m_isScrolling = false;
    ClockTimer m_scrollEndTimer;
    ClockTimer m_scrollIdleTimer;
    ClockTimer m_visibleIndexTimer;
    std::optional<qint64> m_lastVisibleIndexUpdate;
    LifeGuard m_firstCharactersLoads; // a newer load of the letters drops an older one's answer
    bool m_rangeLoadScheduled = false;
    bool m_topScrollResetScheduled = false;
    std::unique_ptr<QQuickItem> m_groupingChip;
    std::unique_ptr<QQuickItem> m_filtersChip;
    std::unique_ptr<QQuickItem> m_sortChip;
    std::unique_ptr<QQuickItem> m_alphaBar;
    GridFocusNodes m_gridFocus;
    // The last reported position of the inner scroll view.
    std::optional<double> m_scrollPixels;
    double m_viewportHeight = qInf();
    double m_maxScrollExtent = qInf();
    int m_itemsRevision = 0;
    struct CardEntry
    {
        const void *identity = nullptr;
        std::shared_ptr<MediaCardState> card;
    };
    QHash<int, CardEntry> m_cards;
    // The cards dropped by the last pass. Delegates scrolled away are destroyed
    // later than they are released and still read their card until then, so a
    // dropped card lives until the next pass.
    QList<std::shared_ptr<MediaCardState>> m_droppedCards;
    QString m_lastLetter;
    int m_focusRevision = 0;
    std::unique_ptr<AlphaJumpBarState> m_alphaJumpBar;
    std::unique_ptr<AlphaScrollHandleState> m_scrollHandle;
    std::unique_ptr<SortBottomSheetState> m_sortSheet;
    std::unique_ptr<FiltersBottomSheetState> m_filtersSheet;
    // The frames the card budget and the skeleton upgrade wait for.
    std::unique_ptr<FrameScheduler> m_cardFrames;
    std::unique_ptr<SkeletonUpgradeScheduler> m_skeletonUpgrade;
    std::unique_ptr<GroupingBottomSheetState> m_groupingSheet;
    std::unique_ptr<BrowseOptionsSheetState> m_optionsSheet;
    SortSheetOutcome m_pendingSort;
    std::optional<QString> m_pendingGrouping;
    void updateAlphaBarInputs();
    void watchFocus(FocusNode *node);
    QSet<FocusNode *> m_watchedNodes;
    QSet<FocusNode *> m_cellNodes;
    // The loaded cells left as skeletons by the card budget, upgraded after the frame.
    std::set<int> m_skeletonCells;
    std::unique_ptr<LibraryBrowseGridModel> m_grid;
};

} // namespace zorvan
