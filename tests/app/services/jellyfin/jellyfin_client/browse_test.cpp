/*
 * Runs the client's browsing calls against a scripted fake server and checks both what they return
 * and which requests they sent. A test calls connect() for one dialect, scripts answers by method
 * and path, runs the client's task to its end and then reads the recorded requests, so answers
 * must be scripted before the call that needs them. Where one test makes several rounds, it clears
 * the recorded requests or log lines in between, because the counts add up. The cache lives on the
 * fixture's database and is shared by every client that a test connects.
 */
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/database_api_cache.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/media_items.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorvan {
namespace {

using test::FakeJellyfinServer;
using test::RecordedRequest;
using test::ScriptedResponse;

// Without a total the TotalRecordCount field is left out altogether rather than sent as 0, so the
// client has to judge from the rows whether more follow.
QByteArray items(const QByteArray &rows, std::optional<int> total = std::nullopt)
{
    return "{\"Items\":[" + rows + "]" + (total ? ",\"TotalRecordCount\":" + QByteArray::number(*total) : "") + "}";
}

using test::idsOf;

// Asks for full decoding because QUrlQuery by default leaves some percent sequences in place,
// which would make comparisons with plain text fail.
QString decodedParam(const RecordedRequest &request, const char *name)
{
    return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

class JellyfinBrowseTest : public test::DatabaseTest
{
protected:
    // The client holds the cache and the cache uses the database, so they are let go in that order
    // before the base class takes the database down.
    void TearDown() override
    {
        client.reset();
        cache.reset();
        DatabaseTest::TearDown();
    }

    // May be called twice in one test to change dialect: the server and the client are replaced
    // and the new server starts with no scripted answers, while the cache and its rows stay.
    void connect(FakeJellyfinServer::Dialect dialect = FakeJellyfinServer::Dialect::jellyfin)
    {
        if (!cache)
            cache = std::make_shared<test::DatabaseApiCache>(database);
        server = std::make_unique<FakeJellyfinServer>(FakeJellyfinServer::Options{.dialect = dialect});
        JellyfinConnectionFields fields;
        // The connection id is derived from the same machine and user that are set below. The
        // paging test reads the cache under "srv-1/user-1", so changing either id here means
        // changing it there.
        fields.id = JellyfinConnection::connectionId(QStringLiteral("srv-1"), QStringLiteral("user-1"));
        fields.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        fields.dialect = dialect == FakeJellyfinServer::Dialect::emby ? MediaBrowserDialect::emby
                                                                      : MediaBrowserDialect::jellyfin;
        fields.baseUrl = server->baseUrl();
        fields.baseUrls = {server->baseUrl()};
        fields.serverName = QStringLiteral("Den");
        fields.serverMachineId = QStringLiteral("srv-1");
        fields.userId = QStringLiteral("user-1");
        fields.userName = QStringLiteral("alice");
        fields.accessToken = QStringLiteral("tok-1");
        fields.deviceId = QStringLiteral("dev-1");
        JellyfinClientEnvironment environment;
        environment.makeTransport = server->transportFactory();
        // The client asks for the cache through this callback, which reads the fixture's member.
        // It captures the fixture, so the client must not outlive it.
        environment.cache = [this] { return cache; };
        client = test::runTask(JellyfinClient::create(
                JellyfinConnection(fields), [] {}, environment));
        // Drops whatever was requested while the client was being created, so that the tests count
        // their own requests from zero.
        server->server().clearRequests();
    }

    std::shared_ptr<test::DatabaseApiCache> cache;
    std::unique_ptr<FakeJellyfinServer> server;
    std::shared_ptr<JellyfinClient> client;
};

} // namespace

TEST_F(JellyfinBrowseTest, JellyfinContinueWatchingMergesResumeAndNextUpByRecency)
{
    connect();
    // Played at 100 s (A) and 300 s (B) after the epoch.
    server->onJson("GET", "/UserItems/Resume", items(R"(
        {"Id":"A","Type":"Episode","SeriesId":"S","UserData":{"LastPlayedDate":"1970-01-01T00:01:40Z"}},
        {"Id":"B","Type":"Movie","UserData":{"LastPlayedDate":"1970-01-01T00:05:00Z"}})"));
    // C belongs to series S, which A already stands for, so it is left out of the merged row. D
    // was created at 200 s after the epoch and has no play date.
    server->onJson("GET", "/Shows/NextUp", items(R"(
        {"Id":"C","Type":"Episode","SeriesId":"S"},
        {"Id":"D","Type":"Episode","SeriesId":"T","DateCreated":"1970-01-01T00:03:20Z"})"));
    // The series probes find nothing, which leaves D with its creation date to be ranked by.
    server->onJson("GET", "/Items", items(""));

    // By time the row is B (300), D (200), A (100). A limit of 2 cuts the merged row, so A goes
    // although it came from the resume list.
    EXPECT_EQ(idsOf(test::runTask(client->fetchContinueWatching(std::nullopt))), QStringList({"B", "D", "A"}));
    EXPECT_EQ(idsOf(test::runTask(client->fetchContinueWatching(2))), QStringList({"B", "D"}));

    const auto resume = server->requestsTo("/UserItems/Resume");
    ASSERT_EQ(resume.size(), 2);
    // With no limit asked the parameter is left out, not sent as 0 or as some default.
    EXPECT_FALSE(resume[0].query.hasQueryItem(QStringLiteral("Limit")));
    EXPECT_EQ(decodedParam(resume[1], "Limit"), QStringLiteral("2"));
    EXPECT_EQ(decodedParam(resume[1], "MediaTypes"), QStringLiteral("Video"));
    EXPECT_EQ(decodedParam(resume[1], "Fields"), QStringLiteral("Overview"));
    const auto nextUp = server->requestsTo("/Shows/NextUp");
    ASSERT_EQ(nextUp.size(), 2);
    // The cutoff has to be in UTC, marked by the trailing Z; its value depends on the current time
    // and isn't compared.
    EXPECT_TRUE(decodedParam(nextUp[0], "NextUpDateCutoff").endsWith(QLatin1Char('Z')));
    // Episodes in progress already come from the resume list, so the next-up query must not return
    // them a second time.
    EXPECT_EQ(decodedParam(nextUp[0], "EnableResumable"), QStringLiteral("false"));
    // The next-up episodes without a last view are probed by series, C's and D's.
    QStringList probed;
    // Two calls were made, so S and T each turn up twice. A probe needs one row and no images, as
    // the series' last play date is all it is after.
    for (const RecordedRequest &probe : server->requestsTo("/Items")) {
        EXPECT_EQ(decodedParam(probe, "EnableImages"), QStringLiteral("false"));
        EXPECT_EQ(decodedParam(probe, "Limit"), QStringLiteral("1"));
        probed.append(decodedParam(probe, "ParentId"));
    }
    EXPECT_EQ(probed, QStringList({"S", "T", "S", "T"}));
}

TEST_F(JellyfinBrowseTest, EmbyContinueWatchingSplitsOneResumeWindow)
{
    connect(FakeJellyfinServer::Dialect::emby);
    // A fixed clock keeps the age of the "stale" series the same on whatever day the test runs.
    // The scope is declared after the clock it refers to, so it ends first.
    ManualClock clock{QDateTime::fromString(QStringLiteral("2026-06-01T00:00:00Z"), Qt::ISODate).toMSecsSinceEpoch()};
    ScopedClock scoped{clock};
    // One tick is 100 ns, so 10000 ticks make 1 ms. m1 just reaches that and is resumed, m0 hasn't
    // been started and is dropped, and e1 at 9999 ticks is below 1 ms and therefore counts as a
    // next-up episode.
    server->onJson("GET", "/Users/user-1/Items/Resume", items(R"(
        {"Id":"m0","Type":"Movie","UserData":{"PlaybackPositionTicks":0}},
        {"Id":"m1","Type":"Movie","UserData":{"PlaybackPositionTicks":10000,"LastPlayedDate":"2026-05-01T00:00:00Z"}},
        {"Id":"e1","Type":"Episode","SeriesId":"recent","UserData":{"PlaybackPositionTicks":9999}},
        {"Id":"e2","Type":"Episode","SeriesId":"stale"},
        {"Id":"e3","Type":"Episode","SeriesId":"unknown"})"));
    // Dates the series: "recent" was played a day before the fixed clock, "stale" over a year
    // before it, and "unknown" gets no row. So e2 and e3 drop out.
    server->onJson("GET", "/Items", items(R"(
        {"Id":"p1","SeriesId":"recent","UserData":{"LastPlayedDate":"2026-05-31T00:00:00Z"}},
        {"Id":"p2","SeriesId":"stale","UserData":{"LastPlayedDate":"2025-01-01T00:00:00Z"}})"));

    const QList<MediaItem> row = test::runTask(client->fetchContinueWatching(std::nullopt));
    // e1 has no play date of its own and takes its series' date, 31 May, which puts it ahead of m1
    // from 1 May.
    EXPECT_EQ(idsOf(row), QStringList({"e1", "m1"}));
    EXPECT_EQ(row.first().lastViewedAt(),
              QDateTime::fromString(QStringLiteral("2026-05-31T00:00:00Z"), Qt::ISODate).toSecsSinceEpoch());

    const auto window = server->requestsTo("/Users/user-1/Items/Resume");
    // Both resumable and next-up entries are sorted out of this single answer. The window is
    // limited even though the caller gave no limit.
    ASSERT_EQ(window.size(), 1);
    EXPECT_EQ(decodedParam(window[0], "Limit"), QStringLiteral("300"));
    EXPECT_EQ(decodedParam(window[0], "Fields"),
              QStringLiteral("Overview,ProductionYear,OfficialRating,PremiereDate,DateCreated,UserDataLastPlayedDate"));
    const auto probe = server->requestsTo("/Items");
    // The three series are asked about together in one request, unlike the probe per series in the
    // Jellyfin dialect.
    ASSERT_EQ(probe.size(), 1);
    EXPECT_EQ(decodedParam(probe[0], "Limit"), QStringLiteral("192"));
    EXPECT_EQ(decodedParam(probe[0], "Filters"), QStringLiteral("IsPlayed"));
}

TEST_F(JellyfinBrowseTest, PageWalksAskEveryPageAndStopAtAServerIgnoringStartIndex)
{
    connect();
    // Numbers the rows by their absolute position, "e500" being the first of the second page, so a
    // page that comes back twice can be told by its ids.
    const auto page = [](int first, int count, std::optional<int> total) {
        QByteArray rows;
        for (int i = first; i < first + count; ++i)
            rows += (i > first ? "," : "") + QByteArray(R"({"Id":"e)") + QByteArray::number(i)
                    + R"(","Type":"Episode"})";
        return ScriptedResponse::json(items(rows, total));
    };
    // The call below doesn't say what kind of item it lists. A 404 here tells the client that the
    // id is no series, and the children are then read from "/Items".
    server->onStatus("GET", "/Shows/season-1/Seasons", 404);
    server->server().on("GET", "/Items", [&](const RecordedRequest &request) {
        const int start = decodedParam(request, "StartIndex").toInt();
        // Gives pages of 500, 500 and 234 rows. The total of 1234 is known from the first answer,
        // so no fourth request follows the short page.
        return page(start, std::min(500, 1234 - start), 1234);
    });
    EXPECT_EQ(test::runTask(client->fetchChildren(QStringLiteral("season-1"))).size(), 1234);
    QStringList starts;
    for (const RecordedRequest &request : server->requestsTo("/Items")) {
        starts.append(decodedParam(request, "StartIndex"));
        EXPECT_EQ(decodedParam(request, "Limit"), QStringLiteral("500"));
        EXPECT_EQ(decodedParam(request, "ParentId"), QStringLiteral("season-1"));
        EXPECT_EQ(decodedParam(request, "SortBy"), QStringLiteral("ParentIndexNumber,IndexNumber,SortName"));
    }
    EXPECT_EQ(starts, QStringList({"0", "500", "1000"}));
    // The pages are stored as one answer, under a key without StartIndex or Limit, so a cached
    // read gets the complete list.
    const std::optional<Json> cached = test::runTask(
            cache->get(QStringLiteral("srv-1/user-1"), QStringLiteral("/Items?ParentId=season-1&userId=user-1")));
    ASSERT_TRUE(cached);
    EXPECT_EQ((*cached)["TotalRecordCount"], 1234);

    // No total and full pages: the walk goes on until a short page; a server
    // that answers the first page whatever StartIndex says is stopped at once.
    server->server().clearRequests();
    server->server().on("GET", "/Items", [&](const RecordedRequest &request) {
        const int start = decodedParam(request, "StartIndex").toInt();
        // Rows per page are 500, 500 and 3, which makes 1003 rows in three requests; the page of 3
        // is the end mark, as no total is given.
        return page(start, start < 1000 ? 500 : 3, std::nullopt);
    });
    EXPECT_EQ(test::runTask(client->fetchChildren(QStringLiteral("season-1"))).size(), 1003);
    EXPECT_EQ(server->requestsTo("/Items").size(), 3);
    server->server().clearRequests();
    // The second answer starts with "e0" again. Its rows must not be added, or the walk would go
    // on for ever with full pages: hence 500 rows from two requests.
    server->server().on("GET", "/Items", [&](const RecordedRequest &) { return page(0, 500, std::nullopt); });
    EXPECT_EQ(test::runTask(client->fetchChildren(QStringLiteral("season-1"))).size(), 500);
    EXPECT_EQ(server->requestsTo("/Items").size(), 2);
}

TEST_F(JellyfinBrowseTest, ASeasonsChildrenAreListedByParentWithoutAskingForTheSeasonsOfASeries)
{
    connect();
    server->server().on("GET", "/Items",
                        ScriptedResponse::json(items(R"({"Id":"e1","Type":"Episode","ParentId":"season-1"})", 1)));
    server->onJson("GET", "/Shows/show-1/Seasons", items(R"({"Id":"season-1","Type":"Season"})", 1));
    // The kind tells the client that this is a season, so it goes straight to "/Items" without
    // trying the seasons listing first.
    EXPECT_EQ(test::runTask(client->fetchChildren(QStringLiteral("season-1"), MediaKind::season)).size(), 1);
    const QList<MediaItem> seasons = test::runTask(client->fetchChildren(QStringLiteral("show-1"), MediaKind::show));
    ASSERT_EQ(seasons.size(), 1);
    ASSERT_TRUE(seasons.first().isSeason());
    // Here no kind is passed; it is taken from the item itself, which must therefore have been
    // read as a season.
    EXPECT_EQ(test::runTask(client->fetchFolderChildren(seasons.first(), {})).size(), 1);
    // "/Shows/{id}/Seasons" takes a series id: a season's id is never sent there.
    EXPECT_TRUE(server->requestsTo("/Shows/season-1/Seasons").isEmpty());
    EXPECT_EQ(server->requestsTo("/Shows/show-1/Seasons").size(), 1);
    // One listing through fetchChildren and one through fetchFolderChildren; the show's own
    // listing went to the seasons path.
    EXPECT_EQ(server->requestsTo("/Items").size(), 2);
}

TEST_F(JellyfinBrowseTest, ConcurrentItemLoadsShareOneRequestAndFallBackToTheCache)
{
    connect();
    server->server().on("GET", "/Items/i1", ScriptedResponse::json(R"({"Id":"i1","Type":"Movie","Name":"Film"})"));
    // QCoro tasks start running when they are created, so all three loads are under way before the
    // first is waited for. That overlap is what lets them share a request.
    std::vector<QCoro::Task<std::optional<MediaItem>>> loads;
    for (int i = 0; i < 3; ++i)
        loads.push_back(client->fetchItem(QStringLiteral("i1")));
    for (auto &load : loads) {
        const std::optional<MediaItem> item = test::runTask(std::move(load));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title(), QStringLiteral("Film"));
    }
    ASSERT_EQ(server->requestsTo("/Items/i1").size(), 1);
    // Jellyfin reads one item for the user named in the query.
    EXPECT_EQ(server->requestsTo("/Items/i1").first().query.queryItemValue(QStringLiteral("userId")),
              QStringLiteral("user-1"));
    // Sharing ends with the load: a later fetchItem asks the server again although the item is in
    // the cache by now.
    ASSERT_TRUE(test::runTask(client->fetchItem(QStringLiteral("i1"))));
    EXPECT_EQ(server->requestsTo("/Items/i1").size(), 2);
    // Fresh in the cache: no request.
    EXPECT_TRUE(test::runTask(client->requests().fetchItemFreshCacheFirst(QStringLiteral("i1"))));
    EXPECT_EQ(server->requestsTo("/Items/i1").size(), 2);

    // Deleted on the server: none, whatever the cache holds; a server error fails.
    server->onStatus("GET", "/Items/i1", 404);
    EXPECT_FALSE(test::runTask(client->fetchItem(QStringLiteral("i1"))));
    server->onStatus("GET", "/Items/i1", 500);
    // An answered error isn't replaced by the cached copy, which would hide that the server is
    // failing.
    EXPECT_THROW(test::runTask(client->fetchItem(QStringLiteral("i1"))), MediaServerHttpException);
    // The network down: the cached copy, else the transport error.
    server->server().on("GET", "/Items/i1", ScriptedResponse::closeConnection());
    server->server().on("GET", "/Items/i2", ScriptedResponse::closeConnection());
    // The title still comes back after the 404 and the 500 above, so neither of them removed the
    // cached row. i2 was never loaded and has nothing to fall back on.
    const std::optional<MediaItem> offline = test::runTask(client->fetchItem(QStringLiteral("i1")));
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->title(), QStringLiteral("Film"));
    EXPECT_THROW(test::runTask(client->fetchItem(QStringLiteral("i2"))), MediaServerHttpException);
}

TEST_F(JellyfinBrowseTest, LibrariesAreSharedAndLeaveOutCollectionsAndPlaylists)
{
    connect();
    // Jellyfin's user views ("/UserViews", the user in the query since 10.9).
    server->server().on("GET", "/UserViews", ScriptedResponse::json(items(R"(
        {"Id":"m","Name":"Movies","CollectionType":"movies"},
        {"Id":"b","Name":"Sets","CollectionType":"BoxSets"},
        {"Id":"p","Name":"Lists","CollectionType":"playlists"},
        {"Id":"f","Name":"Folders"})")));
    // Both calls are started before either is waited for, otherwise the second would send its own
    // request.
    auto first = client->fetchLibraries();
    auto second = client->fetchLibraries();
    QStringList names;
    for (const MediaLibrary &library : test::runTask(std::move(first)))
        names.append(library.name);
    // "BoxSets" is left out in spite of its capitals, so the type is compared without regard to
    // case. "Folders" has no collection type at all and stays.
    EXPECT_EQ(names, QStringList({"Movies", "Folders"}));
    EXPECT_EQ(test::runTask(std::move(second)).size(), 2);
    ASSERT_EQ(server->requestsTo("/UserViews").size(), 1);
    EXPECT_EQ(server->requestsTo("/UserViews").first().query.queryItemValue("userId"), QStringLiteral("user-1"));
    // Once the shared load is over, the next call asks again.
    test::runTask(client->fetchLibraries());
    EXPECT_EQ(server->requestsTo("/UserViews").size(), 2);
}

// A hundred thousand rows of `json` (its "%1" the row's number), as a list.
QByteArray jellyfinLyingRows(const char *json, int count = 100'000)
{
    QByteArray rows;
    // Reserves a rough 48 bytes per row to save repeated growing; longer rows still fit, as the
    // array grows by itself.
    rows.reserve(qsizetype(count) * 48);
    for (int i = 0; i < count; ++i) {
        if (i)
            rows += ',';
        // Replaces in a fresh copy for each row, because replace() changes the array it is called
        // on and the placeholder would be gone after row 0.
        rows += QByteArray(json).replace("%1", QByteArray::number(i));
    }
    return rows;
}

// Counts over the whole log, so a caller has to clear it before the call it wants to measure.
int jellyfinDroppedLines()
{
    int lines = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        lines += entry.message.contains(u"the rest is dropped");
    return lines;
}

// A lying server: every list holds a hundred thousand rows whatever was
// asked, a hundred thousand libraries, a record with texts of megabytes and
// times no clock shows. The client takes what it asked for and says so once
// an answer; every text a screen shows is cut, the times are dropped, and the
// large answer's record is kept without the answer.
TEST_F(JellyfinBrowseTest, ALyingServersListsAndTextsAreCutToWhatWasAskedFor)
{
    connect();
    // This path answers with a bare array and no "Items" object around it, so the brackets are
    // added here.
    server->onJson("GET", "/Items/Latest", "[" + jellyfinLyingRows(R"({"Id":"n%1","Type":"Movie","Name":"N"})") + "]");
    MemoryLogOutput::clearLogs();
    const QList<MediaHub> home = test::runTask(client->fetchGlobalHubs());
    ASSERT_EQ(home.size(), 1);
    // The expected length is read from the request, so the test holds for whatever length the
    // client asks for. The check against 0 catches a missing Limit, which would also convert to 0.
    const qsizetype asked = decodedParam(server->requestsTo("/Items/Latest").first(), "Limit").toInt();
    EXPECT_GT(asked, 0);
    EXPECT_EQ(home.first().items.size(), asked);
    EXPECT_EQ(jellyfinDroppedLines(), 1);

    // The home's Continue Watching: what to resume and what comes next, each
    // asked for the row's length.
    server->onJson("GET", "/UserItems/Resume",
                   items(jellyfinLyingRows(
                           R"({"Id":"r%1","Type":"Movie","Name":"R","UserData":{"PlaybackPositionTicks":10000000}})")));
    server->onJson("GET", "/Shows/NextUp", items(jellyfinLyingRows(R"({"Id":"u%1","Type":"Episode","Name":"U"})")));
    MemoryLogOutput::clearLogs();
    // The limit applies to each of the two lists and again to the merged row: up to 40 rows are
    // taken and 20 remain.
    EXPECT_EQ(test::runTask(client->fetchContinueWatching(20)).size(), 20);
    EXPECT_EQ(decodedParam(server->requestsTo("/UserItems/Resume").last(), "Limit"), QStringLiteral("20"));
    EXPECT_EQ(decodedParam(server->requestsTo("/Shows/NextUp").last(), "Limit"), QStringLiteral("20"));
    EXPECT_EQ(jellyfinDroppedLines(), 2);

    server->onJson("GET", "/UserViews",
                   items(jellyfinLyingRows(R"({"Id":"v%1","Name":"Films","CollectionType":"movies"})")));
    // This request has no limit of its own to hold the answer to, so a fixed bound applies.
    EXPECT_EQ(test::runTask(client->fetchLibraries()).size(), answer_bounds::kMaxLibraries);

    // The stated total agrees with the rows sent; the page is still cut to the 50 that were asked
    // for.
    server->onJson("GET", "/Items", items(jellyfinLyingRows(R"({"Id":"m%1","Type":"Movie","Name":"M"})"), 100'000));
    LibraryQuery query;
    query.limit = 50;
    EXPECT_EQ(test::runTask(client->fetchLibraryPagedContent(QStringLiteral("lib"), MediaKind::movie, query))
                      .items.size(),
              50);

    // A record past the size at which an answer is kept decoded.
    const QByteArray name(1 << 20, 'n');
    const QByteArray overview(9 << 20, 'o');
    // The run time is the largest 64-bit number, some 29,000 years in ticks, and the position is
    // -1 ms. Both must come out as missing, not as clamped values.
    server->onJson("GET", "/Items",
                   items(R"({"Id":"big","Type":"Movie","Name":")" + name + R"(","Overview":")" + overview
                         + R"(","RunTimeTicks":9223372036854775807,"UserData":{"PlaybackPositionTicks":-10000}})"));
    const LibraryPage<MediaItem> page =
            test::runTask(client->fetchLibraryPagedContent(QStringLiteral("lib"), MediaKind::movie, query));
    ASSERT_EQ(page.items.size(), 1);
    const MediaItem &big = page.items.first();
    EXPECT_EQ(big.title().value_or(QString()).size(), answer_bounds::kMaxNameLength);
    EXPECT_EQ(big.summary().value_or(QString()).size(), answer_bounds::kMaxTextLength);
    EXPECT_EQ(big.durationMs(), std::nullopt);
    EXPECT_EQ(big.viewOffsetMs(), std::nullopt);
    ASSERT_TRUE(big.raw());
    // The raw record is held on to by the item, so cutting the parsed summary alone would leave
    // the 9 MiB text in memory.
    EXPECT_LE(qsizetype(big.raw()->get().value("Overview", std::string()).size()), answer_bounds::kMaxTextLength);
}

TEST_F(JellyfinBrowseTest, LibraryContentFillsTheKindAndReadsTheArtistsTotal)
{
    connect();
    server->onJson("GET", "/Items", items(R"({"Id":"s1","Type":"Series"})", 1));
    LibraryQuery query;
    query.limit = 50;
    // No kinds are given, so the library's own kind decides and show becomes "Series".
    test::runTask(client->fetchLibraryPagedContent(QStringLiteral("lib"), MediaKind::show, query));
    // Kinds given by the caller take the place of the library's kind and don't add to it.
    query.includeKinds = {MediaKind::movie, MediaKind::episode};
    test::runTask(client->fetchLibraryPagedContent(QStringLiteral("lib"), MediaKind::show, query));
    const auto listings = server->requestsTo("/Items");
    ASSERT_EQ(listings.size(), 2);
    EXPECT_EQ(decodedParam(listings[0], "IncludeItemTypes"), QStringLiteral("Series"));
    EXPECT_EQ(decodedParam(listings[0], "ParentId"), QStringLiteral("lib"));
    EXPECT_EQ(decodedParam(listings[1], "IncludeItemTypes"), QStringLiteral("Movie,Episode"));

    QByteArray rows;
    for (int i = 0; i < 100; ++i)
        rows += (i ? "," : "") + QByteArray(R"({"Id":"a)") + QByteArray::number(i) + R"(","Type":"MusicArtist"})";
    // The server reports a total of 0 although it sends 100 rows, so the total can't be taken at
    // face value.
    server->onJson("GET", "/Artists/AlbumArtists", items(rows, 0));
    LibraryQuery artists;
    artists.limit = 100;
    const LibraryPage<MediaItem> page =
            test::runTask(client->fetchLibraryPagedContent(QStringLiteral("music"), MediaKind::artist, artists));
    // A full page of 100 for a limit of 100 suggests that more may follow, so the total becomes 0
    // + 100 + 1 = 101, just enough for the caller to ask for another page.
    EXPECT_EQ(page.totalCount, 101);
    EXPECT_EQ(page.items.size(), 100);
    const auto request = server->requestsTo("/Artists/AlbumArtists").first();
    // The path already selects album artists, so the type and recursion parameters of an ordinary
    // listing are left out.
    EXPECT_FALSE(request.query.hasQueryItem(QStringLiteral("IncludeItemTypes")));
    EXPECT_FALSE(request.query.hasQueryItem(QStringLiteral("Recursive")));
}

TEST_F(JellyfinBrowseTest, FiltersOfBothDialects)
{
    connect();
    server->onJson("GET", "/Items/Filters", R"({"Genres":["b","A"],"Years":[2019,2021,2020],"Tags":[]})");
    const LibraryFilterResult jellyfin =
            test::runTask(client->fetchLibraryFiltersWithValues(QStringLiteral("lib"), MediaKind::movie));
    // Two flags plus genre and year make four; the empty "Tags" list gives no filter.
    EXPECT_EQ(jellyfin.filters.size(), 4);
    // Years are put newest first, whatever order the server sends: 2019, 2021, 2020 begins with
    // 2021.
    EXPECT_EQ(jellyfin.values.value(QStringLiteral("year")).first().key, QStringLiteral("2021"));
    EXPECT_EQ(decodedParam(server->requestsTo("/Items/Filters").first(), "ParentId"), QStringLiteral("lib"));
    // A server that cannot be reached leaves the two flags; another failure fails.
    server->server().on("GET", "/Items/Filters", ScriptedResponse::closeConnection());
    MemoryLogOutput::clearLogs();
    EXPECT_EQ(test::runTask(client->fetchLibraryFiltersWithValues(QStringLiteral("lib"), MediaKind::movie))
                      .filters.size(),
              2);
    // The log says what happened: the connection failed, nothing timed out.
    QStringList said;
    // Other lines may be logged as well, so those naming the path are picked out. Comparing the
    // whole list also proves that the failure is logged once.
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        if (entry.message.contains(u"/Items/Filters"))
            said << entry.message;
    EXPECT_EQ(said,
              QStringList({QStringLiteral("JellyfinClient: /Items/Filters could not connect (filters disabled)")}));
    server->onStatus("GET", "/Items/Filters", 500);
    EXPECT_THROW(test::runTask(client->fetchLibraryFiltersWithValues(QStringLiteral("lib"), MediaKind::movie)),
                 MediaServerHttpException);

    // Replaces the server, so none of the answers scripted above apply from here on.
    connect(FakeJellyfinServer::Dialect::emby);
    // Emby is asked for each filter on a path of its own, so each can fail by itself.
    server->onJson("GET", "/Genres", items(R"({"Name":"Drama"},{"Name":""})"));
    server->onJson("GET", "/Years", items(R"({"Name":"2020"})"));
    server->onJson("GET", "/OfficialRatings", items(R"({"Name":"PG"})"));
    server->onStatus("GET", "/Tags", 500);
    const LibraryFilterResult emby =
            test::runTask(client->fetchLibraryFiltersWithValues(QStringLiteral("lib"), MediaKind::movie));
    QStringList names;
    for (const MediaFilter &filter : emby.filters)
        names.append(filter.filter);
    // The failed "/Tags" request costs its own filter and nothing else, whereas the 500 on
    // Jellyfin's single filter path failed the whole call.
    EXPECT_EQ(names, QStringList({"unwatched", "favorite", "genre", "year", "contentRating"}));
    EXPECT_EQ(decodedParam(server->requestsTo("/Genres").first(), "UserId"), QStringLiteral("user-1"));
}

TEST_F(JellyfinBrowseTest, HubsOfLibrariesAndTheirContinuations)
{
    connect();
    server->onJson("GET", "/Items/Latest", R"([{"Id":"n1","Type":"Movie"}])");
    server->onJson("GET", "/UserItems/Resume", items(R"({"Id":"r1","Type":"Movie"})"));
    server->onJson("GET", "/Shows/NextUp", items(R"({"Id":"x1","Type":"Episode","SeriesId":"S"})"));

    QStringList keys;
    // Joins key and title so that one comparison covers both, and the order of the hubs too.
    for (const MediaHub &hub :
         test::runTask(client->fetchLibraryHubs(QStringLiteral("L"), MediaKind::movie, QStringLiteral("Films"))))
        keys.append(hub.hubKey + QLatin1Char('/') + hub.title);
    EXPECT_EQ(
            keys,
            QStringList({"library.L.continue/Continue Watching in Films", "library.L.recent/Recently Added in Films"}));
    // Films have no next episode, so a movie library doesn't spend a request on it.
    EXPECT_TRUE(server->requestsTo("/Shows/NextUp").isEmpty());
    EXPECT_EQ(
            test::runTask(client->fetchLibraryHubs(QStringLiteral("L"), MediaKind::show, QStringLiteral("TV"))).size(),
            3);
    // The last argument turns the continue-watching part off, which leaves recently added.
    EXPECT_EQ(test::runTask(client->fetchLibraryHubs(QStringLiteral("L"), MediaKind::movie, QStringLiteral("Films"),
                                                     std::nullopt, false))
                      .size(),
              1);
    const QList<MediaHub> home = test::runTask(client->fetchGlobalHubs());
    ASSERT_EQ(home.size(), 1);
    // Continue watching isn't among the global hubs although the resume path would answer; it is
    // fetched by its own call.
    EXPECT_EQ(home.first().hubKey, QStringLiteral("home.recent"));

    // A failing query empties its hub and marks the diagnostics.
    server->onStatus("GET", "/UserItems/Resume", 500);
    // Filled in through a pointer: a failing hub doesn't throw, so this is how a caller tells an
    // empty library from a failed query.
    HubFetchDiagnostics diagnostics;
    EXPECT_EQ(test::runTask(client->fetchLibraryHubs(QStringLiteral("L"), MediaKind::movie, QStringLiteral("Films"),
                                                     std::nullopt, true, &diagnostics))
                      .size(),
              1);
    EXPECT_TRUE(diagnostics.failed);
    EXPECT_FALSE(diagnostics.cancelled);

    // The arguments after the key are page size and start. With nothing to add past row 50 the
    // total is given as 50, so the caller sees that it has reached the end.
    const LibraryPage<MediaItem> albums =
            test::runTask(client->fetchMoreHubItemsPage(QStringLiteral("library.L.latestalbums"), 50, 50));
    EXPECT_TRUE(albums.items.isEmpty());
    EXPECT_EQ(albums.totalCount, 50);
    // Neither key names a hub that can be continued: one belongs to an item and the other lacks
    // the part after the library id.
    for (const char *key : {"item.i1.similar", "library.L"})
        EXPECT_EQ(test::runTask(client->fetchMoreHubItemsPage(QString::fromLatin1(key), 50, 0)).totalCount, 0) << key;
    // Resume requests from the hub calls above would otherwise be the first ones found below.
    server->server().clearRequests();
    server->onJson("GET", "/UserItems/Resume", items(R"({"Id":"r1","Type":"Movie"})", 21));
    // The hub key alone carries what is needed: "L" becomes the parent and "continue" selects the
    // resume query.
    test::runTask(client->fetchMoreHubItemsPage(QStringLiteral("library.L.continue"), 10, 20));
    const RecordedRequest continuation = server->requestsTo("/UserItems/Resume").first();
    EXPECT_EQ(decodedParam(continuation, "ParentId"), QStringLiteral("L"));
    EXPECT_EQ(decodedParam(continuation, "StartIndex"), QStringLiteral("20"));
}

TEST_F(JellyfinBrowseTest, FolderListingsPutFoldersFirstAndExtrasAreListedOnce)
{
    connect(FakeJellyfinServer::Dialect::emby);
    // Both queries go to the same path, and the one for folders is recognised by its type filter.
    server->server().on("GET", "/Items", [](const RecordedRequest &request) {
        if (request.query.hasQueryItem(QStringLiteral("IncludeItemTypes")))
            return ScriptedResponse::json(items(R"({"Id":"f2","Type":"Folder","Name":"beta"},
                                                  {"Id":"f1","Type":"CollectionFolder","SortName":"Alpha"})",
                                                2));
        return ScriptedResponse::json(items(R"({"Id":"v2","Type":"Movie","Name":"b"},
                                               {"Id":"v1","Type":"Video","IsFolder":true,"Name":"A"},
                                               {"Id":"v3","IsFolder":true,"Name":"c"})",
                                            3));
    });
    const QList<MediaItem> listed = test::runTask(client->fetchLibraryFolders(QStringLiteral("lib"), {}));
    // Folders come first by name without regard to case: Alpha, beta, c, where f1 is sorted by its
    // SortName. v3 has no type and counts as a folder through IsFolder, while v1 is a video in
    // spite of that flag and follows with the rest as A, b.
    EXPECT_EQ(idsOf(listed), QStringList({"f1", "f2", "v3", "v1", "v2"}));

    server->onJson("GET", "/Users/user-1/Items/m1/LocalTrailers", R"([{"Id":"t1","Type":"Trailer"},
                                                                      {"Id":"c1","Type":"Movie"}])");
    server->onJson("GET", "/Users/user-1/Items/m1/SpecialFeatures", R"([{"Id":"c1","Type":"Movie"},
                                                                        {"Id":"p1","Type":"Photo"},
                                                                        {"Id":"u1","Type":"Book"},
                                                                        {"Id":"e1","Type":"Episode"}])");
    // Trailers lead and the special features follow. c1 is in both answers and keeps its first
    // place; the photo and the book are left out, as they aren't playable video.
    EXPECT_EQ(idsOf(test::runTask(client->fetchExtras(QStringLiteral("m1")))), QStringList({"t1", "c1", "e1"}));
}

TEST_F(JellyfinBrowseTest, MusicHubsAndAnAbortedContinuation)
{
    connect(FakeJellyfinServer::Dialect::emby);
    server->onJson("GET", "/Users/user-1/Items/Latest", R"([{"Id":"al1","Type":"MusicAlbum"}])");
    // Both history hubs read this path and get the same track; what sets them apart is the sort
    // order checked below.
    server->onJson("GET", "/Items", items(R"({"Id":"t1","Type":"Audio"})"));
    QStringList keys;
    for (const MediaHub &hub :
         test::runTask(client->fetchLibraryHubs(QStringLiteral("M"), MediaKind::artist, QStringLiteral("Music"))))
        keys.append(hub.hubKey);
    EXPECT_EQ(keys, QStringList({"library.M.latestalbums", "library.M.recentlyplayed", "library.M.mostplayed"}));
    const auto history = server->requestsTo("/Items");
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(decodedParam(history[0], "SortBy"), QStringLiteral("DatePlayed"));
    EXPECT_EQ(decodedParam(history[1], "SortBy"), QStringLiteral("PlayCount"));
    // Without the part for what was played before, the latest albums are the one hub left.
    EXPECT_EQ(test::runTask(client->fetchLibraryHubs(QStringLiteral("M"), MediaKind::artist, QStringLiteral("Music"),
                                                     std::nullopt, false))
                      .size(),
              1);

    // A cancellation is never an empty answer.
    server->onJson("GET", "/Users/user-1/Items/Resume", items(R"({"Id":"e1","Type":"Episode","SeriesId":"S"})"));
    // Aborted before the call begins, so the outcome doesn't depend on timing.
    AbortController abort;
    abort.abort();
    try {
        test::runTask(client->fetchMoreHubItemsPage(QStringLiteral("library.M.nextup"), 10, 0, &abort));
        // Reached if the call returns normally, which would mean that the cancellation was passed
        // off as an empty page.
        ADD_FAILURE() << "no error";
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::cancelled);
    }
    // A key that can't be continued is a different case from a cancelled one: it gives an empty
    // list and doesn't throw.
    EXPECT_TRUE(test::runTask(client->fetchMoreHubItems(QStringLiteral("item.x.similar"))).isEmpty());
}

} // namespace zorvan
