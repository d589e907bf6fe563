/*
 * Drives DebouncedMediaSearch with a hand-moved clock and queries that stay open until a test
 * answers them, so each test fixes the order of edits, deadlines and answers. An edit starts the
 * wait, the clock or a submit starts a query, and the answer resumes the waiting coroutine. Tests
 * check both the public state and the log of hook calls, since an answer that comes too late must
 * change neither.
 */
#include "app/screens/debounced_media_search.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/focus/focus_node.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "tests/support/event_loop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>

using namespace zorvan;
using zorvan::test::drainEvents;

namespace {

MediaItem foundMovie(const QString &id)
{
    return MediaItem(PlexMediaItem{.id = id, .kind = MediaKind::movie});
}

// A search screen whose queries wait for the test to answer them.
class HeldSearchScreen : public DebouncedMediaSearch
{
public:
    HeldSearchScreen() : DebouncedMediaSearch(QStringLiteral("Search")) {}

    struct Query
    {
        QString text;
        Promise<void> answered;
        std::optional<MediaServerHttpErrorType> error;
    };
    // Kept in start order and not removed after an answer, so index 1 stays the second query
    // started, even once it is overtaken.
    std::vector<std::shared_ptr<Query>> queries;
    QStringList events;

    // The error is stored before the promise is fulfilled because the coroutine reads it as soon
    // as it resumes. Tests check state right after this call without draining events, so they rely
    // on the resumption happening inside setValue.
    void answer(size_t i, std::optional<MediaServerHttpErrorType> error = std::nullopt)
    {
        auto q = queries.at(i);
        q->error = error;
        q->answered.setValue();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &q : queries)
            out << q->text;
        return out;
    }

protected:
    QCoro::Task<QList<MediaItem>> performSearchQuery(QString query) override
    {
        auto q = std::make_shared<Query>(Query{.text = query});
        queries.push_back(q);
        co_await q->answered.future();
        if (q->error)
            throw MediaServerHttpException(*q->error, QStringLiteral("refused"));
        // The ids carry the query, so firstResultId tells whose results are shown: "dune" gives
        // "dune-1" and "dune-2".
        co_return QList<MediaItem>{foundMovie(query + QStringLiteral("-1")), foundMovie(query + QStringLiteral("-2"))};
    }
    void onSearchCompleted(const QString &query, const QList<MediaItem> &) override { events << "completed " + query; }
    void onSearchError(std::exception_ptr) override { events << QStringLiteral("error"); }
    void onSearchInvalidated() override { events << QStringLiteral("invalidated"); }
    void onSearchCleared() override { events << QStringLiteral("cleared"); }
};

class DebouncedMediaSearchTest : public testing::Test
{
protected:
    // Declaration order matters: the scoped clock refers to clock, and search is built last and
    // destroyed first, while both still exist.
    ManualClock clock;
    ScopedClock scoped{clock};
    HeldSearchScreen search;

    // An empty list gives a null string, so a missing result fails the comparison instead of
    // calling first() on an empty list.
    QString firstResultId() const
    {
        return search.searchResults().isEmpty() ? QString() : search.searchResults().first().id();
    }
};

TEST_F(DebouncedMediaSearchTest, TypingSearchesFiveHundredMillisecondsAfterTheLastEdit)
{
    search.setSearchText(QStringLiteral("du"));
    clock.advance(300);
    // Restarts the wait at 300 ms. The first edit's deadline of 500 ms passes inside the next
    // step, and the query starts only at 300 + 500 = 800 ms.
    search.setSearchText(QStringLiteral("dune "));
    clock.advance(499);
    EXPECT_TRUE(search.queries.empty());
    clock.advance(1);
    EXPECT_EQ(search.texts(), QStringList{QStringLiteral("dune")}); // trimmed
    EXPECT_TRUE(search.isSearching());
    search.answer(0);
    EXPECT_FALSE(search.isSearching());
    EXPECT_EQ(search.lastSearchQuery(), QStringLiteral("dune"));
    EXPECT_EQ(firstResultId(), QStringLiteral("dune-1"));
    EXPECT_EQ(search.events, QStringList{QStringLiteral("completed dune")});
}

TEST_F(DebouncedMediaSearchTest, EnterSearchesAtOnceThenMovesIntoTheResults)
{
    QSignalSpy focus(&search, &DebouncedMediaSearch::firstResultFocusRequested);
    search.setSearchText(QStringLiteral("alien"));
    clock.advance(200);
    search.handleSearchSubmit();
    EXPECT_EQ(search.texts(), QStringList{QStringLiteral("alien")});
    EXPECT_FALSE(search.isDebouncePending());

    search.handleSearchSubmit(); // the same search runs and no edit is pending: nothing
    // Runs past the edit's own deadline of 500 ms: the submit at 200 ms ended that wait, so no
    // second query may start.
    clock.advance(1000);
    EXPECT_EQ(search.queries.size(), 1u);

    search.answer(0);
    search.handleSearchSubmit(); // the results answer this text: into them
    EXPECT_EQ(focus.count(), 1);
    drainEvents();
    EXPECT_EQ(search.queries.size(), 1u);
}

TEST_F(DebouncedMediaSearchTest, FailureShowsTheErrorAndTheSameTextSearchesOnlyOnEnter)
{
    search.setSearchText(QStringLiteral("heat"));
    clock.advance(500);
    search.answer(0, MediaServerHttpErrorType::connectionError);
    EXPECT_TRUE(search.hasSearchError());
    EXPECT_TRUE(search.searchResults().isEmpty());
    EXPECT_EQ(search.lastSearchQuery(), QStringLiteral("heat"));
    EXPECT_EQ(search.events, QStringList{QStringLiteral("error")});

    // Both edits happen at the same clock time, so "heatw" never completes its wait. The final
    // text equals the failed query, and typing it again does not retry.
    search.setSearchText(QStringLiteral("heatw"));
    search.setSearchText(QStringLiteral("heat"));
    clock.advance(1000);
    EXPECT_EQ(search.queries.size(), 1u);
    search.handleSearchSubmit();
    ASSERT_EQ(search.queries.size(), 2u);
    search.answer(1);
    EXPECT_FALSE(search.hasSearchError());
    EXPECT_EQ(firstResultId(), QStringLiteral("heat-1"));
}

TEST_F(DebouncedMediaSearchTest, OvertakenAndClearedSearchesLeaveNoTrace)
{
    search.setSearchText(QStringLiteral("red"));
    clock.advance(500);
    search.setSearchText(QStringLiteral("blue"));
    // The edit itself voids the running search, 500 ms before the query for "blue" exists.
    EXPECT_EQ(search.events, QStringList{QStringLiteral("invalidated")});
    clock.advance(500);
    search.answer(0); // "red" arrives after "blue" started
    EXPECT_TRUE(search.searchResults().isEmpty());
    EXPECT_TRUE(search.isSearching());
    search.answer(1);
    EXPECT_EQ(firstResultId(), QStringLiteral("blue-1"));

    // Clearing the field while a search runs.
    search.setSearchText(QStringLiteral("green"));
    clock.advance(500);
    search.events.clear();
    // Text made only of spaces counts as empty, so it clears at once with no clock step. The
    // running search is invalidated before the cleared hook runs.
    search.setSearchText(QStringLiteral("  "));
    EXPECT_EQ(search.events, (QStringList{QStringLiteral("invalidated"), QStringLiteral("cleared")}));
    EXPECT_FALSE(search.hasSearched());
    EXPECT_FALSE(search.hasSearchText());
    EXPECT_TRUE(search.lastSearchQuery().isEmpty());
    search.answer(2);
    EXPECT_TRUE(search.searchResults().isEmpty());
    EXPECT_FALSE(search.isSearching());
}

TEST_F(DebouncedMediaSearchTest, ACancelledSearchKeepsWhatIsShown)
{
    search.setSearchText(QStringLiteral("up"));
    clock.advance(500);
    search.answer(0);
    search.setSearchText(QStringLiteral("upside"));
    clock.advance(500);
    // Unlike a connection error, a cancellation sets no error, fires no hook and leaves the last
    // query at "up", so the typed text and the shown results may differ.
    search.answer(1, MediaServerHttpErrorType::cancelled);
    EXPECT_FALSE(search.isSearching());
    EXPECT_FALSE(search.hasSearchError());
    EXPECT_EQ(search.lastSearchQuery(), QStringLiteral("up"));
    EXPECT_EQ(firstResultId(), QStringLiteral("up-1"));
    EXPECT_EQ(search.events, QStringList{QStringLiteral("completed up")});
}

TEST_F(DebouncedMediaSearchTest, TypingBackToTheShownQueryKeepsItsResultsAndClearingEmptiesThemAtOnce)
{
    // Edits fall at 0, 120 and 240 ms and the loop ends at 360 ms. Another 379 ms makes 499 since
    // the last edit, and one more starts the single query.
    for (const char *text : {"a", "ab", "abc"}) {
        search.setSearchText(QString::fromLatin1(text));
        clock.advance(120);
    }
    clock.advance(379);
    EXPECT_TRUE(search.queries.empty());
    clock.advance(1);
    ASSERT_EQ(search.texts(), QStringList{QStringLiteral("abc")});
    search.answer(0);

    search.setSearchText(QStringLiteral("abcd"));
    clock.advance(500);
    ASSERT_TRUE(search.isSearching());
    search.events.clear();
    // "abc" is the query whose results are shown, so this edit voids the "abcd" search and starts
    // neither a wait nor a query.
    search.setSearchText(QStringLiteral("abc"));
    EXPECT_FALSE(search.isSearching());
    EXPECT_FALSE(search.isDebouncePending());
    EXPECT_EQ(search.events, QStringList{QStringLiteral("invalidated")});
    search.answer(1); // the "abcd" answer comes late
    EXPECT_EQ(firstResultId(), QStringLiteral("abc-1"));
    EXPECT_EQ(search.lastSearchQuery(), QStringLiteral("abc"));
    clock.advance(1000);
    EXPECT_EQ(search.queries.size(), 2u);

    search.setSearchText(QStringLiteral("abc  ")); // the same query: nothing starts
    clock.advance(1000);
    EXPECT_EQ(search.queries.size(), 2u);

    search.setSearchText(QString());
    EXPECT_TRUE(search.searchResults().isEmpty());
    EXPECT_FALSE(search.hasSearched());
}

TEST_F(DebouncedMediaSearchTest, DisposeVoidsTheRunningSearchAndReleasesTheFocusNodes)
{
    EXPECT_EQ(search.searchFocusNode()->debugLabel(), QStringLiteral("SearchInput"));
    EXPECT_EQ(search.firstResultFocusNode()->debugLabel(), QStringLiteral("SearchFirstResult"));
    search.setSearchText(QStringLiteral("ran"));
    clock.advance(500);
    // Voids "ran" and leaves "rank" waiting, so dispose meets an unanswered query and a pending
    // wait together; neither may have an effect afterwards.
    search.setSearchText(QStringLiteral("rank"));
    search.events.clear();
    search.dispose();
    EXPECT_EQ(search.events, QStringList{QStringLiteral("invalidated")});
    EXPECT_EQ(search.searchFocusNode(), nullptr);
    clock.advance(1000);
    search.answer(0);
    EXPECT_EQ(search.queries.size(), 1u);
    EXPECT_TRUE(search.searchResults().isEmpty());
    search.dispose();
    EXPECT_EQ(search.events.size(), 1) << "once";
}

} // namespace
