/*
 * Checks how the week's trending titles from TMDB are matched with the items of the user's own
 * libraries to form ranked rows, and how those rows are paged, cached and reloaded. A fake client
 * serves library items in pages and records what was read, while a local HTTP server plays TMDB.
 * The catalog tests call the catalog directly and move its clock by hand. The provider tests add
 * the layer above, where a library may be hidden during a load and a change signal is sent.
 */
#include "app/services/home/tmdb_trending_api.h"
#include "app/services/home/trending_catalog.h"
#include "app/services/home/trending_provider.h"
#include "app/utils/http/managed_http_client.h"

#include "app/services/servers/hidden_libraries_provider.h"
#include "app/utils/clock.h"

#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/oversized_answers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zorvan {
namespace {

using test::runTask;

using test::FakeHttpServer;
using test::ScriptedResponse;

constexpr auto kTrendingTestKey = "0123456789abcdef0123456789abcdef";

// A server whose libraries hold `items` per library id, served in pages.
class TrendingFakeClient : public test::FakeMediaServerClientT<>
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    // Items by library id. An id without an entry reads as an empty library.
    QHash<QString, QList<MediaItem>> content;
    // The offset of each page request in order of arrival, over all libraries together.
    QList<int> offsets;
    QStringList scanned; // the library of every page read
    // While set, a page of `heldLibrary` waits for it.
    QString heldLibrary;
    // Stays set after its promise is fulfilled. Later pages of the held library then find the
    // future ready and go through.
    std::optional<SharedFuture<void>> hold;

    // The request is recorded before any waiting, so a test can see that a page was asked for
    // while its answer is still held back. An offset at or past the end gives an empty page, with
    // the full item count still reported: 400 items at offset 400 yield none, and a total of 400.
    QCoro::Task<LibraryPage<MediaItem>> fetchLibraryPagedContent(QString libraryId, MediaKind, LibraryQuery query,
                                                                 AbortController *) override
    {
        offsets << query.offset;
        scanned << libraryId;
        if (hold && libraryId == heldLibrary) {
            // The wait uses a copy in the coroutine's own frame, so it does not depend on the
            // member while the coroutine is suspended.
            const SharedFuture<void> wait = *hold;
            co_await wait;
        }
        const QList<MediaItem> all = content.value(libraryId);
        co_return LibraryPage<MediaItem>{all.mid(query.offset, query.limit), int(all.size()), query.offset};
    }
};

MediaLibrary trendingTestLibrary(const QString &server, const QString &id, MediaKind kind, const QString &name)
{
    MediaLibrary library;
    library.id = id;
    library.kind = kind;
    library.name = name;
    library.serverId = server;
    return library;
}

// Item ids mirror TMDB ids so that expected rows can be read directly: a count of 3 starting at 4
// gives i4, i5 and i6, with TMDB ids 4, 5 and 6.
QList<MediaItem> trendingTestItems(const QString &server, MediaKind kind, int count, int firstTmdbId = 1)
{
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i)
        items << MediaItem::create(MediaBackend::plex, QStringLiteral("i%1").arg(firstTmdbId + i), kind,
                                   {.tmdbId = firstTmdbId + i, .serverId = server});
    return items;
}

// Wraps each value as an object with an id under "results", the shape the API reads. An empty
// array gives a valid page without titles, which the tests use for the pages after the first.
QByteArray trendingPage(const QJsonArray &ids)
{
    QJsonArray results;
    for (const QJsonValue &id : ids)
        results.append(QJsonObject{{QStringLiteral("id"), id}});
    return QJsonDocument(QJsonObject{{QStringLiteral("results"), results}}).toJson();
}

// The order of the members below matters. They are initialised as declared: the API needs the
// server's address, and the catalog needs the API and reads the time from now. Destruction runs
// the other way, so the catalog goes before the API it refers to.
class TrendingCatalogFixture : public ::testing::Test
{
protected:
    TrendingCatalogFixture()
        : api(createPlatformClient(nullptr),
              TmdbConfig{.apiKey = QString::fromLatin1(kTrendingTestKey),
                         .apiBase = tmdb.baseUrl(),
                         .imageBase = tmdb.baseUrl()}),
          catalog(api, [this] { return now; })
    {
        client->libraries = {trendingTestLibrary(QStringLiteral("s1"), QStringLiteral("movies"), MediaKind::movie,
                                                 QStringLiteral("Movies"))};
    }

    // Runs one load to its end. It suits tests that need not act while the load is under way; the
    // stall test starts its own task instead.
    TrendingCatalog::Rows rows() { return runTask(catalog.trendingRows({{QStringLiteral("s1"), client}}, {})); }

    QStringList rankedIds(const QList<RankedItem> &row) const
    {
        QStringList ids;
        for (const RankedItem &entry : row)
            ids << entry.item.id();
        return ids;
    }

    FakeHttpServer tmdb;
    TmdbTrendingApi api;
    // The catalog's idea of the present, read through the lambda given to its constructor. It
    // moves only when a test changes it, so cache age is exact.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    TrendingCatalog catalog;
    std::shared_ptr<TrendingFakeClient> client = std::make_shared<TrendingFakeClient>(QStringLiteral("s1"));
};

TEST_F(TrendingCatalogFixture, LibrariesAreReadInPagesOfTwoHundredUpToAThousand)
{
    struct Case
    {
        int items;
        QList<int> offsets;
    };
    // Reading goes on until a page comes back short or five pages are read. 450 items end with a
    // page of 50, and 400 need a third, empty page although the total is reported. 1500 stop after
    // offset 800, which makes 5 x 200 = 1000 items.
    for (const Case &c : {Case{450, {0, 200, 400}}, Case{400, {0, 200, 400}}, Case{1500, {0, 200, 400, 600, 800}}}) {
        SCOPED_TRACE(c.items);
        client->content[QStringLiteral("movies")] = trendingTestItems(QStringLiteral("s1"), MediaKind::movie, c.items);
        client->offsets.clear();
        // The time and the server list stay the same between cases, so without this the second
        // case would be answered from the cache and read no pages.
        catalog.dropCache();
        rows();
        EXPECT_EQ(client->offsets, c.offsets);
    }
}

TEST_F(TrendingCatalogFixture, TrendingRequestsCarryKeyAndPageAndRowsNeedThreeMatches)
{
    // The library holds TMDB ids 1 to 20. Hence 999 below matches nothing and leaves that page
    // with two matches, one too few.
    client->content[QStringLiteral("movies")] = trendingTestItems(QStringLiteral("s1"), MediaKind::movie, 20);
    struct Case
    {
        QByteArray page1;
        QStringList expected;
    };
    // In the third case 12.0 counts as 12 and 15.7 is cut to 15, not rounded to i16, which the
    // library also holds. The id given as text and the bare number 14 are skipped, yet the object
    // with id 14 still counts. The last case has twelve matches and shows that a row stops at ten.
    const QList<Case> cases{
            {trendingPage({1, 999, 2}), {}}, // two matches: no row
            {trendingPage({3, 1, 2}), {"i3", "i1", "i2"}}, // three, in TMDB's order
            {R"({"results":[{"id":12.0},{"id":"13"},14,{"id":14},{"id":15.7}]})", {"i12", "i14", "i15"}},
            {trendingPage({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
             {"i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9", "i10"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.join(u',').toStdString());
        tmdb.clearRequests();
        tmdb.on("GET", QStringLiteral("/3/trending/movie/week"), [&c](const test::RecordedRequest &request) {
            // Later pages are empty, so the expected row comes from page 1 alone.
            return request.query.queryItemValue(QStringLiteral("page")) == u"1"
                    ? ScriptedResponse::json(c.page1)
                    : ScriptedResponse::json(trendingPage({}));
        });
        catalog.dropCache();
        const TrendingCatalog::Rows result = rows();
        EXPECT_EQ(rankedIds(result->movies), c.expected);
        // Without this check the loop below would pass without testing anything if no request had
        // been sent.
        ASSERT_FALSE(tmdb.requests().isEmpty());
        for (const test::RecordedRequest &request : tmdb.requests()) {
            EXPECT_EQ(request.query.queryItemValue(QStringLiteral("api_key")), QString::fromLatin1(kTrendingTestKey));
            EXPECT_FALSE(request.query.queryItemValue(QStringLiteral("page")).isEmpty());
        }
    }
}

TEST_F(TrendingCatalogFixture, AnErrorStatusOrBadBodyEndsTheRowWithThePagesBefore)
{
    client->content[QStringLiteral("movies")] = trendingTestItems(QStringLiteral("s1"), MediaKind::movie, 20);
    struct Case
    {
        ScriptedResponse page2;
        qsizetype rowLength;
    };
    // Each kind of failure on page 2 must keep the three matches of page 1, which is just enough
    // for a row.
    const QList<Case> cases{{ScriptedResponse::withStatus(401), 3},
                            {ScriptedResponse::withStatus(429), 3},
                            {ScriptedResponse::withStatus(500), 3},
                            {ScriptedResponse::json("{not json"), 3}};
    for (const Case &c : cases) {
        // Queued answers are used up in order: the first serves page 1, the next page 2. Each case
        // therefore queues its own pair.
        tmdb.enqueue("GET", QStringLiteral("/3/trending/movie/week"), ScriptedResponse::json(trendingPage({1, 2, 3})));
        tmdb.enqueue("GET", QStringLiteral("/3/trending/movie/week"), c.page2);
        catalog.dropCache();
        EXPECT_EQ(rows()->movies.size(), c.rowLength);
    }
    // A 401 on the first page: no row at all.
    tmdb.enqueue("GET", QStringLiteral("/3/trending/movie/week"), ScriptedResponse::withStatus(401));
    catalog.dropCache();
    EXPECT_TRUE(rows()->movies.isEmpty());
}

TEST_F(TrendingCatalogFixture, ATmdbPageThatStallsPastEightSecondsEndsTheRow)
{
    // This clock drives the request's time limit and is separate from the fixture's now, which
    // drives the age of the cache.
    ManualClock clock;
    ScopedClock scoped(clock);
    client->content[QStringLiteral("movies")] = trendingTestItems(QStringLiteral("s1"), MediaKind::movie, 20);
    tmdb.enqueue("GET", QStringLiteral("/3/trending/movie/week"), ScriptedResponse::json(trendingPage({1, 2, 3})));
    // The queued page answers first; the requests after it get this standing answer and hang.
    tmdb.on("GET", QStringLiteral("/3/trending/movie/week"), ScriptedResponse::hang());
    std::optional<TrendingCatalog::Rows> result;
    // The load has to stay open while the clock is moved, so its result goes out through a
    // pointer. An empty optional means that it is still running.
    auto load = [](TrendingCatalog &catalog, ServerClientList clients,
                   std::optional<TrendingCatalog::Rows> *out) -> QCoro::Task<void> {
        *out = co_await catalog.trendingRows(std::move(clients), nullptr);
    };
    auto task = load(catalog, ServerClientList{{QStringLiteral("s1"), client}}, &result);
    // The clock may move only after the second request has arrived. Moved earlier, it could use up
    // the limit of page 1, or pass before the limit of page 2 had begun.
    ASSERT_TRUE(test::spinUntil([&] { return tmdb.requests().size() == 2; }));
    // One millisecond short of the limit must change nothing. The single millisecond added
    // afterwards reaches it exactly and ends the row with the titles of page 1.
    clock.advance(kTmdbRequestTimeoutMs - 1);
    test::drainEvents();
    EXPECT_FALSE(result);
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(rankedIds((*result)->movies), (QStringList{"i1", "i2", "i3"}));
    // Still two requests: the stalled page is not tried again and no third page is asked for.
    EXPECT_EQ(tmdb.requests().size(), 2);
}

TEST_F(TrendingCatalogFixture, TheSameServersWithinSixHoursAskNothing)
{
    client->content[QStringLiteral("movies")] = trendingTestItems(QStringLiteral("s1"), MediaKind::movie, 5);
    tmdb.on("GET", QStringLiteral("/3/trending/movie/week"), ScriptedResponse::json(trendingPage({1, 2, 3})));
    const TrendingCatalog::Rows first = rows();
    const qsizetype asked = tmdb.requests().size();
    // One second before the limit the kept rows are returned. At exactly kCacheSeconds they count
    // as expired, so the limit itself lies outside the cache's life.
    now = now.addSecs(TrendingCatalog::kCacheSeconds - 1);
    EXPECT_EQ(rows(), first);
    EXPECT_EQ(tmdb.requests().size(), asked);
    now = now.addSecs(1);
    // The library and TMDB give the same titles again, so the difference lies in the rows being a
    // new object, not in their content.
    EXPECT_NE(rows(), first);
    EXPECT_GT(tmdb.requests().size(), asked);
}

TEST_F(TrendingCatalogFixture, AnimeShowLibrariesAreNotScannedAndTheFirstItemKeepsItsId)
{
    // "My ANIME" shows that the library's name is matched whatever its case. The other two are
    // both read, in this order.
    client->libraries = {
            trendingTestLibrary(QStringLiteral("s1"), QStringLiteral("anime"), MediaKind::show,
                                QStringLiteral("My ANIME")),
            trendingTestLibrary(QStringLiteral("s1"), QStringLiteral("shows"), MediaKind::show,
                                QStringLiteral("Shows")),
            trendingTestLibrary(QStringLiteral("s1"), QStringLiteral("more"), MediaKind::show, QStringLiteral("More")),
    };
    // TMDB ids 100 to 102 exist in the anime library alone and lead the trending page below. If
    // that library were scanned, they would head the row.
    client->content[QStringLiteral("anime")] = trendingTestItems(QStringLiteral("s1"), MediaKind::show, 3, 100);
    client->content[QStringLiteral("shows")] = trendingTestItems(QStringLiteral("s1"), MediaKind::show, 3, 1);
    // These have the same TMDB ids as the items in "shows", and the changed title is what tells
    // the copies apart. The library read first must win, so none of these may appear in the row.
    QList<MediaItem> later = trendingTestItems(QStringLiteral("s1"), MediaKind::show, 3, 1);
    for (MediaItem &item : later)
        item = item.copyWith({.title = QStringLiteral("later")});
    client->content[QStringLiteral("more")] = later;
    tmdb.on("GET", QStringLiteral("/3/trending/tv/week"), [](const test::RecordedRequest &request) {
        return request.query.queryItemValue(QStringLiteral("page")) == u"1"
                ? ScriptedResponse::json(trendingPage({100, 101, 102, 1, 2, 3}))
                : ScriptedResponse::json(trendingPage({}));
    });
    const TrendingCatalog::Rows result = rows();
    ASSERT_EQ(result->shows.size(), 3);
    for (const RankedItem &entry : result->shows)
        EXPECT_NE(entry.item.title(), QStringLiteral("later"));
    EXPECT_EQ(rankedIds(result->shows), (QStringList{"i1", "i2", "i3"}));
}

// The hidden libraries provider needs a storage service, which PrefsFixture supplies through
// storage().
class TrendingProviderHiding : public test::PrefsFixture
{};

// Hiding a library during a load makes that load's result outdated. The provider must not publish
// it, but load once more and announce the outcome a single time.
TEST_F(TrendingProviderHiding, ALibraryHiddenMidLoadLeavesNoTitleOfItAndOneMoreLoadFollows)
{
    FakeHttpServer tmdb;
    tmdb.on("GET", QStringLiteral("/3/trending/movie/week"), [](const test::RecordedRequest &request) {
        return request.query.queryItemValue(QStringLiteral("page")) == u"1"
                ? ScriptedResponse::json(trendingPage({1, 2, 3, 4, 5, 6}))
                : ScriptedResponse::json(trendingPage({}));
    });
    auto client = std::make_shared<TrendingFakeClient>(QStringLiteral("s1"));
    client->libraries = {
            trendingTestLibrary(QStringLiteral("s1"), QStringLiteral("hidden"), MediaKind::movie,
                                QStringLiteral("Old")),
            trendingTestLibrary(QStringLiteral("s1"), QStringLiteral("kept"), MediaKind::movie, QStringLiteral("New")),
    };
    client->content[QStringLiteral("hidden")] = trendingTestItems(QStringLiteral("s1"), MediaKind::movie, 3, 1);
    client->content[QStringLiteral("kept")] = trendingTestItems(QStringLiteral("s1"), MediaKind::movie, 3, 4);
    Promise<void> release;
    client->heldLibrary = QStringLiteral("kept");
    client->hold = release.future();

    // The local variable has the same name as the fixture's method, so this-> is needed: a bare
    // storage() would refer to the variable being declared.
    const std::shared_ptr<StorageService> storage = this->storage();
    // Declared before the trending provider, which keeps a pointer to it, so that it is destroyed
    // after it.
    HiddenLibrariesProvider hidden(std::nullopt, *storage);
    TrendingProvider provider(
            [client] {
                return ServerClientList{{QStringLiteral("s1"), client}};
            },
            &hidden,
            std::make_unique<TmdbTrendingApi>(createPlatformClient(nullptr),
                                              TmdbConfig{.apiKey = QString::fromLatin1(kTrendingTestKey),
                                                         .apiBase = tmdb.baseUrl(),
                                                         .imageBase = tmdb.baseUrl()}));
    int notified = 0;
    QObject::connect(&provider, &TrendingProvider::changed, [&notified] { ++notified; });
    const SharedFuture<void> first = provider.load();
    // The first library is read; the second one's page waits.
    ASSERT_TRUE(test::spinUntil([&] { return client->scanned.contains(u"kept"); }));
    // The key joins server id and library id with a colon. The hiding is finished before the held
    // page is released, so it falls inside the first load, which has already read the hidden
    // library.
    runTask(hidden.hideLibrary(QStringLiteral("s1:hidden")));
    release.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return first.isReady(); }));
    // The load that follows reads the libraries once more, without the hidden one.
    runTask([](SharedFuture<void> again) -> QCoro::Task<void> { co_await again; }(provider.load()));
    test::drainEvents();
    // The first load read both libraries and the following one read "kept" alone, which gives
    // three page reads in total.
    EXPECT_EQ(client->scanned, (QStringList{"hidden", "kept", "kept"}));
    EXPECT_EQ(notified, 1);
    QStringList ids;
    for (const RankedItem &entry : provider.rows()->movies)
        ids << entry.item.id();
    // TMDB lists ids 1 to 6, but 1 to 3 exist only in the hidden library, so the row is made of
    // the other three.
    EXPECT_EQ(ids, (QStringList{"i4", "i5", "i6"}));
}

// Without a key the load is ready as soon as it is called, with no turn of the event loop, and
// rows() still gives a valid object with an empty list. The missing hidden libraries provider is
// accepted as a null pointer.
TEST(TrendingProviderTest, WithoutAKeyNothingIsAsked)
{
    FakeHttpServer tmdb;
    auto client = std::make_shared<TrendingFakeClient>(QStringLiteral("s1"));
    client->libraries = {trendingTestLibrary(QStringLiteral("s1"), QStringLiteral("movies"), MediaKind::movie,
                                             QStringLiteral("Movies"))};
    TrendingProvider provider(
            [client] {
                return ServerClientList{{QStringLiteral("s1"), client}};
            },
            nullptr,
            std::make_unique<TmdbTrendingApi>(createPlatformClient(nullptr),
                                              TmdbConfig{.apiBase = tmdb.baseUrl(), .imageBase = tmdb.baseUrl()}));
    EXPECT_TRUE(provider.load().isReady());
    EXPECT_TRUE(tmdb.requests().isEmpty());
    EXPECT_TRUE(client->calls.isEmpty());
    EXPECT_TRUE(provider.rows()->movies.isEmpty());
}

// A TMDB answer is held to the answer cap like every other server answer.
TEST_F(TrendingCatalogFixture, ATmdbAnswerPastTheCapFails)
{
    // Time stands still, so a large answer that takes long to arrive cannot run into the time
    // limit and fail for the wrong reason.
    ManualClock frozen{1'700'000'000'000};
    ScopedClock scopedClock{frozen};
    const std::shared_ptr<ManagedHttpClient> http = createPlatformClient(nullptr);
    const TmdbConfig config{.apiKey = QString::fromLatin1(kTrendingTestKey), .apiBase = tmdb.baseUrl()};
    // The request function is called directly because the catalog turns a failed page into a
    // shorter row, which would hide the error this test wants to see.
    test::expectOversizedAnswersFail(tmdb, "GET", QStringLiteral("/3/trending/movie/week"), [&] {
        return test::failureOf(tmdbGet(*http, config, QStringLiteral("/3/trending/movie/week"), QUrlQuery()));
    });
    http->close();
}

} // namespace
} // namespace zorvan
