/*
 * Drives a search screen state against scripted servers on a hand-moved clock and checks its
 * debounce, merging, cancelling and messages. Text enters through setSearchText or
 * submitSearchQuery, the fake environment passes the search to a real aggregation service, and
 * that asks the scripted servers listed as online. Nothing timed happens until a test calls
 * advance, which moves the clock and then runs the event loop. Servers have to be added before the
 * search that should reach them starts. One test swaps the scripted servers for a real client over
 * HTTP, to see a dropped search close its connection.
 */
#include "app/screens/search_screen.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/clock.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace zorvan {
namespace {

// Lets the tests write plain UTF-8 literals where a QString is wanted.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// A server whose search answers after `delayMs` on the app clock, fails with
// HTTP 500 when asked, and gives up at once when its abort fires.
class SearchServer : public test::FakeMediaServerClient
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;

    // Logs the request before waiting, so a test can see a search that is still unanswered. The
    // wait runs in 10 ms slices and looks at the abort before each one: with delayMs 200 it sleeps
    // 20 times, and an abort is noticed within one slice. With delayMs 0 the loop is skipped and
    // the call answers without suspending.
    QCoro::Task<QList<MediaItem>> searchItems(QString query, AbortController *abort, QSet<QString>,
                                              std::optional<int> limit) override
    {
        queries << query;
        // A missing limit is logged as -1, which keeps it apart from a real one.
        limits << limit.value_or(-1);
        startedAt << appClock().nowMs();
        qint64 remaining = delayMs;
        while (remaining > 0 && !(abort && abort->isAborted())) {
            co_await sleepFor(10);
            remaining -= 10;
        }
        // Checked before `fails`, so a cancelled call counts as aborted even on a server scripted
        // to fail.
        if (abort && abort->isAborted()) {
            ++aborted;
            throw MediaServerHttpException::cancelled();
        }
        if (fails)
            throw MediaServerHttpException(MediaServerHttpErrorType::unknown, q("HTTP 500"), 500);
        // Returns a copy, so the scripted list stays in place for the next search.
        co_return decltype(searchResults)(searchResults);
    }

    // Script for the next calls; a test may change these fields between searches.
    qint64 delayMs = 0;
    bool fails = false;
    int aborted = 0;
    // Entry n of queries, limits and startedAt belongs to the same call, because the three lists
    // grow together.
    QStringList queries;
    QList<int> limits;
    QList<qint64> startedAt;
};

class FakeSearchEnvironment : public SearchScreenEnvironment
{
public:
    // The lambdas ask online() at the time of each lookup, so servers added after construction are
    // found as well. They hold `this`, which ties the service to this very object.
    FakeSearchEnvironment()
        : aggregation(ServerClientSource{.onlineClients = [this] { return online(); },
                                         .getClient = [this](const QString &id) { return clientForServer(id); }},
                      {})
    {}

    const i18n::Translations &texts() const override { return cardEnvironment.texts(); }
    // The scripted servers, then the clients of real servers.
    ServerClientList online() const
    {
        ServerClientList list;
        for (const auto &server : servers)
            list.append({server->id, server});
        for (const auto &[id, client] : clients)
            list.append({id, client});
        return list;
    }
    QStringList visibleOnlineServerIds() const override
    {
        QStringList ids;
        for (const auto &entry : online())
            ids << entry.first;
        return ids;
    }
    // One online server gives false and two give true.
    bool showsServerNames() const override { return online().size() > 1; }
    QCoro::Task<void> hiddenLibrariesLoaded() override { co_return; }
    QSet<QString> hiddenLibraryKeys() const override { return hidden; }
    // Counts searches across all servers, not requests: one search over three servers adds 1 here
    // and one query to each server.
    QCoro::Task<SearchAggregation> searchAcrossServers(QString query, AbortController *abort,
                                                       QSet<QString> hiddenKeys) override
    {
        ++searches;
        SearchAggregation result = co_await aggregation.searchAcrossServers(query, abort, hiddenKeys);
        co_return result;
    }
    // An id that is not online gives null.
    std::shared_ptr<MediaServerClient> clientForServer(const QString &id) const override
    {
        for (const auto &entry : online()) {
            if (entry.first == id)
                return entry.second;
        }
        return nullptr;
    }
    std::optional<QString> libraryLabelFor(const MediaItem &) const override { return std::nullopt; }
    void showInfoSnackBar(const QString &text) override { infos << text; }
    void showErrorSnackBar(const QString &text) override { errors << text; }
    // Actions are only queued here, so a test can count them without letting them run.
    void afterNextFrame(std::function<void()> action) override { frameActions.push_back(std::move(action)); }
    void focusSideRail() override { ++railFocus; }
    MediaCardEnvironment &cards() override { return cardEnvironment; }

    // Takes the queue out before running it. An action that asks for another frame then adds to
    // the emptied queue and waits for the next call, instead of growing the vector being walked.
    void runFrame()
    {
        auto actions = std::move(frameActions);
        frameActions.clear();
        for (auto &action : actions)
            action();
    }

    std::vector<std::shared_ptr<SearchServer>> servers;
    std::vector<std::pair<QString, std::shared_ptr<MediaServerClient>>> clients;
    DataAggregationService aggregation;
    test::BrowseCardEnvironment cardEnvironment;
    // Handed to the screen as it stands; changing it tells nobody until the test emits
    // hiddenLibrariesChanged.
    QSet<QString> hidden;
    int searches = 0;
    QStringList infos;
    QStringList errors;
    std::vector<std::function<void()>> frameActions;
    int railFocus = 0;
};

MediaItem item(const QString &server, const QString &id, MediaKind kind, const QString &title)
{
    return MediaItem::create(MediaBackend::plex, id, kind, {.title = title, .serverId = server});
}

// Mounts the state before each test and unmounts it afterwards, while the environment and the
// clock still exist.
class SearchScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { state.mount(); }
    void TearDown() override { state.unmount(); }

    std::shared_ptr<SearchServer> addServer(const char *id)
    {
        auto server = std::make_shared<SearchServer>(q(id));
        env.servers.push_back(server);
        return server;
    }
    // Moves the clock in steps of at most 10 ms and runs the event loop after each, so a sleep
    // that ends midway can start the next one at the right time. The last step is cut to fit:
    // advance(499) makes 49 steps of 10 and one of 9, which lets a test stop 1 ms before a
    // deadline.
    void advance(qint64 ms)
    {
        for (qint64 done = 0; done < ms;) {
            const qint64 step = std::min<qint64>(10, ms - done);
            clock.advance(step);
            done += step;
            QCoreApplication::processEvents();
        }
    }

    // The order of these members matters: the clock is installed before the environment and the
    // state are built, and the state, which refers to the environment, is destroyed first.
    ManualClock clock;
    ScopedClock scoped{clock};
    FakeSearchEnvironment env;
    SearchScreenState state{env};
};

TEST_F(SearchScreenTest, DebouncesToOneSearchPerServerAndShowsPartialResultsWithKindChips)
{
    auto a = addServer("A");
    auto b = addServer("B");
    auto c = addServer("C");
    // Three kinds of server at once: A is slow with 60 movies, B fails, and C answers without
    // delay with 120 episodes.
    a->delayMs = 200;
    b->fails = true;
    for (int i = 0; i < 60; ++i)
        a->searchResults << item(q("A"), q("m%1").arg(i), MediaKind::movie, q("ab movie %1").arg(i));
    // 120 episodes: the overall top 100 keeps the exact movie titles first.
    for (int i = 0; i < 120; ++i)
        c->searchResults << item(q("C"), q("e%1").arg(i), MediaKind::episode, q("xx ab %1").arg(i));

    state.setSearchText(q("a"));
    advance(200);
    // The second edit at 200 ms restarts the 500 ms wait, so the search is due at 700 and not at
    // 500.
    state.setSearchText(q("ab"));
    advance(499);
    // 200 + 499 = 699 ms, one short of the deadline.
    EXPECT_EQ(env.searches, 0);
    advance(1);
    EXPECT_EQ(env.searches, 1);
    // C has nothing to wait for, but A still needs 200 ms, so the screen must not settle yet.
    EXPECT_EQ(state.body(), SearchScreenState::Body::searching);
    // Longer than A's 200 ms, so every server has answered or failed by now.
    advance(300);

    for (const auto &server : {a, b, c}) {
        EXPECT_EQ(server->queries, QStringList{q("ab")});
        ASSERT_EQ(server->startedAt.size(), 1);
        EXPECT_GE(server->startedAt.first(), 700);
        EXPECT_EQ(server->limits.first(), 100);
    }
    EXPECT_EQ(state.body(), SearchScreenState::Body::results);
    // 60 movies and 120 episodes make 180 hits, cut to the overall limit of 100.
    EXPECT_EQ(state.searchResults().size(), 100);
    // One failed server among three is only an information message, and the results still show.
    EXPECT_EQ(env.infos, QStringList{q("Some media servers could not be searched. Showing available results.")});
    EXPECT_TRUE(env.errors.isEmpty());

    QStringList labels;
    for (const QVariant &chip : state.kindChips())
        labels << chip.toMap().value(q("label")).toString();
    EXPECT_EQ(labels, (QStringList{q("All"), q("Movies"), q("Episodes")}));

    int episodesInTop = 0;
    for (const MediaItem &result : state.searchResults())
        episodesInTop += result.kind() == MediaKind::episode;
    // Proves that movies are among the top 100, so the 100 episodes expected below cannot all come
    // from that list.
    EXPECT_LT(episodesInTop, 100);
    state.selectKindFilter(q("episode"));
    ASSERT_TRUE(state.kindResults().has_value());
    // The filter has its own limit of 100 and picks from all 120 episodes, not just from those in
    // the overall top.
    EXPECT_EQ(state.kindResults()->size(), 100);
    EXPECT_EQ(state.shownCount(), 100);
    for (const MediaItem &result : *state.kindResults())
        EXPECT_EQ(result.kind(), MediaKind::episode);
}

TEST_F(SearchScreenTest, ClearingWhileAServerWaitsAbortsItSilently)
{
    auto a = addServer("A");
    a->delayMs = 2000;
    a->searchResults << item(q("A"), q("1"), MediaKind::movie, q("Star"));
    state.setSearchText(q("star"));
    // 500 ms of debounce leave the server 100 ms into its 2000 ms wait.
    advance(600);
    ASSERT_EQ(a->queries.size(), 1);
    ASSERT_NE(state.activeAbortController(), nullptr);
    state.setSearchText(q(""));
    // Enough for the server's 10 ms slices to notice the abort.
    advance(50);
    EXPECT_EQ(a->aborted, 1);
    EXPECT_EQ(state.body(), SearchScreenState::Body::start);
    // Runs well past the moment the old answer was due; a late result must not bring the results
    // view back.
    advance(3000);
    EXPECT_EQ(state.body(), SearchScreenState::Body::start);
    EXPECT_TRUE(env.errors.isEmpty());
    EXPECT_TRUE(env.infos.isEmpty());
}

// The same over a real Plex client: the server sees the waiting request's
// connection closed.
TEST_F(SearchScreenTest, ClearingWhileAPlexServerWaitsClosesItsConnection)
{
    // The fixture is used here as a plain object inside another test. gtest needs TestBody to be
    // defined before it can be created, and does not call SetUp or TearDown on it.
    struct Plex : test::PlexClientFixture
    {
        void TestBody() override {}
    } plex;
    plex.server.on("GET", q("/library/search"), test::ScriptedResponse::hang());
    env.clients.emplace_back(plex.server.machineIdentifier(), plex.client());
    state.setSearchText(q("star"));
    advance(600);
    // Network traffic runs in real time, which the manual clock cannot move, so this waits for up
    // to 5 seconds until the request has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plex.server.requestsTo(q("/library/search")).isEmpty(); }, 5000));
    EXPECT_EQ(plex.server.requestsTo(q("/library/search")).first().query.queryItemValue(q("query")), q("star"));
    state.setSearchText(q(""));
    // Counted afresh on each poll, so every search request the server ever received must have been
    // closed while waiting.
    const auto searches = [&] { return int(plex.server.requestsTo(q("/library/search")).size()); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return plex.server.http().closedWhileWaiting() == searches(); }, 5000));
    advance(50);
    EXPECT_EQ(state.body(), SearchScreenState::Body::start);
    EXPECT_TRUE(env.errors.isEmpty());
    EXPECT_TRUE(env.infos.isEmpty());
}

TEST_F(SearchScreenTest, EveryServerFailingOrNoneOnlineShowsTheUnavailableMessage)
{
    // No server has been added yet, so the list of online servers is empty.
    state.setSearchText(q("x"));
    advance(500);
    EXPECT_EQ(state.body(), SearchScreenState::Body::failed);
    EXPECT_EQ(env.errors, QStringList{q("Search could not reach any media server.")});

    addServer("A")->fails = true;
    addServer("B")->fails = true;
    state.setSearchText(q("xy"));
    advance(520);
    EXPECT_EQ(state.body(), SearchScreenState::Body::failed);
    // One message from the first search and one from this one: two failing servers do not give two
    // messages.
    EXPECT_EQ(env.errors.size(), 2);
    EXPECT_EQ(env.errors.last(), q("Search could not reach any media server."));
}

TEST_F(SearchScreenTest, OneKindShowsNoChipsAndAnAbsentKindFallsBackToAll)
{
    auto a = addServer("A");
    a->searchResults = {item(q("A"), q("1"), MediaKind::movie, q("Alien")),
                        item(q("A"), q("2"), MediaKind::show, q("Alias"))};
    state.setSearchText(q("al"));
    advance(510);
    // "All" and one chip for each of the two kinds.
    EXPECT_EQ(state.kindChips().size(), 3);
    state.selectKindFilter(q("show"));
    EXPECT_EQ(state.shownCount(), 1);

    // The next answer has no shows left while the show filter is still selected. The filter must
    // drop out, or the one movie would be hidden with no chip to bring it back.
    a->searchResults = {item(q("A"), q("1"), MediaKind::movie, q("Alien"))};
    state.setSearchText(q("ali"));
    advance(510);
    EXPECT_TRUE(state.kindChips().isEmpty());
    EXPECT_FALSE(state.selectedKind().has_value());
    EXPECT_EQ(state.shownCount(), 1);
}

TEST_F(SearchScreenTest, SubmitSearchesAtOnceAndTheSameTextStartsNoSecondSearch)
{
    auto a = addServer("A");
    a->searchResults = {item(q("A"), q("1"), MediaKind::movie, q("Heat"))};
    state.submitSearchQuery(q("  heat "));
    // 10 ms is far below the 500 ms debounce, so the submit cannot have waited for it. The logged
    // query also shows that the spaces were trimmed.
    advance(10);
    EXPECT_EQ(a->queries, QStringList{q("heat")});
    EXPECT_EQ(state.body(), SearchScreenState::Body::results);
    EXPECT_FALSE(state.pendingFocusQuery().has_value());
    ASSERT_EQ(env.frameActions.size(), 1u); // the first result takes the focus after the frame

    // Both edits happen without the clock moving, so "hea" is never searched, and the text ends
    // where the last search began.
    state.setSearchText(q("hea"));
    state.setSearchText(q("heat"));
    advance(1000);
    EXPECT_EQ(a->queries.size(), 1);

    // The first Back only returns to the start view; the second, with nothing left to leave, moves
    // the focus to the side rail.
    state.handleFieldBack();
    EXPECT_EQ(state.body(), SearchScreenState::Body::start);
    EXPECT_EQ(env.railFocus, 0);
    state.handleFieldBack();
    EXPECT_EQ(env.railFocus, 1);
}

TEST_F(SearchScreenTest, ChangedHiddenLibrariesSearchAgainUnchangedOnesDoNot)
{
    auto a = addServer("A");
    a->searchResults = {item(q("A"), q("1"), MediaKind::movie, q("Heat"))};
    state.setSearchText(q("heat"));
    advance(510);
    ASSERT_EQ(env.searches, 1);
    // The signal arrives, but the hidden set is the same as at the last search.
    Q_EMIT env.hiddenLibrariesChanged();
    advance(10);
    EXPECT_EQ(env.searches, 1);
    env.hidden = {q("A:lib")};
    Q_EMIT env.hiddenLibrariesChanged();
    // The repeated search skips the typing debounce, since 10 ms are enough for it.
    advance(10);
    EXPECT_EQ(env.searches, 2);
}

} // namespace
} // namespace zorvan
