#pragma once

#include "app/exceptions/media_server_exceptions.h"
#include "app/media/loading/library_query.h"
#include "app/media/media_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>

#include <tsl/ordered_map.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace zorvan {

// The outcome of the first page: `applied` is false when a reset or the
// screen's departure overtook it (the page is then only passed through).
template <typename T>
struct InitialPageResult
{
    bool applied = false;
    LibraryPage<T> page;
};

// Loads a long server list page by page into a sparse map from index to item,
// for the state of a screen that knows the total from its first page. The map
// keeps the order in which indices were first stored (a page loaded later for
// lower indices comes after the ones before it), and every walk over it
// follows that order. Every
// load belongs to a generation and its abort controller: a reset cancels what
// is in flight and drops what arrives late. Failed pages are retried after
// 1, 2, 4 and 8 s (then every 8 s) on the app clock; a cancelled request is
// silent. The host derives from it, supplies fetchPage() and may override the
// hooks. UI thread only.
template <typename T>
class PaginatedItemLoader
{
public:
    static constexpr int evictionThreshold = 600;
    static constexpr int evictionRadius = 250;
    static constexpr qint64 prefetchIntervalMs = 100;
    static constexpr qint64 retryCapExponent = 4;

    using ItemMap = tsl::ordered_map<int, T>;

    PaginatedItemLoader() = default;
    virtual ~PaginatedItemLoader() { m_pages.end(); }
    PaginatedItemLoader(const PaginatedItemLoader &) = delete;
    PaginatedItemLoader &operator=(const PaginatedItemLoader &) = delete;

    const ItemMap &itemsByIndex() const { return m_itemsByIndex; }
    int paginationTotalCount() const { return m_totalCount; }
    const std::set<int> &pendingIndices() const { return m_pendingIndices; }
    bool isPaginationLoading() const { return !m_pendingIndices.empty(); }
    std::exception_ptr paginationError() const { return m_error; }
    int paginationGeneration() const { return int(m_pages.generation()); }
    int paginationFailureCount() const { return m_failureCount; }
    bool isRetryPending() const { return m_retryTimer.isActive(); }
    AbortController *paginationAbortController() const { return m_abort.get(); }

    // The first page: stored at 0..n-1 and the total taken from it when still
    // current. A failure reaches the caller while current and gives an empty,
    // not applied result once stale. Neither clears the map nor rebuilds.
    QCoro::Task<InitialPageResult<T>> loadInitialPageWithStatus(int pageSize)
    {
        const LifeGuard::Token load = m_pages.current();
        const auto controller = m_abort;
        LibraryPage<T> page;
        try {
            page = co_await fetchPage(0, pageSize, controller.get());
        } catch (...) {
            if (load.alive() && isPaginationHostMounted())
                throw;
            co_return InitialPageResult<T>{};
        }
        if (!load.alive() || !isPaginationHostMounted())
            co_return InitialPageResult<T>{.applied = false, .page = std::move(page)};
        for (int i = 0; i < page.items.size(); ++i)
            m_itemsByIndex.insert_or_assign(i, page.items.at(i));
        m_totalCount = page.totalCount;
        onPageLoaded(0, page.items);
        co_return InitialPageResult<T>{.applied = true, .page = std::move(page)};
    }

    // Fetches, in one request, the span from the lowest to the highest index
    // of the window (± margin) that is neither loaded nor pending, then the
    // next stretch after the following frame; at most one such load runs.
    QCoro::Task<void> ensureRangeLoaded(int first, int count, int margin)
    {
        if (m_rangeLoadRunning || m_totalCount == 0)
            co_return;
        const int low = std::clamp(first - margin, 0, m_totalCount);
        const int high = std::clamp(first + count + margin, 0, m_totalCount);
        std::optional<int> lowest;
        int highest = -1;
        for (int i = low; i < high; ++i) {
            if (isLoadedOrPending(i))
                continue;
            if (!lowest)
                lowest = i;
            highest = i;
        }
        if (!lowest)
            co_return;
        m_retryTimer.stop();
        m_retryAction = [this, first, count, margin] {
            runDetached(ensureRangeLoaded(first, count, margin), retryFailure());
        };
        m_rangeLoadRunning = true;
        const LifeGuard::Token life = m_pages.token();
        bool fetched = false;
        try {
            fetched = co_await fetchRange(*lowest, highest - *lowest + 1);
        } catch (...) {
            if (life.alive())
                m_rangeLoadRunning = false;
            throw;
        }
        if (!life.alive())
            co_return;
        if (fetched && isPaginationHostMounted()) {
            scheduleAfterFrame([this, life, first, count, margin] {
                if (life.alive() && isPaginationHostMounted())
                    runDetached(ensureRangeLoaded(first, count, margin), retryFailure());
            });
        }
        m_rangeLoadRunning = false;
    }

    // Starts loading the page (aligned to `pageSize`) that holds `index`.
    void ensureIndexLoaded(int index, int pageSize)
    {
        if (m_totalCount == 0 || index < 0 || index >= m_totalCount || isLoadedOrPending(index) || pageSize <= 0)
            return;
        m_retryAction = [this, index, pageSize] { ensureIndexLoaded(index, pageSize); };
        startFetch((index / pageSize) * pageSize, pageSize);
    }

    // Starts at most one fetch of a page from the first gap ahead of the
    // window (or, when there is none, behind it); at most one start per 100 ms.
    void prefetchAhead(int first, int count, int pageSize)
    {
        if (m_totalCount == 0)
            return;
        const qint64 now = appClock().steadyMs();
        if (m_lastPrefetchAt && now - *m_lastPrefetchAt < prefetchIntervalMs)
            return;
        const int a = std::clamp(first + count, 0, m_totalCount);
        const int b = std::clamp(a + count, 0, m_totalCount);
        for (int i = a; i < b; ++i) {
            if (!isLoadedOrPending(i)) {
                m_lastPrefetchAt = now;
                startFetch(i, pageSize);
                return;
            }
        }
        const int lowest = std::clamp(first - count, 0, m_totalCount);
        for (int i = first - 1; i >= lowest; --i) {
            if (!isLoadedOrPending(i)) {
                m_lastPrefetchAt = now;
                startFetch(i, pageSize);
                return;
            }
        }
    }

    // Keeps only center ± 250 once more than 600 items are held.
    void evictDistantItems(int center)
    {
        if (int(m_itemsByIndex.size()) <= evictionThreshold)
            return;
        ItemMap kept;
        for (auto it = m_itemsByIndex.begin(); it != m_itemsByIndex.end(); ++it) {
            if (it->first >= center - evictionRadius && it->first <= center + evictionRadius)
                kept.insert({it->first, std::move(it.value())});
        }
        m_itemsByIndex = std::move(kept);
    }

    // Forgets which indices are in flight; their pages still land when current.
    void clearPendingRanges() { m_pendingIndices.clear(); }

    // Starts a new generation: cancels and drops everything and forgets the
    // items and the total. Does not rebuild: hosts call it inside their own.
    void resetPaginationState()
    {
        m_pages.supersede();
        replaceAbortController();
        m_retryTimer.stop();
        m_failureCount = 0;
        m_rangeLoadRunning = false;
        m_lastPrefetchAt.reset();
        m_retryAction = nullptr;
        m_error = nullptr;
        m_itemsByIndex.clear();
        m_pendingIndices.clear();
        m_totalCount = 0;
    }

    // Ends all loading when the screen goes away; the items and total stay.
    // The host starts no fetch afterwards: there is no abort controller left.
    void disposePagination()
    {
        m_pages.supersede();
        if (m_abort)
            m_abort->abort();
        m_abort.reset();
        m_retryTimer.stop();
        m_pendingIndices.clear();
        m_error = nullptr;
        m_retryAction = nullptr;
    }

    // Removes the item at `index` (loaded or not) and moves every later one
    // down by one, keeping the map's order; holes stay holes. Whatever is in
    // flight is cancelled and dropped, and the total drops by one (not below 0).
    void removeLoadedItemAndShift(int index)
    {
        m_pages.supersede();
        replaceAbortController();
        m_retryTimer.stop();
        m_pendingIndices.clear();
        m_retryAction = nullptr;
        ItemMap shifted;
        shifted.reserve(m_itemsByIndex.size());
        for (auto it = m_itemsByIndex.begin(); it != m_itemsByIndex.end(); ++it) {
            if (it->first != index)
                shifted.insert({it->first > index ? it->first - 1 : it->first, std::move(it.value())});
        }
        m_itemsByIndex = std::move(shifted);
        m_totalCount = std::max(0, m_totalCount - 1);
    }

    // Stores `item` under the index of the first entry, in the map's order,
    // that `matches`; the order and the other entries stay. False without one.
    template <typename Matches>
    bool replaceFirstLoadedItem(Matches matches, T item)
    {
        for (auto it = m_itemsByIndex.begin(); it != m_itemsByIndex.end(); ++it) {
            if (matches(it->second)) {
                it.value() = std::move(item);
                return true;
            }
        }
        return false;
    }

protected:
    // Up to `count` items from index `start`; passes `abort` to its request.
    virtual QCoro::Task<LibraryPage<T>> fetchPage(int start, int count, AbortController *abort) = 0;
    // After a page was stored; the indices of the page are still pending.
    virtual void onPageLoaded(int start, const QList<T> &items)
    {
        Q_UNUSED(start);
        Q_UNUSED(items);
    }
    // Whenever the pending indices or the error may have changed.
    virtual void onPaginationStateChanged() {}
    // The screen shows what a range load stored (the first page is left to its caller).
    virtual void onPaginationItemsStored() {}
    // False once the screen has gone away: late results are dropped.
    virtual bool isPaginationHostMounted() const { return true; }
    // Runs `fn` after the next frame; a later turn of the event loop by default.
    virtual void scheduleAfterFrame(std::function<void()> fn) { runInNextTurn(std::move(fn)); }

private:
    bool isLoadedOrPending(int index) const
    {
        return m_pendingIndices.contains(index) || m_itemsByIndex.contains(index);
    }

    static QString retryFailure() { return QStringLiteral("Paginated page load failed"); }

    void replaceAbortController()
    {
        if (m_abort)
            m_abort->abort();
        m_abort = std::make_shared<AbortController>();
    }

    void startFetch(int start, int count)
    {
        auto task = [](PaginatedItemLoader *self, int s, int c) -> QCoro::Task<void> {
            co_await self->fetchRange(s, c);
        };
        runDetached(task(this, start, count), retryFailure());
    }

    // Every load goes through here; true when the range is loaded or on its way.
    QCoro::Task<bool> fetchRange(int start, int count)
    {
        if (start >= m_totalCount)
            co_return false;
        const int n = std::clamp(count, 0, m_totalCount - start);
        if (n == 0)
            co_return false;
        bool allCovered = true;
        for (int i = start; i < start + n && allCovered; ++i)
            allCovered = isLoadedOrPending(i);
        if (allCovered)
            co_return true;
        for (int i = start; i < start + n; ++i)
            m_pendingIndices.insert(i);
        m_error = nullptr;
        onPaginationStateChanged();

        const LifeGuard::Token load = m_pages.current();
        const LifeGuard::Token life = m_pages.token();
        const auto controller = m_abort;
        bool result = false;
        try {
            LibraryPage<T> page = co_await fetchPage(start, n, controller.get());
            if (load.alive() && isPaginationHostMounted()) {
                for (int i = 0; i < page.items.size(); ++i)
                    m_itemsByIndex.insert_or_assign(start + i, page.items.at(i));
                if (page.totalCount != m_totalCount)
                    m_totalCount = page.totalCount;
                onPaginationItemsStored();
                m_failureCount = 0;
                onPageLoaded(start, page.items);
                result = true;
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            bool cancelled = false;
            visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &e) {
                cancelled = e.type() == MediaServerHttpErrorType::cancelled;
            });
            if (!life.alive())
                co_return false;
            if (!cancelled)
                handleFailure(error, load);
        }
        if (!life.alive())
            co_return false;
        for (int i = start; i < start + n; ++i)
            m_pendingIndices.erase(i);
        onPaginationStateChanged();
        co_return result;
    }

    void handleFailure(std::exception_ptr error, const LifeGuard::Token &load)
    {
        appLogger(lcMedia()).debug(QStringLiteral("Page load failed"), errorText(error));
        m_error = error;
        ++m_failureCount;
        const qint64 delayMs = 500LL << std::min<qint64>(m_failureCount, retryCapExponent);
        m_retryTimer.start(delayMs, [this, load] {
            if (!load.alive() || !isPaginationHostMounted() || !m_retryAction)
                return;
            const auto action = m_retryAction;
            action();
        });
    }

    ItemMap m_itemsByIndex;
    int m_totalCount = 0;
    std::set<int> m_pendingIndices;
    std::shared_ptr<AbortController> m_abort;
    int m_failureCount = 0;
    ClockTimer m_retryTimer;
    std::function<void()> m_retryAction;
    bool m_rangeLoadRunning = false;
    std::optional<qint64> m_lastPrefetchAt;
    std::exception_ptr m_error;
    LifeGuard m_pages; // a reset, a removal or the dispose supersedes the loads in flight
};

} // namespace zorvan
