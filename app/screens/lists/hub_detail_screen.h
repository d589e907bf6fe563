#pragma once

#include "app/media/loading/library_query.h"
#include "app/media/loading/paginated_item_loader.h"
#include "app/screens/lists/base_media_list_detail_screen.h"
#include "app/screens/media_detail/focusable_detail_screen_mixin.h"
#include "app/utils/async/continuation_pagination.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/hubs/browse_navigation.h"
#include "app/widgets/keyed_list_model.h"
#include "app/widgets/sheets/sort_bottom_sheet.h"

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zorvan {

// The four sorts a hub offers when its server has none to give (no Release
// Date for catalog hubs).
QList<MediaSort> defaultHubSorts(const i18n::Translations &texts, bool catalogHub);
// `items` sorted by the sort's key ("titleSort"/"title" by title, "addedAt",
// "year"/"originallyAvailableAt", "rating", any other by title), reversed
// for descending; equal items keep their order.
QList<MediaItem> sortHubItems(QList<MediaItem> items, const std::optional<MediaSort> &sort, bool descending);

// The view-all page of one hub: every item in the card grid. The items the row
// did not carry come as a first page of 200 and then in the background: a
// Plex hub as one whole-hub request, a Jellyfin or Emby hub as further pages
// of 200; a Jellyfin or Emby ".recent" hub page by page as the user scrolls
// near its end. A local sort orders what is loaded. HubDetailScreen.qml
// draws it. UI thread only.
class HubDetailScreenState : public QObject, public FocusableDetailScreenMixin, public PaginatedItemLoader<MediaItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by the hub rows")
    Q_PROPERTY(QString title READ title CONSTANT)
    // Error, Loading, Empty or None (the grid).
    Q_PROPERTY(zorvan::ListPageRowModel::RowState body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY bodyChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(QString retryLabel READ retryLabel CONSTANT)
    Q_PROPERTY(zorvan::KeyedListModel *appBarActions READ appBarActionsModel CONSTANT)
    Q_PROPERTY(int cellCount READ cellCount NOTIFY cellsChanged)
    // None, Loading or Error under the grid.
    Q_PROPERTY(zorvan::ListPageRowModel::RowState continuationRow READ continuationRow NOTIFY continuationChanged)
    Q_PROPERTY(QString continuationError READ continuationError NOTIFY continuationChanged)
    Q_PROPERTY(QQuickItem *retryFocusAnchor READ retryFocusAnchor CONSTANT)
    Q_PROPERTY(bool listMode READ listMode NOTIFY gridChanged)
    Q_PROPERTY(int density READ density NOTIFY gridChanged)
    Q_PROPERTY(bool fullCardLayout READ fullCardLayout NOTIFY gridChanged)

public:
    static constexpr int pageSize = 200;
    static constexpr const char *gridName = "hub_detail_item";

    HubDetailScreenState(DetailPageEnvironment &environment, HubDetailRequest request, QObject *parent = nullptr);
    ~HubDetailScreenState() override;

    void mount();
    void unmount();
    bool isMounted() const { return m_mounted; }

    QString title() const { return m_request.hub.title; }
    ListPageRowModel::RowState body() const;
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    QString emptyMessage() const;
    QString retryLabel() const;
    const QList<MediaItem> &baseItems() const { return m_baseItems; }
    const QList<MediaItem> &shownItems() const { return m_shownItems; }
    const QList<MediaSort> &sortOptions() const { return m_sortOptions; }
    const std::optional<MediaSort> &selectedSort() const { return m_selectedSort; }
    bool isDescending() const { return m_descending; }
    bool isLoading() const { return m_loading; }
    bool isPagedMode() const { return m_pagedMode; }
    bool isWholeHubContinuation() const { return m_wholeHub; }
    const ContinuationPaginationCoordinator<MediaItem> &continuation() const { return *m_continuation; }
    ListPageRowModel::RowState continuationRow() const;
    QString continuationError() const;
    int cellCount() const { return int(m_shownItems.size()); }
    bool listMode() const { return m_view.listMode; }
    int density() const { return m_view.density; }
    bool fullCardLayout() const { return m_view.isTv && m_view.tvFullCardLayout; }
    QQuickItem *retryFocusAnchor();

    // Reloads the hub.
    QCoro::Task<void> loadMoreItems();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retryContinuation();
    // The sort sheet's final choice: a sort and direction, or cleared.
    void applySortChoice(std::optional<MediaSort> sort, bool descending, bool cleared);
    Q_INVOKABLE void chooseSort(const QString &key, bool descending);
    Q_INVOKABLE void clearSort() { applySortChoice(std::nullopt, false, true); }
    // The Sort action: the sort sheet with the options and the current
    // choice; its last reported choice applies on the frame after it closed.
    Q_INVOKABLE void showSortBottomSheet();
    // The sheet shown last (none before the first), for its host's view.
    SortBottomSheetState *sortSheet() const { return m_sortSheet.get(); }
    // The scroll view moved: within one viewport of the end the next page loads (paged mode).
    Q_INVOKABLE void maybeLoadNextHubPage(double distanceToEnd, double viewportHeight);
    // A card of the last row took the focus.
    Q_INVOKABLE void lastRowFocused();

    Q_INVOKABLE zorvan::MediaCardState *cardAt(int index);
    Q_INVOKABLE QString tileLabel(int index, int columnCount, bool isGrid) const;
    Q_INVOKABLE QQuickItem *tileFocusAnchor(int index) { return focusAnchorForIndex(index); }
    Q_INVOKABLE void tileFocusChanged(int index, bool hasFocus) { trackGridItemFocus(index, hasFocus); }
    Q_INVOKABLE bool tileUp(int index, int columnCount);
    Q_INVOKABLE void tileBack() { handleBackFromContent(); }
    Q_INVOKABLE void appBarDown() { navigateToGrid(); }
    Q_INVOKABLE void appBarBack() { popPage(); }
    Q_INVOKABLE void backRequested();
    Q_INVOKABLE void runAction(const QString &actionId);
    QVariantList appBarActionsForView() const { return detailAppBarActionsForView(getAppBarActions()); }
    KeyedListModel *appBarActionsModel() const { return m_appBarActionsModel; }

    QCoro::Task<void> handleItemRefresh(MediaItem item);

Q_SIGNALS:
    void bodyChanged();
    void appBarActionsChanged();
    void gridChanged();
    void continuationChanged();
    // The cells show other items than before (sorted, loaded, refreshed).
    void cellsChanged();
    void appBarFocusRequested();
    void scrollToTopRequested();

protected:
    QList<DetailAppBarAction> getAppBarActions() const override;
    bool hasItems() const override { return !m_shownItems.isEmpty(); }
    bool isFrameMounted() const override { return m_mounted; }
    bool isKeyboardMode() const override { return m_environment.isKeyboardMode(); }
    void runAfterNextFrame(std::function<void()> action) override { m_environment.afterNextFrame(std::move(action)); }
    void focusFirstAppBarAction() override { Q_EMIT appBarFocusRequested(); }
    void scrollPageToTop() override { Q_EMIT scrollToTopRequested(); }
    void popPage() override;
    // No property of the page shows the frame's flags (the app bar's focus).
    void frameChanged() override {}
    QString gridFocusLabel() const override { return QString::fromLatin1(gridName); }

    QCoro::Task<LibraryPage<MediaItem>> fetchPage(int start, int count, AbortController *abort) override;
    void onPageLoaded(int start, const QList<MediaItem> &items) override;
    void onPaginationStateChanged() override { Q_EMIT continuationChanged(); }
    bool isPaginationHostMounted() const override { return m_mounted; }
    void scheduleAfterFrame(std::function<void()> action) override { m_environment.afterNextFrame(std::move(action)); }

private:
    std::shared_ptr<MediaServerClient> client() const;
    QCoro::Task<ContinuationPage<MediaItem>> fetchContinuationPage(int offset);
    void applyContinuationPage(const ContinuationPage<MediaItem> &page);
    void applySort();
    QCoro::Task<void> loadSorts();
    void requestNextHubPage();
    void scheduleNextPageCheck();
    bool isCatalogHub() const;

    DetailPageEnvironment &m_environment;
    ProviderExtensions m_clients;
    HubDetailRequest m_request;
    ListPageViewSettings m_view;
    QList<MediaItem> m_baseItems;
    QList<MediaItem> m_shownItems;
    QList<MediaSort> m_sortOptions;
    std::optional<MediaSort> m_selectedSort;
    bool m_descending = false;
    bool m_loading = false;
    std::optional<QString> m_errorMessage;
    bool m_wholeHub = false;
    bool m_pagedMode = false;
    int m_pagedTotal = 0;
    double m_lastDistanceToEnd = -1;
    double m_lastViewport = 0;
    std::unique_ptr<ContinuationPaginationCoordinator<MediaItem>> m_continuation;
    std::unique_ptr<QQuickItem> m_retryAnchor;
    // What the sort sheet reported last: a sort and direction, or cleared.
    struct PendingSortChoice
    {
        std::optional<MediaSort> sort;
        bool descending = false;
        bool cleared = false;
    };
    PendingSortChoice m_pendingSort;
    std::unique_ptr<SortBottomSheetState> m_sortSheet;
    QHash<QString, MediaCardState *> m_cards;
    bool m_mounted = false;
    bool m_unmounted = false;
    LifeGuard m_life;
    KeyedListModel *m_appBarActionsModel = nullptr;
};

} // namespace zorvan
