/*
 * Checks that overlapping first-page loads of a list screen end with the latest one on display.
 * Each fetch waits on its own promise, so the test decides in which order the answers arrive, and
 * each state handed to the screen is kept for comparison. A failure is turned into text by the
 * callback passed with the load.
 */
#include "app/media/loading/standard_paginated_view.h"

#include "app/utils/async/shared_future.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <deque>

namespace zorvan {
namespace {

// A list screen over a server list of 50 names; each first page waits until
// the test releases it.
class ListScreen : public StandardPaginatedView<QString>
{
public:
    // One promise per fetch in the order asked. None is removed, so the last one belongs to the
    // newest load.
    std::deque<std::shared_ptr<Promise<void>>> held;
    std::vector<StandardPaginatedViewState<QString>> states;
    bool failing = false;
    bool mounted = true;

protected:
    QCoro::Task<LibraryPage<QString>> fetchPage(int start, int count, AbortController *) override
    {
        auto gate = std::make_shared<Promise<void>>();
        held.push_back(gate);
        // Copied before suspending, so a later change of failing applies only to loads started
        // after it.
        const bool fail = failing;
        co_await gate->future();
        if (fail)
            throw StateError(QStringLiteral("refused"));
        LibraryPage<QString> page{.totalCount = 50, .offset = start};
        for (int i = start; i < std::min(start + count, 50); ++i)
            page.items << QStringLiteral("n%1").arg(i);
        co_return page;
    }
    bool isPaginationHostMounted() const override { return mounted; }
    void applyStandardViewState(StandardPaginatedViewState<QString> state) override
    {
        states.push_back(std::move(state));
    }
};

TEST(StandardPaginatedView, OnlyTheLatestLoadFillsTheListAndAFailureBecomesTheMessage)
{
    ListScreen screen;
    std::vector<std::pair<int, int>> loaded;
    auto onLoaded = [&](int n, int total) { loaded.emplace_back(n, total); };
    auto message = [](std::exception_ptr) { return QStringLiteral("Could not load collections"); };

    auto first = screen.loadStandardPaginatedItems(message, onLoaded, 36);
    auto second = screen.loadStandardPaginatedItems(message, onLoaded, 36);
    ASSERT_EQ(screen.held.size(), 2u);
    // The older load is answered while the newer one still waits.
    screen.held[0]->setValue();
    test::runTask(std::move(first));
    EXPECT_TRUE(loaded.empty()) << "the overtaken load leaves the screen alone";
    // Each start applied one loading state; the overtaken answer added none.
    ASSERT_EQ(screen.states.size(), 2u);
    EXPECT_TRUE(screen.states.back().isLoading);
    screen.held[1]->setValue();
    test::runTask(std::move(second));
    // The callback gets the number of items loaded and then the server's total: 36 of 50.
    EXPECT_EQ(loaded, (std::vector<std::pair<int, int>>{{36, 50}}));
    EXPECT_EQ(screen.states.back().items.size(), 36);
    EXPECT_EQ(screen.states.back().items.front(), QStringLiteral("n0"));
    EXPECT_FALSE(screen.states.back().isLoading);

    screen.failing = true;
    auto failed = screen.loadStandardPaginatedItems(message, onLoaded);
    screen.held.back()->setValue();
    test::runTask(std::move(failed));
    EXPECT_EQ(screen.states.back().errorMessage, QStringLiteral("Could not load collections"));
    EXPECT_FALSE(screen.states.back().isLoading);
    // The failed state carries no items, although 36 were on display before it.
    EXPECT_TRUE(screen.states.back().items.isEmpty());

    // A screen gone before the answer is left alone.
    screen.failing = false;
    auto late = screen.loadStandardPaginatedItems(message, onLoaded);
    // Counted after the start, whose loading state is already in the list; the late answer must
    // add nothing.
    const std::size_t statesBefore = screen.states.size();
    screen.mounted = false;
    screen.held.back()->setValue();
    test::runTask(std::move(late));
    EXPECT_EQ(screen.states.size(), statesBefore);
    EXPECT_EQ(loaded.size(), 1u);
}

} // namespace
} // namespace zorvan
