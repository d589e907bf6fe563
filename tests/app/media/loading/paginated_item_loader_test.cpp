/*
 * Runs a paginated loader against a server list held in memory and checks which pages it asks for,
 * what it stores and how it recovers. Each fetch records a request and, while hold is set,
 * suspends until the test releases it, so a test can shrink the list, reset or unmount in between.
 * Retry and prefetch delays are stepped on a manual clock, and work put off to the next frame runs
 * only when a test calls for it. Most cases begin with a first page, because index, range and
 * prefetch loads do nothing until a total is known.
 */
#include "app/media/loading/paginated_item_loader.h"

#include "app/utils/async/shared_future.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zorvan;
using zorvan::test::drainEvents;
using zorvan::test::runTask;

namespace {

// A request the test answers when it chooses.
struct Request
{
    int start = 0;
    int count = 0;
    // Borrowed from the loader. Setting it to null makes the fake answer even after a cancel.
    AbortController *abort = nullptr;
    // Completed by release. A request answered at once leaves it open, since nothing waits on it.
    Promise<void> released;
    bool fail = false;
};

// A loader over a server list of `total` items named "item<i>"; requests are
// answered at once unless `hold` is set, and fail while `failing` is set.
class FakeLoader : public PaginatedItemLoader<QString>
{
public:
    int total = 1000;
    bool hold = false;
    bool failing = false;
    // Reported to the loader as the state of its screen; loadFirstPage does not set it back.
    bool mounted = true;
    std::deque<std::shared_ptr<Request>> requests;
    std::vector<std::pair<int, int>> loadedPages;
    // Runs parallel to loadedPages: whether the loader still counted as loading while that page
    // was being reported.
    std::vector<bool> pendingWhileLoaded;
    // Work the loader has put off until after a frame; it stays here until runFrame.
    std::vector<std::function<void()>> frameCallbacks;

    // The index counts from the last time requests was cleared. The fetch resumes inside this
    // call, which is why tests can check results right after it without draining events.
    void release(size_t i, bool fail = false)
    {
        // The copied pointer keeps the request alive even if the deque changes while the fetch
        // resumes.
        auto r = requests.at(i);
        // Must be set before the promise completes, because the fetch reads it as soon as it
        // resumes. It also replaces the value taken from failing, so a held request can be let
        // through or refused one by one.
        r->fail = fail;
        r->released.setValue();
    }
    void runFrame()
    {
        // Taken out first, so a callback that schedules another one adds it to the next frame and
        // does not grow the list being walked.
        auto callbacks = std::exchange(frameCallbacks, {});
        for (auto &fn : callbacks)
            fn();
    }

protected:
    QCoro::Task<LibraryPage<QString>> fetchPage(int start, int count, AbortController *abort) override
    {
        auto request = std::make_shared<Request>(Request{.start = start, .count = count, .abort = abort});
        // Captured when the request starts; changing failing later does not touch a request
        // already held.
        request->fail = failing;
        // Recorded before suspending, so the test can see and release a request that is still
        // held.
        requests.push_back(request);
        if (hold)
            co_await request->released.future();
        // Checked ahead of the failure flag: a request that was both aborted and refused ends as a
        // cancel, not as an error.
        if (request->abort && request->abort->isAborted())
            throw MediaServerHttpException::cancelled();
        if (request->fail)
            throw MediaServerHttpException(MediaServerHttpErrorType::connectionError, QStringLiteral("refused"));
        // The total is read on answering, not on asking, which lets a test shrink the list while a
        // request is held.
        LibraryPage<QString> page{.totalCount = total, .offset = start};
        // Cut at the total: start 400 and count 200 with a total of 520 give items 400 to 519. A
        // start at or past the total gives an empty page that still carries the total.
        for (int i = start; i < std::min(start + count, total); ++i)
            page.items << QStringLiteral("item%1").arg(i);
        co_return page;
    }
    void onPageLoaded(int start, const QList<QString> &items) override
    {
        loadedPages.emplace_back(start, int(items.size()));
        pendingWhileLoaded.push_back(isPaginationLoading());
    }
    bool isPaginationHostMounted() const override { return mounted; }
    void scheduleAfterFrame(std::function<void()> fn) override { frameCallbacks.push_back(std::move(fn)); }
};

class PaginatedItemLoaderTest : public testing::Test
{
protected:
    // Requests still held end now, while the loader is there to take them.
    void TearDown() override
    {
        // Walked by index with the size read anew each turn, because a released fetch may lead to
        // a further request, and appending to a deque invalidates its iterators.
        for (size_t i = 0; i < loader.requests.size(); ++i) {
            if (!loader.requests[i]->released.isCompleted())
                loader.release(i);
        }
    }

    ManualClock clock;
    // Members are destroyed in reverse order, so the loader goes first, then this scope, then the
    // clock it refers to.
    ScopedClock scoped{clock};
    FakeLoader loader;

    // Leaves the loader with a known total and the first pageSize items, and with no recorded
    // requests, so that a test sees only its own. A page size of 0 gives the total without storing
    // an item, for tests that count items exactly. A failed ASSERT here ends only this helper, not
    // the calling test.
    void loadFirstPage(int total, int pageSize = 50)
    {
        loader.total = total;
        // A case before this one in the same test may have left these set; with hold on, the load
        // below would never finish.
        loader.hold = false;
        loader.failing = false;
        loader.resetPaginationState();
        const auto result = runTask(loader.loadInitialPageWithStatus(pageSize));
        ASSERT_TRUE(result.applied);
        loader.requests.clear();
        loader.loadedPages.clear();
        loader.pendingWhileLoaded.clear();
    }
    std::vector<std::pair<int, int>> requested() const
    {
        std::vector<std::pair<int, int>> out;
        for (const auto &r : loader.requests)
            out.emplace_back(r->start, r->count);
        return out;
    }
};

struct IndexCase
{
    const char *name;
    int total;
    int index;
    // Start and count of each request in order; an empty list means that nothing may be fetched.
    std::vector<std::pair<int, int>> expected;
};

// The page starts at the index rounded down to a multiple of the page size: 450 with 200 gives
// 400. Its count is what remains up to the total when that is less, so a total of 520 gives 520 -
// 400 = 120. Index 10 lies in the first 50 items, and valid indices end at total - 1.
TEST_F(PaginatedItemLoaderTest, IndexLoadsFetchTheAlignedPageClampedToTheTotal)
{
    const IndexCase cases[] = {
            {"middle page", 1000, 450, {{400, 200}}}, {"last page cut at the total", 520, 450, {{400, 120}}},
            {"already loaded", 1000, 10, {}},         {"negative", 1000, -1, {}},
            {"at the total", 520, 520, {}},
    };
    for (const auto &c : cases) {
        loadFirstPage(c.total);
        loader.ensureIndexLoaded(c.index, 200);
        drainEvents();
        EXPECT_EQ(requested(), c.expected) << c.name;
    }

    // With nothing known yet, no loading at all.
    loader.resetPaginationState();
    loader.ensureIndexLoaded(5, 200);
    loader.prefetchAhead(0, 10, 50);
    runTask(loader.ensureRangeLoaded(0, 10, 5));
    EXPECT_TRUE(loader.requests.empty());
}

TEST_F(PaginatedItemLoaderTest, PendingIndicesAreNotRequestedTwiceAndPageUpdatesTheTotal)
{
    loadFirstPage(1000);
    loader.hold = true;
    loader.ensureIndexLoaded(450, 200);
    // 599 is the last index of the page 400 to 599 that is already on its way, so this adds no
    // request.
    loader.ensureIndexLoaded(599, 200);
    ASSERT_EQ(requested(), (std::vector<std::pair<int, int>>{{400, 200}}));
    EXPECT_TRUE(loader.isPaginationLoading());

    loader.total = 900; // the server's list shrank meanwhile
    loader.release(0);
    EXPECT_EQ(loader.paginationTotalCount(), 900);
    EXPECT_EQ(loader.itemsByIndex().at(450), QStringLiteral("item450"));
    EXPECT_FALSE(loader.isPaginationLoading());
    EXPECT_EQ(loader.loadedPages, (std::vector<std::pair<int, int>>{{400, 200}}));
    EXPECT_EQ(loader.pendingWhileLoaded, std::vector<bool>{true}); // the page's indices were still pending
}

// Each failure schedules the same page again, with the delay doubling from 1 s and held at 8 s.
TEST_F(PaginatedItemLoaderTest, FailuresRetryAfterOneTwoFourEightAndEightSeconds)
{
    loadFirstPage(1000);
    loader.failing = true;
    loader.ensureIndexLoaded(300, 100);
    std::vector<qint64> delays;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(loader.isRetryPending());
        // The dereference relies on the pending retry asserted just above.
        const qint64 delay = *clock.msToNextTimer();
        delays.push_back(delay);
        // Stops 1 ms short to show that the retry waits its full time; the last millisecond then
        // sets it off.
        clock.advance(delay - 1);
        EXPECT_EQ(loader.requests.size(), size_t(i + 1)) << "retried early";
        clock.advance(1);
        drainEvents();
    }
    EXPECT_EQ(delays, (std::vector<qint64>{1000, 2000, 4000, 8000, 8000}));
    // The first attempt and the five retries have all failed by now, and a sixth retry is waiting.
    EXPECT_EQ(loader.paginationFailureCount(), 6);
    EXPECT_NE(loader.paginationError(), nullptr);
    for (const auto &r : loader.requests)
        EXPECT_EQ(std::pair(r->start, r->count), std::pair(300, 100));

    // A success sets the count back, so the next failure waits 1 s again.
    loader.failing = false;
    clock.advance(*clock.msToNextTimer());
    drainEvents();
    EXPECT_EQ(loader.paginationFailureCount(), 0);
    EXPECT_EQ(loader.itemsByIndex().count(300), 1u);
    loader.failing = true;
    loader.ensureIndexLoaded(700, 100);
    EXPECT_EQ(clock.msToNextTimer(), 1000);
}

// A reset aborts the controller of the running request, puts a new one in its place and raises the
// generation by one. The late answer then ends as a cancel, which leaves no error, no failure
// count and no retry.
TEST_F(PaginatedItemLoaderTest, ResetWhileInFlightCancelsSilently)
{
    loadFirstPage(1000);
    loader.hold = true;
    loader.ensureIndexLoaded(450, 200);
    ASSERT_EQ(loader.requests.size(), 1u);
    AbortController *first = loader.requests[0]->abort;
    const int generation = loader.paginationGeneration();

    loader.resetPaginationState();
    EXPECT_TRUE(first->isAborted());
    EXPECT_NE(loader.paginationAbortController(), first);
    EXPECT_EQ(loader.paginationGeneration(), generation + 1);
    loader.release(0);
    EXPECT_TRUE(loader.itemsByIndex().empty());
    EXPECT_FALSE(loader.isRetryPending());
    EXPECT_EQ(loader.paginationFailureCount(), 0);
    EXPECT_EQ(loader.paginationError(), nullptr);
    EXPECT_TRUE(loader.loadedPages.empty());

    // Leaving the screen cancels the same way.
    loadFirstPage(1000);
    loader.hold = true;
    loader.ensureIndexLoaded(450, 200);
    loader.disposePagination();
    loader.release(0);
    EXPECT_EQ(loader.itemsByIndex().count(450), 0u);
    EXPECT_FALSE(loader.isRetryPending());
}

TEST_F(PaginatedItemLoaderTest, PrefetchStartsAtMostOncePerHundredMilliseconds)
{
    loadFirstPage(1000);
    loader.hold = true;
    // The window is 40 to 59. The search begins right behind its end, so the missing 50 to 59
    // inside the window are not part of this request.
    loader.prefetchAhead(40, 20, 40); // 0-49 loaded: the first gap ahead of the window is 60
    clock.advance(50);
    // Only 50 ms have passed since the last start, so this call fetches nothing.
    loader.prefetchAhead(100, 20, 40);
    EXPECT_EQ(requested(), (std::vector<std::pair<int, int>>{{60, 40}}));
    clock.advance(50); // exactly 100 ms after the last start
    loader.prefetchAhead(100, 20, 40);
    EXPECT_EQ(requested(), (std::vector<std::pair<int, int>>{{60, 40}, {120, 40}}));

    // Nothing missing ahead (132-141 pending): the first gap behind, loaded upward from it.
    clock.advance(100);
    // The window is 122 to 131. Going back from it, 121 and 120 are pending and 119 is the first
    // index that is neither loaded nor pending. The request runs up from there, 119 to 158,
    // although the rest of it is already on its way.
    loader.prefetchAhead(122, 10, 40);
    EXPECT_EQ(requested().size(), 3u);
    EXPECT_EQ(requested().back(), std::pair(119, 40));
}

// At exactly 600 items nothing is dropped. With 601, only 750 to 1250 around the centre 1000 stay,
// which is 250 + 1 + 250 = 501.
TEST_F(PaginatedItemLoaderTest, EvictionKeepsTwoHundredFiftyEitherSideOnceOverSixHundred)
{
    struct Case
    {
        int count;
        size_t kept;
        int lowest;
        int highest;
    };
    for (const Case c : {Case{601, 501, 750, 1250}, Case{600, 600, 700, 1299}}) {
        loadFirstPage(5000, 0);
        // Pages of one item make the stored count exact: 601 gives indices 700 to 1300, 600 gives
        // 700 to 1299.
        for (int i = 700; i < 700 + c.count; i += 1)
            loader.ensureIndexLoaded(i, 1);
        drainEvents();
        ASSERT_EQ(loader.itemsByIndex().size(), size_t(c.count));
        loader.evictDistantItems(1000);
        EXPECT_EQ(loader.itemsByIndex().size(), c.kept) << c.count;
        // The map iterates in load order, not by index; its first entry is the lowest only because
        // the loop above loaded upwards.
        EXPECT_EQ(loader.itemsByIndex().begin()->first, c.lowest) << c.count;
        EXPECT_EQ(loader.itemsByIndex().rbegin()->first, c.highest) << c.count;
        // Eviction forgets items, not how long the server's list is.
        EXPECT_EQ(loader.paginationTotalCount(), 5000);
    }
}

// One request covers everything from the first gap to the last, so 10 to 49 is fetched whole even
// though 20 to 39 are loaded. A further look at the window is then put off to the next frame.
TEST_F(PaginatedItemLoaderTest, RangeLoadFetchesTheWholeSpanOfGapsOnePerFrame)
{
    loadFirstPage(1000, 10);
    for (int page : {20, 30, 50})
        loader.ensureIndexLoaded(page, 10);
    drainEvents();
    loader.requests.clear();
    // Loaded: 0-9, 20-39, 50-59. Window 5..54 (first 10, count 40, margin 5): gaps 10-19 and 40-49.
    runTask(loader.ensureRangeLoaded(10, 40, 5));
    EXPECT_EQ(requested(), (std::vector<std::pair<int, int>>{{10, 40}}));
    ASSERT_EQ(loader.frameCallbacks.size(), 1u);
    loader.runFrame(); // the window is full: nothing more
    drainEvents();
    EXPECT_EQ(loader.requests.size(), 1u);
    EXPECT_TRUE(loader.frameCallbacks.empty());

    // A second window load waits while one runs.
    loader.hold = true;
    auto running = loader.ensureRangeLoaded(100, 10, 0);
    // Returns without a request while the first load is still held, so the newest request stays
    // the one at 100.
    runTask(loader.ensureRangeLoaded(200, 10, 0));
    EXPECT_EQ(requested().back(), std::pair(100, 10));
    // Index 0 is the span request from the first half of the test.
    loader.release(1);
    runTask(std::move(running));
}

// A failure reaches the caller only while the load still counts. Once the screen is gone or a
// reset has come between, the caller gets a result with applied false instead of an exception.
TEST_F(PaginatedItemLoaderTest, FirstPageFailureThrowsWhileCurrentAndIsEmptyOnceStale)
{
    loader.resetPaginationState();
    loader.failing = true;
    EXPECT_THROW(runTask(loader.loadInitialPageWithStatus(50)), MediaServerHttpException);

    loader.hold = true;
    auto task = loader.loadInitialPageWithStatus(50);
    loader.mounted = false; // the screen was left
    // The request that threw above holds index 0, so this is the second one.
    loader.release(1, true);
    const auto result = runTask(std::move(task));
    EXPECT_FALSE(result.applied);
    EXPECT_TRUE(result.page.items.isEmpty());
    EXPECT_EQ(result.page.totalCount, 0);

    // A page overtaken by a reset is not stored.
    loader.mounted = true;
    loader.failing = false;
    auto late = loader.loadInitialPageWithStatus(50);
    loader.resetPaginationState();
    loader.release(2);
    const auto stale = runTask(std::move(late));
    EXPECT_FALSE(stale.applied);
    EXPECT_TRUE(loader.itemsByIndex().empty());
}

TEST_F(PaginatedItemLoaderTest, RemovingAnItemShiftsLaterOnesDownInTheMapsOrder)
{
    struct Case
    {
        const char *name;
        int total;
        // Loaded one at a time, so this also becomes the order of the map.
        std::vector<int> loadOrder;
        int removed;
        QString expected; // index=item, in the map's order
        int expectedTotal;
    };
    // Removing 1 drops item1 and moves 2 to 1 and 5 to 4, each keeping its place in the order.
    // Removing the unloaded index 3 still moves 5 to 4 and lowers the total. An empty list stays
    // at 0 and does not go to -1.
    const Case cases[] = {
            {"loaded item", 10, {0, 1, 2, 5}, 1, QStringLiteral("0=item0 1=item2 4=item5"), 9},
            {"order kept", 10, {5, 0, 1, 2}, 1, QStringLiteral("4=item5 0=item0 1=item2"), 9},
            {"hole removed", 10, {0, 1, 2, 5}, 3, QStringLiteral("0=item0 1=item1 2=item2 4=item5"), 9},
            {"last item", 10, {0, 9}, 9, QStringLiteral("0=item0"), 9},
            {"empty list", 0, {}, 0, QString(), 0},
    };
    for (const Case &c : cases) {
        loadFirstPage(c.total, 0);
        for (int i : c.loadOrder)
            loader.ensureIndexLoaded(i, 1);
        drainEvents();
        loader.removeLoadedItemAndShift(c.removed);
        QStringList entries;
        for (const auto &[i, item] : loader.itemsByIndex())
            entries << QStringLiteral("%1=%2").arg(i).arg(item);
        EXPECT_EQ(entries.join(u' '), c.expected) << c.name;
        EXPECT_EQ(loader.paginationTotalCount(), c.expectedTotal) << c.name;
    }
}

// A removal moves later items down by one, so a page asked for before it would be stored one place
// off. Like a disposal, it therefore aborts what is in flight.
TEST_F(PaginatedItemLoaderTest, PagesInFlightAtARemovalOrDisposalStoreNothing)
{
    for (const bool dispose : {false, true}) {
        loadFirstPage(10, 3);
        loader.hold = true;
        loader.ensureIndexLoaded(5, 1);
        ASSERT_EQ(loader.requests.size(), 1u);
        AbortController *inFlight = loader.requests[0]->abort;
        if (dispose) {
            loader.disposePagination();
            EXPECT_EQ(loader.paginationAbortController(), nullptr);
        } else {
            loader.removeLoadedItemAndShift(1);
            EXPECT_NE(loader.paginationAbortController(), inFlight);
        }
        EXPECT_TRUE(inFlight->isAborted());
        EXPECT_FALSE(loader.isPaginationLoading());
        // Without the pointer the fake skips its own cancel check and delivers the page, so it is
        // the loader that has to turn it away.
        loader.requests[0]->abort = nullptr; // the page arrives anyway
        loader.release(0);
        drainEvents();
        // The first page stored indices 0 to 2; disposal keeps all three, while the removal took
        // one of them.
        EXPECT_EQ(loader.itemsByIndex().size(), dispose ? 3u : 2u) << dispose;
        EXPECT_FALSE(loader.itemsByIndex().contains(5)) << dispose;
        // Item 5 would belong at index 4 after the removal, so neither place may be filled.
        EXPECT_FALSE(loader.itemsByIndex().contains(4)) << dispose;
        EXPECT_TRUE(loader.loadedPages.empty()) << dispose;
        EXPECT_EQ(loader.paginationError(), nullptr) << dispose;
    }
}

} // namespace
