/*
 * Shows a hub's items, loads the rest of them and sorts them on the client. mount starts
 * loadMoreItems, if the hub has more, and loadSorts. After the first page, either the pager
 * fetches further pages as the view nears its end (m_pagedMode) or m_continuation fetches the
 * remainder unprompted. Both paths write to m_baseItems, which keeps arrival order, and applySort
 * derives m_shownItems from it, so new items belong in m_baseItems first. Callbacks that may come
 * late test m_life for destruction and m_mounted for an unmounted page.
 */
#include "app/screens/lists/hub_detail_screen.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/followed_rows.h"

#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/media/error_message_utils.h"
#include "app/media/items/media_item_merging.h"
#include "app/media/media_log.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/plex/plex_library_section_utils.h"
#include "app/widgets/cards/media_card.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>

namespace zorvan {

// Builds the choices used when the server offers none. A catalog hub gets three (title, year,
// rating); another hub gets four, with the date added placed between year and rating.
QList<MediaSort> defaultHubSorts(const i18n::Translations &texts, bool catalogHub)
{
    auto *hub = texts.hubDetail();
    QList<MediaSort> sorts{
            {.key = QStringLiteral("titleSort"), .title = hub->title(), .defaultDirection = QStringLiteral("asc")},
            {.key = QStringLiteral("year"),
             .descKey = QStringLiteral("year:desc"),
             .title = hub->releaseYear(),
             .defaultDirection = QStringLiteral("desc")},
    };
    if (!catalogHub) {
        sorts.append({.key = QStringLiteral("addedAt"),
                      .descKey = QStringLiteral("addedAt:desc"),
                      .title = hub->dateAdded(),
                      .defaultDirection = QStringLiteral("desc")});
    }
    sorts.append({.key = QStringLiteral("rating"),
                  .descKey = QStringLiteral("rating:desc"),
                  .title = hub->rating(),
                  .defaultDirection = QStringLiteral("desc")});
    return sorts;
}

// Works on its own copy of the list, so the caller's order survives and no sort returns the items
// as they came. A missing date, year or rating counts as 0: the years 2001, none, 1999 become
// none, 1999, 2001 ascending and 2001, 1999, none descending.
QList<MediaItem> sortHubItems(QList<MediaItem> items, const std::optional<MediaSort> &sort, bool descending)
{
    if (!sort)
        return items;
    const QString &key = sort->key;
    auto compare = [&key](const MediaItem &a, const MediaItem &b) -> int {
        if (key == QLatin1String("addedAt")) {
            const qint64 x = a.addedAt().value_or(0), y = b.addedAt().value_or(0);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (key == QLatin1String("originallyAvailableAt") || key == QLatin1String("year")) {
            const int x = a.year().value_or(0), y = b.year().value_or(0);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (key == QLatin1String("rating")) {
            const double x = a.rating().value_or(0), y = b.rating().value_or(0);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        // Keys not handled above, titleSort among them, end up here. The comparison is
        // case-sensitive, so "Zebra" sorts before "apple"; a missing title counts as empty and
        // comes first when ascending.
        return QString::compare(a.title().value_or(QString()), b.title().value_or(QString()), Qt::CaseSensitive);
    };
    // Stable, so items with equal values keep their arrival order. Descending tests for order > 0
    // instead of reversing the result, which keeps ties in that order too and gives false for
    // equal items, as the algorithm requires.
    std::stable_sort(items.begin(), items.end(), [&](const MediaItem &a, const MediaItem &b) {
        const int order = compare(a, b);
        return descending ? order > 0 : order < 0;
    });
    return items;
}

HubDetailScreenState::HubDetailScreenState(DetailPageEnvironment &environment, HubDetailRequest request,
                                           QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_clients(environment.servers(), environment.texts()),
      m_request(std::move(request)),
      m_view(environment.viewSettings())
{
    const LifeGuard::Token life = m_life.token();
    // The callbacks for a page and for a state change do nothing once the page is destroyed or
    // unmounted. The error callback captures nothing, so it can still write its log entry then.
    m_continuation = std::make_unique<ContinuationPaginationCoordinator<MediaItem>>(
            [this](int offset) { return fetchContinuationPage(offset); },
            [this, life](const ContinuationPage<MediaItem> &page) {
                if (life.alive() && m_mounted)
                    applyContinuationPage(page);
            },
            [this, life] {
                if (life.alive() && m_mounted)
                    Q_EMIT continuationChanged();
            },
            [](std::exception_ptr error, const QString &stackTrace) {
                appLogger(lcMedia()).warning(QStringLiteral("Failed to finish loading hub content"), errorText(error),
                                             stackTrace);
            });
    connect(&m_environment, &DetailPageEnvironment::viewSettingsChanged, this, [this] {
        const ListPageViewSettings view = m_environment.viewSettings();
        // The signal can also arrive for settings that leave this view as it was; the grid is then
        // not rebuilt.
        if (view == m_view)
            return;
        m_view = view;
        Q_EMIT gridChanged();
    });
    // Both lists start with the items that came with the hub, so there are cells to show before
    // any request is answered.
    m_baseItems = m_request.hub.items;
    m_shownItems = m_request.hub.items;
    m_appBarActionsModel = followedRows(this, &HubDetailScreenState::appBarActionsForView,
                                        &HubDetailScreenState::appBarActionsChanged);
}

HubDetailScreenState::~HubDetailScreenState()
{
    // The token ends first, so a callback set off by the disposal below already finds the page
    // dead and leaves its members alone.
    m_life.end();
    m_continuation->dispose();
    disposePagination();
}

void HubDetailScreenState::mount()
{
    // Mounting works once: a second call changes nothing, and an unmounted page cannot be mounted
    // again because its loaders have been disposed of.
    if (m_mounted || m_unmounted)
        return;
    m_mounted = true;
    if (m_request.hub.more)
        runDetached(loadMoreItems(), QStringLiteral("Error loading ") + m_request.hub.title);
    runDetached(loadSorts(), QStringLiteral("Failed to load sorts"));
    autoFocusFirstItemAfterLoad();
}

void HubDetailScreenState::unmount()
{
    if (m_unmounted)
        return;
    // The flags change before the loaders are disposed of, so callbacks that fire meanwhile are
    // ignored.
    m_unmounted = true;
    m_mounted = false;
    disposePagination();
    m_continuation->dispose();
    // This only takes the item out of the visual tree; m_retryAnchor still owns it.
    if (m_retryAnchor)
        m_retryAnchor->setParentItem(nullptr);
    disposeFocusResources();
}

// Chooses the row that stands in for the grid. An error wins even when items are present. With
// items on hand, loading gives None here, so a refresh leaves the grid in place.
ListPageRowModel::RowState HubDetailScreenState::body() const
{
    using RowState = ListPageRowModel::RowState;
    if (m_errorMessage)
        return RowState::Error;
    if (m_shownItems.isEmpty())
        return m_loading ? RowState::Loading : RowState::Empty;
    return RowState::None;
}

QString HubDetailScreenState::emptyMessage() const
{
    return m_environment.texts().hubDetail()->noItemsFound();
}

QString HubDetailScreenState::retryLabel() const
{
    return m_environment.texts().common()->retry();
}

ListPageRowModel::RowState HubDetailScreenState::continuationRow() const
{
    using RowState = ListPageRowModel::RowState;
    // While nothing is shown, body() reports loading and errors, and a second row for them would
    // repeat it.
    if (m_shownItems.isEmpty())
        return RowState::None;
    if (m_pagedMode) {
        if (paginationError())
            return RowState::Error;
        return isPaginationLoading() ? RowState::Loading : RowState::None;
    }
    if (m_continuation->error())
        return RowState::Error;
    return m_continuation->isLoading() ? RowState::Loading : RowState::None;
}

QString HubDetailScreenState::continuationError() const
{
    // Only the loader in use counts, as in continuationRow(), so the text and the row describe the
    // same failure.
    const std::exception_ptr error = m_pagedMode ? paginationError() : m_continuation->error();
    return error ? m_environment.texts().messages()->errorLoading({.error = displaySafeErrorText(error)}) : QString();
}

QQuickItem *HubDetailScreenState::retryFocusAnchor()
{
    // Created on first request and kept, so later calls return the same item.
    if (!m_retryAnchor)
        m_retryAnchor = FocusNode::makeAnchor(QStringLiteral("hub_continuation_retry"));
    return m_retryAnchor.get();
}

std::shared_ptr<MediaServerClient> HubDetailScreenState::client() const
{
    return m_clients.tryGetMediaClientForServer(m_request.hub.serverId);
}

// Judged by the first item that came with the request; a hub that arrived without items counts as
// not being from the catalog.
bool HubDetailScreenState::isCatalogHub() const
{
    return !m_request.hub.items.isEmpty() && m_request.hub.items.first().isCatalogItem();
}

// Loads the first page, replaces the current items with it and then arranges for the rest. It
// serves the initial load and refresh() alike.
QCoro::Task<void> HubDetailScreenState::loadMoreItems()
{
    // A call during a running load is dropped, so refresh() has no effect until that load ends.
    // The flag is set below before the first suspension, which leaves no gap for a second call.
    if (m_loading)
        co_return;
    const MediaHub &hub = m_request.hub;
    // Only a request with its own loadAll can do without a server.
    if (!m_request.loadAll && !hub.serverId) {
        appLogger(lcMedia()).warning(QStringLiteral("Hub has no serverId; cannot load more items for ") + hub.hubKey);
        co_return;
    }
    const LifeGuard::Token life = m_life.token();
    std::shared_ptr<MediaServerClient> serverClient = client();
    // Paging on scroll is used for hubs of a backend other than Plex whose key ends in ".recent".
    // The client is tested for null before its backend is read.
    m_pagedMode = !m_request.loadAll && serverClient && serverClient->backend() != MediaBackend::plex
            && hub.hubKey.endsWith(QLatin1String(".recent"));
    m_loading = true;
    m_errorMessage.reset();
    if (m_pagedMode)
        resetPaginationState();
    Q_EMIT bodyChanged();
    Q_EMIT continuationChanged();

    QList<MediaItem> loaded;
    int total = 0;
    bool pageApplied = true;
    // Writes its result into this coroutine's locals by reference. They are valid because the call
    // is awaited below, and they are read only after that.
    auto firstItems = [&]() -> QCoro::Task<void> {
        if (m_pagedMode) {
            const InitialPageResult<MediaItem> result = co_await life.guard(loadInitialPageWithStatus(pageSize));
            pageApplied = result.applied;
            loaded = result.page.items;
            total = result.page.totalCount;
        } else if (m_request.loadAll) {
            loaded = co_await life.guard(m_request.loadAll());
            // Total and size are equal here, so no continuation is started after loadAll.
            total = int(loaded.size());
        } else if (serverClient) {
            const LibraryPage<MediaItem> page =
                    co_await life.guard(serverClient->fetchMoreHubItemsPage(hub.hubKey, pageSize, 0));
            loaded = page.items;
            total = page.totalCount;
        }
    };
    try {
        const bool current = co_await life.guard(m_continuation->runNewGeneration(firstItems));
        // Tested before the generation check: a first page that the pager did not apply leaves the
        // current items as they are and only ends the loading state.
        if (!pageApplied) {
            m_loading = false;
            Q_EMIT bodyChanged();
            Q_EMIT continuationChanged();
            co_return;
        }
        // A result from a superseded generation, or for an unmounted page, is dropped before it
        // can overwrite m_baseItems.
        if (!current || !m_mounted)
            co_return;
        m_baseItems = loaded;
        m_pagedTotal = total;
        m_loading = false;
        applySort();
        Q_EMIT bodyChanged();
        if (!m_request.loadAll && !m_pagedMode && serverClient && loaded.size() < total) {
            if (serverClient->backend() == MediaBackend::plex) {
                m_wholeHub = true;
                // For Plex the whole hub counts as one step, offset 0 of 1, and
                // fetchContinuationPage reports 1 of 1 in return. One request thus completes it,
                // however many items it brings.
                m_continuation->setContinuation(0, 1);
            } else {
                m_wholeHub = false;
                // Here the numbers are real item counts: with 50 of 120 loaded, the continuation
                // starts at offset 50 and has 70 to go.
                m_continuation->setContinuation(int(loaded.size()), total);
            }
            m_continuation->loadRemaining();
        } else if (m_pagedMode && loaded.size() < total) {
            // A first page too short to fill the view may cause no scrolling, so the next page is
            // checked for without waiting for it.
            scheduleNextPageCheck();
        }
        appLogger(lcMedia()).debug(QStringLiteral("Loaded %1 items for hub: %2").arg(loaded.size()).arg(hub.title));
        autoFocusFirstItemAfterLoad();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!life.alive())
            co_return;
        // The message needs the texts and the hub title from this object, which is why the life
        // test comes first.
        m_errorMessage = localizedLoadErrorMessage(m_environment.texts(), error, QString(), hub.title);
        if (m_mounted) {
            m_loading = false;
            Q_EMIT bodyChanged();
        }
    }
}

void HubDetailScreenState::refresh()
{
    runDetached(loadMoreItems(), QStringLiteral("Error loading ") + m_request.hub.title);
}

// Throws when there is no client, so a failed attempt is not taken for an empty page.
QCoro::Task<ContinuationPage<MediaItem>> HubDetailScreenState::fetchContinuationPage(int offset)
{
    std::shared_ptr<MediaServerClient> serverClient = client();
    if (!serverClient)
        throw StateError(QStringLiteral("No media client available for hub continuation"));
    if (m_wholeHub) {
        QList<MediaItem> all = co_await m_life.guard(serverClient->fetchMoreHubItems(m_request.hub.hubKey));
        // An empty answer would replace the shown items with nothing in applyContinuationPage, so
        // it is treated as a failure and the items stay.
        if (all.isEmpty() && !m_shownItems.isEmpty())
            throw StateError(QStringLiteral("Hub continuation returned no items"));
        co_return ContinuationPage<MediaItem>{.items = std::move(all), .totalSize = 1, .rawCount = 1};
    }
    LibraryPage<MediaItem> page =
            co_await m_life.guard(serverClient->fetchMoreHubItemsPage(m_request.hub.hubKey, pageSize, offset));
    // Counted before the move below: the initializers run in order, so a count taken in the last
    // one would read a list already moved from.
    const int consumed = int(page.items.size());
    co_return ContinuationPage<MediaItem>{
            .items = std::move(page.items), .totalSize = page.totalCount, .rawCount = consumed};
}

void HubDetailScreenState::applyContinuationPage(const ContinuationPage<MediaItem> &page)
{
    // The whole-hub answer contains the first page again, and appending it would show those items
    // twice. Other answers start after the loaded items and are appended.
    if (m_wholeHub)
        m_baseItems = page.items;
    else
        m_baseItems.append(page.items);
    applySort();
}

QCoro::Task<LibraryPage<MediaItem>> HubDetailScreenState::fetchPage(int start, int count, AbortController *abort)
{
    std::shared_ptr<MediaServerClient> serverClient = client();
    if (!serverClient)
        throw StateError(QStringLiteral("No media client available for paginated hub"));
    // The client takes count before start, the other way round from this method's parameters.
    co_return co_await serverClient->fetchMoreHubItemsPage(m_request.hub.hubKey, count, start, abort);
}

void HubDetailScreenState::onPageLoaded(int start, const QList<MediaItem> &items)
{
    // The page at start 0 is put in place by loadMoreItems; appending it here as well would double
    // it.
    if (!m_pagedMode || start <= 0 || !m_mounted)
        return;
    m_baseItems.append(items);
    // Takes over the pager's current total, since the end test compares m_baseItems with this
    // value.
    m_pagedTotal = paginationTotalCount();
    applySort();
    // One more page may still not fill the view, so the check repeats after each page until the
    // end is far enough away or the items run out.
    scheduleNextPageCheck();
}

void HubDetailScreenState::scheduleNextPageCheck()
{
    const LifeGuard::Token life = m_life.token();
    // Waits a frame so that the new cells can be laid out before the distance is looked at. The
    // life test is needed because the page may be gone by then.
    m_environment.afterNextFrame([this, life] {
        // maybeLoadNextHubPage stores only distances of 0 or more, so a negative one did not come
        // from the view and triggers no request.
        if (life.alive() && m_mounted && m_lastDistanceToEnd >= 0)
            maybeLoadNextHubPage(m_lastDistanceToEnd, m_lastViewport);
    });
}

void HubDetailScreenState::maybeLoadNextHubPage(double distanceToEnd, double viewportHeight)
{
    // Both values are stored before the early return, so the check after a loaded page has the
    // latest position even if it was reported during loading. Scrolling past the end, say to -20,
    // is stored as 0.
    m_lastDistanceToEnd = std::max(0.0, distanceToEnd);
    m_lastViewport = viewportHeight;
    if (!m_pagedMode || m_baseItems.size() >= m_pagedTotal || isPaginationLoading() || paginationError())
        return;
    // Loads once no more than one viewport is left: with a height of 800, a distance of 700
    // requests a page and 900 does not.
    if (m_lastDistanceToEnd <= viewportHeight)
        requestNextHubPage();
}

void HubDetailScreenState::requestNextHubPage()
{
    // These tests are repeated here because lastRowFocused() calls this directly, whatever the
    // scroll distance. A standing error blocks the automatic request and leaves the next try to
    // retryContinuation().
    if (!m_pagedMode || m_baseItems.size() >= m_pagedTotal || isPaginationLoading() || paginationError())
        return;
    // Pages are appended in order, so the number of items is also the first missing index: 50
    // items cover 0 to 49, and 50 is next.
    ensureIndexLoaded(int(m_baseItems.size()), pageSize);
}

void HubDetailScreenState::lastRowFocused()
{
    requestNextHubPage();
}

void HubDetailScreenState::retryContinuation()
{
    // Goes to the loader directly, because requestNextHubPage() would return on the very error
    // that is being retried.
    if (m_pagedMode)
        ensureIndexLoaded(int(m_baseItems.size()), pageSize);
    else
        m_continuation->loadRemaining();
}

void HubDetailScreenState::applySort()
{
    const bool wasEmpty = m_shownItems.isEmpty();
    // Starts from m_baseItems each time, so clearing the sort brings back arrival order and sorts
    // do not build on one another.
    m_shownItems = sortHubItems(m_baseItems, m_selectedSort, m_descending);
    Q_EMIT cellsChanged();
    Q_EMIT appBarActionsChanged();
    // body() and continuationRow() depend on whether anything is shown, so a sort needs to
    // announce them only when that changes.
    if (m_shownItems.isEmpty() != wasEmpty) {
        Q_EMIT bodyChanged();
        Q_EMIT continuationChanged();
    }
}

// The cleared flag wins over the other arguments. No sort without that flag means no choice was
// made, and choosing the current sort again does nothing, so the cells are not rebuilt.
void HubDetailScreenState::applySortChoice(std::optional<MediaSort> sort, bool descending, bool cleared)
{
    if (cleared) {
        m_selectedSort.reset();
        m_descending = false;
        applySort();
        return;
    }
    if (!sort)
        return;
    if (m_selectedSort && m_selectedSort->key == sort->key && m_descending == descending)
        return;
    m_selectedSort = std::move(sort);
    m_descending = descending;
    applySort();
}

// A key that is not among the loaded options leaves the sort as it is.
void HubDetailScreenState::chooseSort(const QString &key, bool descending)
{
    for (const MediaSort &sort : m_sortOptions) {
        if (sort.key == key) {
            applySortChoice(sort, descending, false);
            return;
        }
    }
}

void HubDetailScreenState::showSortBottomSheet()
{
    if (!m_mounted)
        return;
    // Starts out as the current choice, so closing the sheet untouched ends in applySortChoice
    // without a change.
    m_pendingSort = {.sort = m_selectedSort, .descending = m_descending, .cleared = false};
    const LifeGuard::Token life = m_life.token();
    DetailPageEnvironment *environment = &m_environment;
    m_sortSheet = std::make_unique<SortBottomSheetState>(SortBottomSheetInputs{
            .sortOptions = m_sortOptions,
            .selectedSort = m_selectedSort,
            .isDescending = m_descending,
            .onSortChanged =
                    [this, life](const MediaSort &sort, bool descending) {
                        // The sheet only records the choice here; the items are sorted after it
                        // has closed.
                        if (life.alive())
                            m_pendingSort = {.sort = sort, .descending = descending, .cleared = false};
                    },
            .onClear =
                    [this, life] {
                        if (life.alive())
                            m_pendingSort = {.sort = std::nullopt, .descending = false, .cleared = true};
                    },
            .onBack = {},
            .close =
                    [environment, life] {
                        if (life.alive())
                            environment->closeSheet();
                    }});
    // m_sortSheet owns the object, so the QML engine must be kept from taking ownership and
    // collecting it.
    QQmlEngine::setObjectOwnership(m_sortSheet.get(), QQmlEngine::CppOwnership);
    // The lambda captures nothing and takes what it needs as parameters, which are copied into the
    // coroutine frame. Captures would live in the closure, which is destroyed when this method
    // returns while the sheet is still open.
    auto present = [](HubDetailScreenState *self, LifeGuard::Token life,
                      QPointer<SortBottomSheetState> sheet) -> QCoro::Task<void> {
        co_await self->m_environment.showSheet(QStringLiteral("libraries/SortBottomSheet.qml"), sheet.data());
        // Nothing changes while the sheet is open: the last reported choice
        // applies on the frame after it has gone.
        if (!life.alive() || !self->m_mounted)
            co_return;
        self->m_environment.afterNextFrame([self, life] {
            if (!life.alive() || !self->m_mounted)
                return;
            // Emptying the pending choice while reading it makes sure it is applied once.
            const PendingSortChoice choice = std::exchange(self->m_pendingSort, {});
            self->applySortChoice(choice.sort, choice.descending, choice.cleared);
        });
    };
    runDetached(present(this, life, QPointer<SortBottomSheetState>(m_sortSheet.get())),
                QStringLiteral("The sort sheet failed"));
}

// The defaults are used without a server id, without a section id in the hub key, without a
// client, and when the reply is empty or fails, so the sheet has options to offer in each of these
// cases.
QCoro::Task<void> HubDetailScreenState::loadSorts()
{
    const LifeGuard::Token life = m_life.token();
    const i18n::Translations &texts = m_environment.texts();
    const QList<MediaSort> defaults = defaultHubSorts(texts, isCatalogHub());
    const MediaHub &hub = m_request.hub;
    if (!hub.serverId) {
        appLogger(lcMedia()).warning(QStringLiteral("Hub has no serverId; using default sort options"));
        m_sortOptions = defaults;
        Q_EMIT appBarActionsChanged();
        co_return;
    }
    appLogger(lcMedia()).debug(QStringLiteral("Hub key: ") + hub.hubKey);
    const std::optional<qint64> sectionId = plexLibrarySectionIdFromString(hub.hubKey);
    if (!sectionId) {
        appLogger(lcMedia()).warning(QStringLiteral("Could not extract section ID from hub key: ") + hub.hubKey);
        m_sortOptions = defaults;
        Q_EMIT appBarActionsChanged();
        co_return;
    }
    try {
        appLogger(lcMedia()).info(QStringLiteral("Loading sorts for section: %1").arg(*sectionId));
        QList<MediaSort> sorts;
        // Without a client the list stays empty and is replaced by the defaults below.
        if (std::shared_ptr<MediaServerClient> serverClient = client())
            sorts = co_await life.guard(serverClient->fetchSortOptions(QString::number(*sectionId)));
        appLogger(lcMedia()).debug(QStringLiteral("Loaded %1 sorts").arg(sorts.size()));
        if (!life.alive() || !m_mounted)
            co_return;
        m_sortOptions = sorts.isEmpty() ? defaults : sorts;
    } catch (...) {
        appLogger(lcMedia()).error(QStringLiteral("Failed to load sorts"), errorText(std::current_exception()));
        if (!life.alive())
            co_return;
        m_sortOptions = defaults;
    }
    Q_EMIT appBarActionsChanged();
}

// Takes the item by value because the card hands over a reference that need not last until the
// server answers.
QCoro::Task<void> HubDetailScreenState::handleItemRefresh(MediaItem item)
{
    if (!item.serverId())
        co_return;
    const LifeGuard::Token life = m_life.token();
    const QString globalKey = item.globalKey();
    try {
        std::shared_ptr<MediaServerClient> serverClient = m_clients.tryGetMediaClientForServer(item.serverId());
        if (!serverClient)
            co_return;
        // This wait goes without the life guard, so the token is tested right after it. An item
        // that is not found leaves the old one in place.
        const std::optional<MediaItem> fresh = co_await serverClient->fetchItem(item.id());
        if (!life.alive() || !m_mounted || !fresh)
            co_return;
        // Both lists are updated: m_baseItems so that a later sort keeps the new data,
        // m_shownItems so that the unsorted view needs no new pass.
        replaceByGlobalKey(m_baseItems, globalKey, *fresh);
        replaceByGlobalKey(m_shownItems, globalKey, *fresh);
        // New data can move the item within an active sort. Without one its position stays the
        // same, and announcing the cells is enough.
        if (m_selectedSort) {
            applySort();
        } else {
            Q_EMIT cellsChanged();
        }
    } catch (...) {
        // A failed refresh is only logged; the item already shown stays.
        appLogger(lcMedia()).debug(QStringLiteral("Item refresh skipped for: ") + globalKey);
    }
}

QList<DetailAppBarAction> HubDetailScreenState::getAppBarActions() const
{
    auto *self = const_cast<HubDetailScreenState *>(this);
    return {{.id = QStringLiteral("sort"),
             .icon = 0xE164,
             .label = m_environment.texts().libraries()->sort(),
             .run = [self] { self->showSortBottomSheet(); }}};
}

void HubDetailScreenState::runAction(const QString &actionId)
{
    for (const DetailAppBarAction &action : getAppBarActions()) {
        if (action.id == actionId && action.run) {
            action.run();
            return;
        }
    }
}

// Cards are kept by global key, not by index, so an item keeps its card when a sort moves it. An
// existing card gets a fresh configuration on each call, and an index outside the shown items
// gives null.
MediaCardState *HubDetailScreenState::cardAt(int index)
{
    if (index < 0 || index >= m_shownItems.size())
        return nullptr;
    const MediaItem &item = m_shownItems.at(index);
    MediaCardConfig config{.item = item};
    const LifeGuard::Token life = m_life.token();
    config.onRefresh = [this, life](const MediaItem &changed) {
        if (life.alive())
            runDetached(handleItemRefresh(changed), QStringLiteral("Item refresh failed"));
    };
    if (m_request.isContinueWatchingHub) {
        config.onRemoveFromContinueWatching = [this, life] {
            if (!life.alive())
                return;
            // The opener's own refresh runs before this page reloads its items.
            if (m_request.onRefresh)
                m_request.onRefresh();
            refresh();
        };
    }
    config.isInContinueWatching = m_request.isContinueWatchingHub;
    config.forceListMode = m_view.listMode;
    config.fullBleedImage = !m_view.listMode && fullCardLayout();
    bool wide = false, narrow = false;
    // Looks at all shown items, not just this one, so the cards agree on the answer: nine wide
    // items and one narrow make a mixed hub, ten wide ones do not.
    for (const MediaItem &entry : m_shownItems) {
        (entry.usesWideAspectRatio(EpisodePosterMode::episodeThumbnail) ? wide : narrow) = true;
    }
    config.mixedHubContext = wide && narrow;
    config.showServerName = false;
    // This is a reference to the map's slot, which starts as null for a new key, so the assignment
    // below also stores the card. The card has this page as its parent and is destroyed with it.
    MediaCardState *&card = m_cards[item.globalKey()];
    if (!card)
        card = new MediaCardState(m_environment.cards(), std::move(config), this);
    else
        card->setConfig(std::move(config));
    return card;
}

QString HubDetailScreenState::tileLabel(int index, int columnCount, bool isGrid) const
{
    return semanticPosition(m_environment.texts(), index, cellCount(), columnCount, isGrid);
}

// True means the move was handled here by going to the app bar; false leaves the focus where it
// is.
bool HubDetailScreenState::tileUp(int index, int columnCount)
{
    if (!tileLinksUp(index, columnCount))
        return false;
    navigateToAppBar();
    return true;
}

void HubDetailScreenState::backRequested()
{
    // handleBackNavigation() is asked first and can keep the page open by returning false;
    // popPage() below closes without asking. Both hand back an empty value.
    if (handleBackNavigation() && m_mounted)
        m_environment.popPage(QVariant());
}

void HubDetailScreenState::popPage()
{
    if (m_mounted)
        m_environment.popPage(QVariant());
}

} // namespace zorvan
