/*
 * Checks catalogue searching at two levels: first the screen's state object alone, with a clock
 * moved by hand and frame callbacks run on demand, then the real page pushed through its route and
 * worked by keys. Both use a source that holds every search open until the test answers or fails
 * it by index, so the test decides which answer arrives first. A step usually sets the text, moves
 * the clock by the 500 ms wait, settles the query by its index, then reads the view, message and
 * results. Indexes count the queries sent so far in that test, so a query must have gone out
 * before it can be answered.
 */
#include "app/catalog/screens/catalog_search_screen.h"

#include "app/catalog/services/catalog_source.h"
#include "app/composition/context/app_context.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/focus/focus_node.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/widgets/cards/media_card.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_search_screen_tests {

using namespace Qt::StringLiterals;

// The id and the kind make up the identity the tests compare: entry("The Matrix", 603) is shown
// under the id catalog:trakt:movie/tmdb:603. Two entries with the same number therefore count as
// the same item, whatever their titles.
CatalogItem entry(const char *title, int tmdb)
{
    return CatalogItem{.source = CatalogSourceId::trakt,
                       .kind = MediaKind::movie,
                       .title = QString::fromUtf8(title),
                       .ids = CatalogItemIds{.tmdb = tmdb}};
}

// A catalogue source whose searches wait until the test answers them, with
// entries or a failure.
class SearchSource final : public CatalogSource
{
public:
    // Held by shared pointer from both the list and the waiting search, so the promise stays where
    // it is when the list grows.
    struct Query
    {
        QString text;
        Promise<QList<CatalogItem>> answer;
    };

    CatalogSourceId id() const override { return CatalogSourceId::trakt; }
    QString displayName() const override { return u"Trakt"_s; }
    QList<CatalogRowId> supportedRows() const override { return {}; }
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId, int, int) override { co_return CatalogPage(); }
    // A QCoro task runs at once up to its first wait, so the query is already listed when the call
    // returns. It then stays suspended until answer() or fail() settles its promise.
    QCoro::Task<QList<CatalogItem>> search(QString query) override
    {
        auto asked = std::make_shared<Query>(Query{.text = query});
        queries.push_back(asked);
        const SharedFuture<QList<CatalogItem>> answer = asked->answer.future();
        co_return co_await answer;
    }
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override
    {
        CatalogDetail detail;
        detail.item = std::move(item);
        co_return detail;
    }
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind, ExternalIds) override
    {
        co_return std::nullopt;
    }
    void dispose() override { m_changes.dispose(); }
    WatchlistChangeNotifier &watchlistChanges() override { return m_changes; }
    bool supportsWatchlist() const override { return false; }
    QCoro::Task<void> ensureWatchlistLoaded() override { co_return; }
    std::optional<bool> isOnWatchlist(MediaKind, const CatalogItemIds &) const override { return std::nullopt; }
    QCoro::Task<void> addToWatchlist(MediaKind, CatalogItemIds) override { co_return; }
    QCoro::Task<void> removeFromWatchlist(MediaKind, CatalogItemIds) override { co_return; }

    QStringList texts() const
    {
        QStringList out;
        for (const auto &query : queries)
            out << query->text;
        return out;
    }
    // Queues are run before returning, so the screen has taken in the entries by the next
    // assertion. An index that was never asked makes at() throw, which fails the test instead of
    // answering the wrong query.
    void answer(size_t i, QList<CatalogItem> entries)
    {
        queries.at(i)->answer.setValue(std::move(entries));
        drainEvents();
    }
    // The stored exception is thrown again at the wait inside search(), so the screen meets it as
    // a failure of the search itself.
    void fail(size_t i, std::exception_ptr error)
    {
        queries.at(i)->answer.setException(std::move(error));
        drainEvents();
    }

    std::vector<std::shared_ptr<Query>> queries;

private:
    WatchlistChangeNotifier m_changes;
};

// Replaces the running application for the state object: no window draws here, so work put off to
// the next frame waits in a list until the test calls runFrame().
class RecordingSearchEnvironment final : public CatalogSearchScreenEnvironment
{
public:
    const i18n::Translations &texts() const override { return cardEnvironment.texts(); }
    MediaCardEnvironment &cards() override { return cardEnvironment; }
    bool isTvMode() const override { return tv; }
    void afterNextFrame(std::function<void()> action) override { frameActions.push_back(std::move(action)); }

    void runFrame()
    {
        // The list is emptied before the actions run, so an action that asks for another frame
        // lands in the next batch and does not disturb this loop.
        auto actions = std::move(frameActions);
        frameActions.clear();
        for (auto &action : actions)
            action();
    }

    // Read afresh at each isTvMode() call, so a test can switch to TV halfway through.
    bool tv = false;
    BrowseCardEnvironment cardEnvironment;
    std::vector<std::function<void()>> frameActions;
};

using View = CatalogSearchScreenState::View;

// The state is mounted before each test body and unmounted after it. Member order matters: the
// clock, the environment and the source are built before the state that is constructed from or
// runs on them, and destroyed after it.
class CatalogSearchScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { state.mount(); }
    void TearDown() override { state.unmount(); }

    void type(const char *text) { state.setSearchText(QString::fromUtf8(text)); }
    // Moving the clock alone is not enough: draining the events lets a search that has fallen due
    // reach the source before the test looks.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        drainEvents();
    }
    QStringList shownIds()
    {
        QStringList ids;
        for (const MediaItem &item : state.results()->items())
            ids << item.id();
        return ids;
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    RecordingSearchEnvironment env;
    std::shared_ptr<SearchSource> source = std::make_shared<SearchSource>();
    CatalogSearchScreenState state{env, source};
};

// Mounting has already queued the focus request in the environment, but the signal is not sent
// until the frame runs. That is why a spy attached after mounting still sees it, with a count of 0
// before runFrame() and 1 after.
TEST_F(CatalogSearchScreenTest, OpensOnThePromptNamingTheSourceAndFocusesTheFieldAfterTheFirstFrame)
{
    QSignalSpy focus(&state, &CatalogSearchScreenState::fieldFocusRequested);
    EXPECT_EQ(state.title(), u"Search Trakt"_s);
    EXPECT_EQ(state.view(), View::prompt);
    EXPECT_EQ(state.message(), u"Search for movies and shows on Trakt."_s);
    EXPECT_EQ(state.messageIcon(), 0xEF7A);
    EXPECT_EQ(focus.count(), 0);
    env.runFrame();
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(state.searchFocusNode()->debugLabel(), u"CatalogSearchInput"_s);
    EXPECT_EQ(state.firstResultFocusNode()->debugLabel(), u"CatalogSearchFirstResult"_s);
}

// Worked times: "ma" at 0 ms, "matrix " at 300 ms. At 799 ms nothing has been asked, though 500 ms
// have long passed since the first edit; at 800 ms one query goes out, without the trailing space.
TEST_F(CatalogSearchScreenTest, SearchesTheTrimmedTextOnce500MillisecondsAfterTheLastEdit)
{
    type("ma");
    advance(300);
    type("matrix ");
    advance(499); // the second edit started the wait again
    EXPECT_TRUE(source->queries.empty());
    EXPECT_EQ(state.view(), View::prompt);
    advance(1);
    EXPECT_EQ(source->texts(), QStringList{u"matrix"_s});
    EXPECT_EQ(state.view(), View::searching);
    EXPECT_EQ(state.message(), QString());
    // More waiting must not send the same text again.
    advance(2000);
    EXPECT_EQ(source->queries.size(), 1u);

    // Attached before the answer arrives, so the filling of the model is checked too; in fatal
    // mode a broken row signal or index ends the run.
    QAbstractItemModelTester tester(state.results(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    source->answer(0, {entry("The Matrix", 603), entry("The Matrix Reloaded", 604)});
    EXPECT_EQ(state.view(), View::results);
    EXPECT_EQ(state.messageIcon(), 0);
    // The entries as catalogue items, in the source's order.
    EXPECT_EQ(shownIds(), (QStringList{u"catalog:trakt:movie/tmdb:603"_s, u"catalog:trakt:movie/tmdb:604"_s}));
    const QModelIndex first = state.results()->index(0);
    const MediaItem &shown = state.results()->items().at(0);
    EXPECT_EQ(first.data(CatalogSearchResultsModel::GlobalKeyRole).toString(), shown.globalKey());
    EXPECT_EQ(first.data(CatalogSearchResultsModel::CardRole).value<MediaCardState *>(), state.results()->cardAt(0));
    // The shown item still carries its catalogue entry, which can be read back from it.
    ASSERT_TRUE(shown.isCatalogItem());
    EXPECT_EQ(CatalogItem::fromMediaItem(shown)->title, u"The Matrix"_s);
}

TEST_F(CatalogSearchScreenTest, MessagesOfAnEmptyAnswerAndOfAFailure)
{
    type("zzqx");
    advance(500);
    source->answer(0, {});
    EXPECT_EQ(state.view(), View::empty);
    EXPECT_EQ(state.message(), u"No results for \"zzqx\""_s);
    EXPECT_EQ(state.messageIcon(), 0xEA76);

    // Earlier log lines are dropped so that the warning found below can only come from this
    // failure.
    MemoryLogOutput::clearLogs();
    type("dune");
    advance(500);
    source->fail(1,
                 std::make_exception_ptr(
                         MediaServerHttpException(MediaServerHttpErrorType::connectionError, u"connection refused"_s)));
    EXPECT_EQ(state.view(), View::failed);
    EXPECT_EQ(state.message(), u"Search failed. Check your connection and try again."_s);
    EXPECT_EQ(state.messageIcon(), 0xF8B6);
    EXPECT_TRUE(test::loggedContaining(LogLevel::warning, u"CatalogSearch: search failed"_s));
    EXPECT_EQ(state.results()->rowCount(), 0);
}

// The state remembers the last text it searched, even when that search failed. Only a submit in TV
// mode asks for that same text again.
TEST_F(CatalogSearchScreenTest, AfterAFailureTheSameTextSearchesAgainOnlyBySubmitOnTv)
{
    type("dune");
    advance(500);
    source->fail(
            0, std::make_exception_ptr(MediaServerHttpException(MediaServerHttpErrorType::receiveTimeout, u"slow"_s)));
    ASSERT_EQ(state.view(), View::failed);

    // Editing back to the failed query does not search it again.
    type("dun");
    // 100 ms is short of the 500 ms wait, so "dun" is never asked, and the return to "dune"
    // matches the text already searched.
    advance(100);
    type("dune");
    advance(1000);
    EXPECT_EQ(source->queries.size(), 1u);
    // On the desktop Enter adds nothing to the delayed search.
    state.submit();
    advance(1000);
    EXPECT_EQ(source->queries.size(), 1u);
    env.tv = true;
    // The clock does not move here: on TV the submit searches at once instead of waiting out the
    // delay.
    state.submit();
    drainEvents();
    EXPECT_EQ(source->texts(), (QStringList{u"dune"_s, u"dune"_s}));
    source->answer(1, {entry("Dune", 438631)});
    EXPECT_EQ(state.view(), View::results);
    // A different text searches anew on its own.
    type("dune part two");
    advance(500);
    EXPECT_EQ(source->queries.size(), 3u);
    source->answer(2, {});
}

TEST_F(CatalogSearchScreenTest, DownFromTheFieldMovesOnlyIntoShownResults)
{
    EXPECT_FALSE(state.navigateDownFromField()); // the prompt
    type("alien");
    advance(500);
    EXPECT_FALSE(state.navigateDownFromField()); // loading
    source->answer(0, {entry("Alien", 348)});
    EXPECT_TRUE(state.navigateDownFromField());
    // Results were on show a moment ago, yet a new search under way closes the way down again.
    type("aliens");
    advance(500);
    ASSERT_EQ(state.view(), View::searching);
    EXPECT_FALSE(state.navigateDownFromField());
    source->answer(1, {});
    EXPECT_FALSE(state.navigateDownFromField()); // nothing found
}

// Two searches are open at once and the newer is answered first, so the older answer must not
// replace it.
TEST_F(CatalogSearchScreenTest, AnOvertakenAnswerIsDroppedAndClearingReturnsToThePrompt)
{
    type("star");
    advance(500);
    type("star trek");
    advance(500);
    ASSERT_EQ(source->queries.size(), 2u);
    source->answer(1, {entry("Star Trek", 13475)});
    source->answer(0, {entry("Star Wars", 11)}); // too late
    EXPECT_EQ(shownIds(), QStringList{u"catalog:trakt:movie/tmdb:13475"_s});
    // The card is remembered by address, to show below that the very same object survives although
    // its item moves from row 0 to row 1.
    MediaCardState *kept = state.results()->cardAt(0);

    // A search that still holds an item keeps its card.
    type("trek");
    advance(500);
    source->answer(2, {entry("Star Trek Beyond", 188927), entry("Star Trek", 13475)});
    EXPECT_EQ(state.results()->cardAt(1), kept);

    // Blanks trim to nothing, which brings back the prompt and empties the results at once, with
    // no wait. The later second of clock time shows that no query was left pending.
    type("  ");
    EXPECT_EQ(state.view(), View::prompt);
    EXPECT_EQ(state.results()->rowCount(), 0);
    advance(1000);
    EXPECT_EQ(source->queries.size(), 3u);
}

// The search is still open when the page unmounts, so its answer arrives at a state that must
// ignore it. TearDown() unmounts once more, so unmounting twice has to be harmless.
TEST_F(CatalogSearchScreenTest, NothingReachesThePageOnceItIsGone)
{
    type("heat");
    advance(500);
    state.unmount();
    source->answer(0, {entry("Heat", 949)});
    EXPECT_EQ(state.results()->rowCount(), 0);
    type("other");
    advance(1000);
    EXPECT_EQ(source->queries.size(), 1u);
}

// The source is taken by value, so the coroutine holds its own share of it. The context and the
// item are plain references and must outlive the call.
QCoro::Task<void> openSearchPage(AppContext &app, QQuickItem *from, std::shared_ptr<CatalogSource> source)
{
    co_await openScreenRoute(screen_route::catalogSearch, app, from, std::move(source));
}

// The page pushed through its route in a running application's scene: the
// field, the prompt, the focus and the keys.
class CatalogSearchPage : public UiScene
{
protected:
    // Settings are loaded and the singletons provided before the first QML is loaded. The route
    // has to be registered before open() can push the page.
    void SetUp() override
    {
        runTask(context->preferences().settings());
        context->provideQmlSingletons(engine);
        QmlSingletons::provide(engine, navigation);
        loadHome("import QtQuick\nItem { width: 800; height: 600 }");
        navigation.setRootNavigator(navigator.get());
        registerCatalogSearchRoute(navigation.screenRoutes());
        frame(2);
    }
    // Pops back to the home page at depth 1, whatever a failed test left open. The limit of four
    // keeps a page that will not pop from hanging the run.
    void TearDown() override
    {
        for (int i = 0; i < 4 && navigator->depth() > 1; ++i)
            navigator->pop();
        frame(2);
        LogRedactionManager::clearTrackedValues();
        UiScene::TearDown();
    }

    // Gives null unless the search page really is on top, so callers assert on the result before
    // using it. The opening runs detached, leaving the test free to work the page.
    CatalogSearchScreenState *open()
    {
        runDetached(openSearchPage(*context, home, source), u"opening the search page"_s);
        settle();
        Route *top = navigator->currentRoute();
        QQuickItem *page = top ? top->item() : nullptr;
        if (!page || page->objectName() != u"CatalogSearchScreen"_s)
            return nullptr;
        return page->property("screen").value<CatalogSearchScreenState *>();
    }
    // Frames run on both sides of the clock step: the first ones let earlier changes take effect,
    // the later ones let whatever fell due reach the screen.
    void settle(qint64 ms = 0)
    {
        frame(3);
        if (ms > 0)
            clock.advance(ms);
        frame(3);
    }
    QString focusLabel() const
    {
        FocusNode *node = manager->primaryFocus();
        return node ? node->debugLabel() : QString();
    }
    // A hidden message reads as an empty string, so comparing the text also checks that it is
    // visible.
    QString shownText(const char *name)
    {
        QQuickItem *message = item(name);
        QQuickItem *title = findItem(message, u"stateMessageTitle"_s);
        return message && message->isVisible() && title ? title->property("text").toString() : QString();
    }

    // The context is built from this folder's paths, so the folder is declared first and goes
    // last.
    TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    RootNavigation navigation{nullptr};
    std::shared_ptr<SearchSource> source = std::make_shared<SearchSource>();
};

// With the field focused, the manager reports the label CatalogSearch, not the CatalogSearchInput
// of the state's own node.
TEST_F(CatalogSearchPage, OpensWithThePromptAndTheFocusInTheFieldAndMovesThroughTheResultsByKeys)
{
    CatalogSearchScreenState *screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(shownText("CatalogSearchMessage"), u"Search for movies and shows on Trakt."_s);
    EXPECT_EQ(focusLabel(), u"CatalogSearch"_s);

    screen->setSearchText(u"alien"_s);
    settle(500);
    ASSERT_EQ(source->queries.size(), 1u);
    EXPECT_TRUE(item("CatalogSearchProgress")->isVisible());
    EXPECT_FALSE(item("CatalogSearchMessage")->isVisible());
    press(Qt::Key_Down); // still loading: the focus stays
    settle();
    EXPECT_EQ(focusLabel(), u"CatalogSearch"_s);

    source->answer(0, {entry("Alien", 348), entry("Aliens", 679)});
    settle();
    EXPECT_FALSE(item("CatalogSearchProgress")->isVisible());
    // Each result's item is named after its global key, so finding the second one proves its row
    // was built before the keys move to it.
    const QByteArray second = "CatalogSearchResult:" + screen->results()->items().at(1).globalKey().toUtf8();
    ASSERT_TRUE(item(second.constData()));
    press(Qt::Key_Down);
    settle();
    EXPECT_EQ(focusLabel(), u"CatalogSearchFirstResult"_s);
    press(Qt::Key_Down);
    settle();
    // The second row's own label is not fixed here; it is enough that the focus has left the
    // first.
    EXPECT_NE(focusLabel(), u"CatalogSearchFirstResult"_s);
    // From the second result, one press reaches the first and the next reaches the field.
    press(Qt::Key_Up);
    press(Qt::Key_Up); // the first result gives the focus back to the field
    settle();
    EXPECT_EQ(focusLabel(), u"CatalogSearch"_s);

    screen->setSearchText(u"zzqx"_s);
    settle(500);
    source->answer(1, {});
    settle();
    EXPECT_EQ(shownText("CatalogSearchMessage"), u"No results for \"zzqx\""_s);
}

} // namespace zorvan::test::catalog_search_screen_tests
