#pragma once

#include "app/focus/grid_focus_nodes.h"
#include "app/focus/library_tab_focus.h"
#include "app/media/events/media_event_aware.h"
#include "app/media/items/media_item.h"
#include "app/media/loading/library_query.h"
#include "app/media/loading/paginated_item_loader.h"
#include "app/screens/libraries/alpha_jump_bar.h"
#include "app/screens/libraries/alpha_jump_helper.h"
#include "app/screens/libraries/folder_tree_view.h"
#include "app/screens/libraries/library_alpha_bar_strategy.h"
#include "app/screens/libraries/tabs/base_library_tab.h"
#include "app/screens/libraries/tabs/library_browse_focus.h"
#include "app/screens/libraries/tabs/library_browse_grid_model.h"
#include "app/screens/libraries/tabs/library_browse_layout.h"
#include "app/screens/libraries/tabs/library_browse_letters.h"
#include "app/screens/libraries/tabs/library_browse_options.h"
#include "app/screens/libraries/tabs/library_browse_scroll.h"
#include "app/utils/clock.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/scroll_performance.h"
#include "app/widgets/media_parts/item_updatable.h"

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
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(int itemsRevision READ itemsRevision NOTIFY itemsRevisionChanged)
    // The grouping, sort and filters, their chips and their sheets.
    Q_PROPERTY(zorvan::LibraryBrowseOptions *options READ options CONSTANT)
    Q_PROPERTY(bool showAlphaBar READ showAlphaBar NOTIFY showAlphaBarChanged)
    Q_PROPERTY(bool usesMobileBrowseOptions READ usesMobileBrowseOptions CONSTANT)
    Q_PROPERTY(bool isPhone READ isPhone CONSTANT)
    // The position of the inner list, its row geometry and the scrolls asked of it.
    Q_PROPERTY(zorvan::LibraryBrowseScroll *scroll READ scroll CONSTANT)
    Q_PROPERTY(Content contentState READ contentState NOTIFY contentStateChanged)
    Q_PROPERTY(double rightPadding READ rightPadding NOTIFY rightPaddingChanged)
    // The chips' and the alpha bar's focus nodes, the chips' keys and the focus revision.
    Q_PROPERTY(zorvan::LibraryBrowseFocus *focusNodes READ focusNodes CONSTANT)
    Q_PROPERTY(QString alphabetLabel READ alphabetLabel CONSTANT)
    // The letters, the letter in view, the letter column and the phones' scroll handle.
    Q_PROPERTY(zorvan::LibraryBrowseLetters *letters READ letters CONSTANT)
    Q_PROPERTY(QString alphabetHint READ alphabetHint CONSTANT)
    // The grid's cells: their cards and which one holds the focus.
    Q_PROPERTY(zorvan::LibraryBrowseGridModel *grid READ grid CONSTANT)
    // The folder tree while the grouping is "folders", else null.
    Q_PROPERTY(zorvan::FolderTreeViewState *folderTree READ folderTree NOTIFY folderTreeChanged)
    // How the items are laid out: list or grid, the card shape and the row height.
    Q_PROPERTY(zorvan::LibraryBrowseLayout *layout READ layout CONSTANT)

public:
    // What the tab shows: a spinner while nothing is known, a failed load
    // with nothing loaded, the items, an empty library, no match for the
    // filters, or the folder tree of the "folders" grouping.
    enum class Content { progress, error, items, empty, emptyFiltered, folders };
    Q_ENUM(Content)

    // Page sizes: later ranges and the prefetch ask this many.
    static constexpr int plexActiveFetchSize = 200;
    static constexpr int mediaBrowserActiveFetchSize = 72;

    LibraryBrowseTabState(LibraryTabEnvironment &environment, LibraryBrowseTab widget, QObject *parent = nullptr);
    ~LibraryBrowseTabState() override;

    void updateBrowseWidget(LibraryBrowseTab widget);

    // ---- what is shown ----
    int totalCount() const { return paginationTotalCount(); }
    int itemsRevision() const { return m_itemsRevision; }
    LibraryBrowseOptions *options() const { return m_options.get(); }
    LibraryBrowseLetters *letters() const { return m_letters.get(); }
    // The letters, the choices and the count decide.
    bool showAlphaBar() const { return m_letters->shouldShowAlphaJumpBar(); }
    LibraryBrowseScroll *scroll() const { return m_scroll.get(); }
    bool usesMobileBrowseOptions() const;
    bool isPhone() const;
    Content contentState() const;
    double rightPadding() const;
    std::optional<MediaItem> loadedItemAt(int index) const;

    // The query of the current choices and letter prefix.
    QMap<QString, QString> buildFilterParams() const;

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
    Q_INVOKABLE void focusGridItem(int index);
    Q_INVOKABLE void trackGridItemFocus(int index, bool hasFocus) { m_gridFocus.trackGridItemFocus(index, hasFocus); }
    FocusNode *cellFocusNode(int index);
    Q_INVOKABLE QQuickItem *cellFocusAnchor(int index);
    LibraryBrowseFocus *focusNodes() const { return m_focus.get(); }
    QString alphabetLabel() const { return texts().accessibility()->alphabetNavigation(); }
    QString alphabetHint() const { return texts().accessibility()->alphabetScrollHint(); }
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
    LibraryBrowseLayout *layout() const { return m_layout.get(); }
    FolderTreeViewState *folderTree() const { return m_folderTree.get(); }
    Q_INVOKABLE void navigateBack();
    // A change of the inner scroll position (the position of the content,
    // the viewport height and the largest offset).
    Q_INVOKABLE void onScrollChanged(double pixels, double viewportHeight, double maxScrollExtent);
    void scheduleRangeLoad();

Q_SIGNALS:
    void itemsRevisionChanged();
    // Select on a loaded cell.
    void cellActivated(int index);
    // Moves Qt's focus into the folder tree's first row.
    void focusFolderTreeRequested();
    void folderTreeChanged();
    // Each rebuild tells these when their values differ, once the letters,
    // the layout and the folder tree followed it.
    void totalCountChanged();
    void showAlphaBarChanged();
    void contentStateChanged();
    void rightPaddingChanged();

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
    QCoro::Task<> loadMediaBrowserFiltersInBackground(LifeGuard::Token load, QString libraryKey);
    QCoro::Task<> reloadSortOptionsForGrouping();
    QCoro::Task<> reloadItemsAndLetters();
    void resetForFullReload();
    void resetTopOfPageState();
    void notifyFiltersActive();
    bool isFolders() const { return m_options->isFolders(); }
    void prefetchImages(int start, const QList<MediaItem> &items);
    void applyMediaBrowserAlphaPrefix(std::optional<QString> prefix);
    void onScrollIdle();
    void bumpItemsRevision();
    // The cells whose cards were made or dropped read their rows again.
    void refreshChangedCards();
    // Forgets the card states of items more than the keep radius away; they are
    // freed at the next call.
    void dropCardsFarFrom(int index);
    std::shared_ptr<MediaCardState> makeCard(int index, const MediaItem &item);
    bool libraryIdentityDiffers(const MediaLibrary &a, const MediaLibrary &b) const;
    std::optional<int> nearestLoadedIndex(int target) const;

    LibraryBrowseTab m_browse;
    std::unique_ptr<LibraryBrowseOptions> m_options;
    std::unique_ptr<LibraryBrowseScroll> m_scroll;
    std::unique_ptr<LibraryBrowseFocus> m_focus;
    std::unique_ptr<LibraryBrowseLetters> m_letters;
    std::unique_ptr<LibraryBrowseLayout> m_layout;
    // Made while the grouping is "folders" and the tab is mounted.
    void syncFolderTree();
    std::unique_ptr<FolderTreeViewState> m_folderTree;
    QString m_folderTreeKey;
    ClockTimer m_scrollIdleTimer;
    bool m_rangeLoadScheduled = false;
    GridFocusNodes m_gridFocus;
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
    // The frames the card budget and the skeleton upgrade wait for.
    std::unique_ptr<FrameScheduler> m_cardFrames;
    std::unique_ptr<SkeletonUpgradeScheduler> m_skeletonUpgrade;
    QSet<FocusNode *> m_cellNodes;
    // The loaded cells left as skeletons by the card budget, upgraded after the frame.
    std::set<int> m_skeletonCells;
    std::unique_ptr<LibraryBrowseGridModel> m_grid;
    QVariantList totalCountSection() const { return {totalCount()}; }
    QVariantList showAlphaBarSection() const { return {showAlphaBar()}; }
    QVariantList contentStateSection() const { return {QVariant::fromValue(contentState())}; }
    QVariantList rightPaddingSection() const { return {rightPadding()}; }
    NotifySections<LibraryBrowseTabState> m_sections{
            *this,
            {{&LibraryBrowseTabState::totalCountSection, &LibraryBrowseTabState::totalCountChanged},
             {&LibraryBrowseTabState::showAlphaBarSection, &LibraryBrowseTabState::showAlphaBarChanged},
             {&LibraryBrowseTabState::contentStateSection, &LibraryBrowseTabState::contentStateChanged},
             {&LibraryBrowseTabState::rightPaddingSection, &LibraryBrowseTabState::rightPaddingChanged}}};
};

} // namespace zorvan
