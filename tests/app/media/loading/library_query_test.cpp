/*
 * Checks the paging loop that collects a whole library, along with the query, sort and filter
 * values used around it. drainPages calls a fetcher with an offset and a limit, gathers the items
 * and stops on the total, an empty or short page, an abort, a page limit or a server that ignores
 * its arguments. The tests count the fetches as well as the items, because a needless request
 * would not show in the result. The remaining tests pin equality, text forms and JSON.
 */
#include "app/media/loading/library_query.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zorvan;

namespace {

// A paged source of consecutive integers whose pages have the given sizes.
struct FakeSource
{
    // Looked up by the number of the fetch, not by offset. Once the list is used up, pages are as
    // large as the limit asks, so an empty list means full pages without end.
    QList<int> pageSizes;
    int total = 0;
    // Raised before duringFetch runs, so the callback sees 2 during the second fetch.
    int fetches = 0;
    std::function<void()> duringFetch;

    // The returned function keeps a pointer to this object, so the source must outlive the drain
    // that uses it.
    PageFetcher<int> fetcher()
    {
        return [this](int offset, int limit) -> QCoro::Task<LibraryPage<int>> {
            const int size = fetches < pageSizes.size() ? pageSizes[fetches] : limit;
            ++fetches;
            if (duringFetch)
                duringFetch();
            LibraryPage<int> page{{}, total, offset};
            // Each item equals its own position, so a wrong offset would show up in the values and
            // not just in the count.
            for (int i = 0; i < size; ++i)
                page.items << offset + i;
            co_return page;
        };
    }
};

} // namespace

TEST(DrainPages, ReadsUntilTheTotal)
{
    // 50 + 50 + 20 reaches the total of 120, so there is no fourth fetch to find the end.
    FakeSource source{{50, 50, 20}, 120};
    const QList<int> items = test::runTask(drainPages(source.fetcher(), 50));
    EXPECT_EQ(items.size(), 120);
    EXPECT_EQ(items.last(), 119);
    EXPECT_EQ(source.fetches, 3);
}

TEST(DrainPages, StopsOnZeroTotalEmptyOrShortPages)
{
    // A total of 0 ends the walk after one fetch, yet the 50 items that came with it are kept.
    FakeSource zeroTotal{{50, 50}, 0};
    EXPECT_EQ(test::runTask(drainPages(zeroTotal.fetcher(), 50)).size(), 50);
    EXPECT_EQ(zeroTotal.fetches, 1);

    // The total claims 500, but an empty page ends the walk; otherwise the offset would stay at 50
    // and the same request would repeat.
    FakeSource empty{{50, 0}, 500};
    EXPECT_EQ(test::runTask(drainPages(empty.fetcher(), 50)).size(), 50);
    EXPECT_EQ(empty.fetches, 2);

    FakeSource shortPage{{10, 50}, 500};
    EXPECT_EQ(test::runTask(drainPages(shortPage.fetcher(), 50, {.stopOnShortPage = true})).size(), 10);
    EXPECT_EQ(shortPage.fetches, 1);
}

TEST(DrainPages, AbortFailsAsCancelledAndDropsThePage)
{
    AbortController abort;
    FakeSource source{{50, 50, 50}, 150};
    // Aborts while the second page is on its way. That page still arrives, but the drain throws
    // instead of returning it, and the third fetch never starts.
    source.duringFetch = [&] {
        if (source.fetches == 2)
            abort.abort();
    };
    try {
        test::runTask(drainPages(source.fetcher(), 50, {.abort = &abort}));
        // Reached only when nothing was thrown; without it, a drain that ignored the abort would
        // skip the catch block and its checks.
        ADD_FAILURE() << "no error";
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::cancelled);
        EXPECT_EQ(e.message(), QStringLiteral("Operation cancelled"));
    }
    EXPECT_EQ(source.fetches, 2);

    // The controller is still aborted from above, so the check must come before the first fetch:
    // no request is made at all.
    FakeSource untouched{{50}, 50};
    EXPECT_THROW(test::runTask(drainPages(untouched.fetcher(), 50, {.abort = &abort})), MediaServerHttpException);
    EXPECT_EQ(untouched.fetches, 0);
}

TEST(DrainPages, AServerThatNeverEndsIsCutOff)
{
    // Always a full page and a total it never reaches.
    FakeSource endless{{}, std::numeric_limits<int>::max()};
    // The log memory is shared, so a warning left by earlier code could satisfy the search below.
    MemoryLogOutput::clearLogs();
    // A page size of 1 keeps the run small: 10000 pages give just 10000 items.
    const QList<int> items = test::runTask(drainPages(endless.fetcher(), 1));
    EXPECT_EQ(endless.fetches, DrainOptions{}.maxPages);
    EXPECT_EQ(items.size(), DrainOptions{}.maxPages);
    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    // The page count is written out in this text but read from DrainOptions above, so a new
    // default limit needs a change here too.
    EXPECT_TRUE(std::any_of(logs.cbegin(), logs.cend(), [](const LogEntry &e) {
        return e.level == LogLevel::warning
                && e.message.startsWith(QStringLiteral("drainPages: stopped after 10000 pages"));
    }));
}

TEST(DrainPages, AServerIgnoringOffsetOrPageSizeStopsTheWalk)
{
    struct Case
    {
        const char *name;
        int answered; // entries per answer, always from the start
        int total;
        int fetches;
        qsizetype items;
    };
    // Offset ignored: the second page repeats the first and is left out.
    // Page size ignored: the oversized first page is kept and ends the walk.
    for (const Case &c : {Case{"offset", 50, 1'000, 2, 50}, Case{"pageSize", 300, 1'000'000, 1, 300}}) {
        SCOPED_TRACE(c.name);
        int fetches = 0;
        // Both arguments are ignored on purpose. In the offset case, trusting the total of 1000
        // would collect the same 50 items 20 times.
        PageFetcher<int> fetch = [&](int, int) -> QCoro::Task<LibraryPage<int>> {
            ++fetches;
            LibraryPage<int> page{{}, c.total, 0};
            for (int i = 0; i < c.answered; ++i)
                page.items << i;
            co_return page;
        };
        EXPECT_EQ(test::runTask(drainPages(fetch, 50)).size(), c.items);
        EXPECT_EQ(fetches, c.fetches);
    }
}

TEST(DrainPages, FetchErrorsPropagate)
{
    // The co_return after the throw is never reached, but it makes the lambda a coroutine, so the
    // error travels through the task instead of leaving the call itself.
    PageFetcher<int> failing = [](int, int) -> QCoro::Task<LibraryPage<int>> {
        throw MediaServerHttpException(MediaServerHttpErrorType::connectionError, QStringLiteral("down"));
        co_return LibraryPage<int>{};
    };
    EXPECT_THROW(test::runTask(drainPages(failing, 10)), MediaServerHttpException);
}

TEST(LibraryQuery, EqualityHashAndTextForm)
{
    LibraryQuery a{.kind = MediaKind::movie, .limit = 50, .genres = QStringList{"Drama", "Crime"}};
    LibraryQuery b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The same genres in another order make a different query, so the list is compared as a
    // sequence.
    b.genres = QStringList{"Crime", "Drama"};
    EXPECT_NE(a, b);

    // Filters that differ only in their operator compare equal; field and values are the same
    // here.
    EXPECT_EQ((LibraryFilter{"genre", "=", {"1"}}), (LibraryFilter{"genre", "!=", {"1"}}));
    a.sort = LibrarySort{QStringLiteral("titleSort"), LibrarySortDirection::descending};
    a.filters = {LibraryFilter{QStringLiteral("genre"), QStringLiteral("="), {QStringLiteral("5")}}};
    // Unset optionals are printed as null, while an empty list of kinds is printed as [].
    EXPECT_EQ(a.toString(),
              QStringLiteral("LibraryQuery(kind: MediaKind.movie, includeKinds: [], offset: 0, limit: 50, "
                             "sort: LibrarySort(field: titleSort, direction: LibrarySortDirection.descending), "
                             "filters: [LibraryFilter(field: genre, op: =, values: [5])], search: null, "
                             "includeWatched: true, favoritesOnly: false, nameStartsWith: null, "
                             "genres: [Drama, Crime], officialRatings: null, years: null, tags: null)"));
    EXPECT_EQ((LibraryPage<QString>{{QStringLiteral("a")}, 3, 0}).toString(),
              QStringLiteral("LibraryPage<String>(items: [a], totalCount: 3, offset: 0)"));
}

TEST(MediaSort, SortKeysAndJson)
{
    // With no descKey, the descending key is the plain key plus ":desc". An unset default
    // direction counts as ascending, and the upper-case "DESC" further down is recognised.
    MediaSort s{QStringLiteral("titleSort"), std::nullopt, QStringLiteral("Title"), std::nullopt};
    EXPECT_EQ(s.getSortKey(true), QStringLiteral("titleSort:desc"));
    EXPECT_EQ(s.getSortKey(false), QStringLiteral("titleSort"));
    EXPECT_FALSE(s.isDefaultDescending());
    s.descKey = QStringLiteral("titleSort:desc");
    s.defaultDirection = QStringLiteral("DESC");
    EXPECT_EQ(s.getSortKey(true), QStringLiteral("titleSort:desc"));
    EXPECT_TRUE(s.isDefaultDescending());

    // An explicit null is read as unset, and unset fields are written back as null instead of
    // being left out.
    const MediaSort read = MediaSort::fromJson(Json{{"key", "addedAt"}, {"title", "Added"}, {"descKey", nullptr}});
    EXPECT_EQ(read.toJson().dump(), R"({"key":"addedAt","descKey":null,"title":"Added","defaultDirection":null})");
    // The title is required, and a descKey that is present must be text or null.
    EXPECT_THROW(MediaSort::fromJson(Json{{"key", "a"}}), FormatException);
    EXPECT_THROW(MediaSort::fromJson(Json{{"key", "a"}, {"title", "t"}, {"descKey", 3}}), FormatException);

    // Every field of a filter has a default, so an empty object is valid; a title of the wrong
    // type still throws.
    const MediaFilter empty = MediaFilter::fromJson(Json::object());
    EXPECT_EQ(empty.toJson().dump(), R"({"filter":"","filterType":"string","key":"","title":"","type":"filter"})");
    EXPECT_THROW(MediaFilter::fromJson(Json{{"title", 1}}), FormatException);
    EXPECT_EQ(MediaFilterValue::fromJson(Json{{"key", "k"}}).toJson().dump(), R"({"key":"k","title":""})");
}
