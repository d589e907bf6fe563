/*
 * Checks how the client gathers whole play queues from paged listings: the descendants of a
 * container, the contents of a folder and the episodes of a show. The helpers below play a server
 * that cuts its rows by the StartIndex and Limit it is sent, so the number of recorded requests
 * shows when the client stops paging. Other tests fix the query of the listings, the fallback for
 * artists and the place of specials. The last two make a page fail or hang and require an
 * exception, so that a queue cut short is never taken for a complete one.
 */
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"

#include "app/composition/context/app_context.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/enum_names.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using Dialect = FakeJellyfinServer::Dialect;

// The rows [from, to) of a listing of `type` ("<prefix><n>"), with the total when given.
ScriptedResponse listingRows(int from, int to, const char *type, const char *prefix, std::optional<int> total)
{
    // An empty range, with `from` not below `to`, still gives an Items array, just without rows.
    Json items = Json::array();
    for (int i = from; i < to; ++i)
        items.push_back({{"Id", prefix + std::to_string(i)}, {"Type", type}});
    Json body = {{"Items", std::move(items)}};
    // Without a total the key is absent, not zero, so the client has to judge the end of the
    // listing by the size of the page.
    if (total)
        body["TotalRecordCount"] = *total;
    return ScriptedResponse::json(QByteArray::fromStdString(body.dump()));
}

// A listing of `count` rows served page by page as StartIndex and Limit ask,
// with its total unless `withTotal` is false.
FakeHttpServer::Responder pagedRows(int count, const char *type, const char *prefix, bool withTotal = true)
{
    // The lambda outlives this call and copies the two pointers, not the text behind them, so
    // `type` and `prefix` must be string literals or live as long as the responder.
    return [=](const RecordedRequest &request) {
        const int start = param(request, "StartIndex").toInt();
        // The end is cut to the row count: with 450 rows, StartIndex 400 and Limit 200 give the
        // rows 400 to 449. A start at or past the count gives an empty page.
        const int end = std::min(count, start + param(request, "Limit").toInt());
        return listingRows(start, end, type, prefix, withTotal ? std::optional<int>(count) : std::nullopt);
    };
}

} // namespace

TEST(JellyfinQueues, DescendantsAreReadInPagesOf200UnderTheirContainer)
{
    JellyfinClientFixture f;
    // 450 rows take two full pages and one of 50. The first and last ids below show that the pages
    // are joined in order.
    f.server.server().on("GET", "/Items", pagedRows(450, "Episode", "e"));
    const QList<MediaItem> items = runTask(f.client->fetchPlayableDescendants(QStringLiteral("show 1")));
    ASSERT_EQ(items.size(), 450);
    EXPECT_EQ(items.first().id(), "e0");
    EXPECT_EQ(items.last().id(), "e449");

    const auto sent = f.server.requestsTo("GET", "/Items");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(namesOf(sent[0]),
              (QStringList{"userId", "ParentId", "Recursive", "IncludeItemTypes", "StartIndex", "Limit", "Fields",
                           "EnableImageTypes", "ImageTypeLimit"}));
    EXPECT_EQ(param(sent[0], "userId"), f.userId());
    EXPECT_EQ(param(sent[0], "ParentId"), "show 1");
    EXPECT_EQ(param(sent[0], "Recursive"), "true");
    EXPECT_EQ(param(sent[0], "Fields"),
              "RecursiveItemCount,ChildCount,OriginalTitle,SortName,Overview,ProviderIds,MediaSources");
    EXPECT_EQ(param(sent[0], "EnableImageTypes"), "Primary,Backdrop,Logo");
    EXPECT_EQ(param(sent[0], "ImageTypeLimit"), "3");
    // Lists inside a value are sent as the server access layer encodes every
    // query value: the comma escaped.
    EXPECT_TRUE(sent[0].target.contains("IncludeItemTypes=Movie%2CEpisode%2CAudio")) << sent[0].target.toStdString();
    // The start advances by the page size: 0, 200, 400. The limit stays 200 on the last page too,
    // although just 50 rows are left.
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(param(sent[page], "StartIndex"), QString::number(page * 200));
        EXPECT_EQ(param(sent[page], "Limit"), "200");
    }
}

TEST(JellyfinQueues, EachListingAsksForItsOwnItemTypes)
{
    const struct
    {
        const char *name;
        // The common signature lets the table hold calls with different parameters. The paged call
        // returns a page object, so its lambda is a coroutine of its own that awaits the page and
        // hands on the items.
        std::function<QCoro::Task<QList<MediaItem>>(JellyfinClient &)> call;
        const char *types;
    } cases[] = {
            {"playable", [](JellyfinClient &c) { return c.fetchPlayableDescendants(QStringLiteral("c")); },
             "Movie,Episode,Audio"},
            {"folder", [](JellyfinClient &c) { return c.fetchPlayableFolderDescendants(QStringLiteral("c"), nullptr); },
             "Movie,Episode,Video,MusicVideo"},
            {"one page",
             [](JellyfinClient &c) -> QCoro::Task<QList<MediaItem>> {
                 // The caller's limit is not what the server is asked for.
                 co_return (co_await c.fetchPlayableDescendantsPage(QStringLiteral("c"), 50, 400)).items;
             },
             "Movie,Episode,Audio"},
    };
    for (const auto &c : cases) {
        JellyfinClientFixture f;
        // The total of 1 is reached by the first reply, so a second request would mean that the
        // client ignored it.
        f.server.onJson("GET", "/Items", R"({"Items":[{"Id":"m","Type":"Movie"}],"TotalRecordCount":1})");
        EXPECT_EQ(runTask(c.call(*f.client)).size(), 1) << c.name;
        const auto sent = f.server.requestsTo("GET", "/Items");
        ASSERT_EQ(sent.size(), 1) << c.name;
        // The folder listing adds Video and MusicVideo and leaves out Audio, unlike the other two.
        EXPECT_EQ(param(sent[0], "IncludeItemTypes"), c.types) << c.name;
        EXPECT_EQ(param(sent[0], "ParentId"), "c") << c.name;
        // Holds for the paged call as well: neither the 50 nor the 400 passed to it appears as the
        // limit.
        EXPECT_EQ(param(sent[0], "Limit"), "200") << c.name;
    }
}

TEST(JellyfinQueues, AnArtistWithNothingUnderItGivesTheTracksOfItsAlbums)
{
    JellyfinClientFixture f;
    // The reply depends on how the client asks: nothing lies under the artist as a parent, but a
    // query without ParentId finds two tracks.
    f.server.server().on("GET", "/Items", [](const RecordedRequest &request) {
        if (request.query.hasQueryItem(QStringLiteral("ParentId")))
            return ScriptedResponse::json(R"({"Items":[],"TotalRecordCount":0})");
        return ScriptedResponse::json(
                R"({"Items":[{"Id":"t1","Type":"Audio"},{"Id":"t2","Type":"Audio"}],"TotalRecordCount":2})");
    });
    const QList<MediaItem> tracks = runTask(f.client->fetchPlayableDescendants(QStringLiteral("artist")));
    EXPECT_EQ(idsOf(tracks), (QStringList{"t1", "t2"}));
    const auto sent = f.server.requestsTo("GET", "/Items");
    // The empty first listing is what triggers the second, so an artist costs two requests.
    ASSERT_EQ(sent.size(), 2);
    // AlbumArtistIds stands where ParentId stood, and the item types narrow to Audio. The rest of
    // the query has the shape of a normal descendants listing.
    EXPECT_EQ(namesOf(sent[1]),
              (QStringList{"userId", "AlbumArtistIds", "Recursive", "IncludeItemTypes", "StartIndex", "Limit", "Fields",
                           "EnableImageTypes", "ImageTypeLimit"}));
    EXPECT_EQ(param(sent[1], "AlbumArtistIds"), "artist");
    EXPECT_EQ(param(sent[1], "IncludeItemTypes"), "Audio");
}

TEST(JellyfinQueues, TheEpisodeQueueStopsAtTheTotalOrAShortPage)
{
    const struct
    {
        int episodes;
        bool withTotal;
        int requests;
    } cases[] = {
            {200, true, 1}, // the total is reached
            {200, false, 2}, // a full page without a total asks once more
            {199, false, 1}, // a short page is the last
            {450, true, 3},
    };
    // In the second row the first page holds 200 of 200 rows and names no total, so the client
    // cannot know that it is done. It asks again from 200, gets an empty page and stops. The size
    // check shows that this extra request adds no rows.
    for (const auto &c : cases) {
        JellyfinClientFixture f;
        f.server.server().on("GET", "/Shows/s 1/Episodes", pagedRows(c.episodes, "Episode", "e", c.withTotal));
        const auto queue = runTask(f.client->fetchClientSideEpisodeQueue(QStringLiteral("s 1")));
        ASSERT_TRUE(queue);
        EXPECT_EQ(queue->size(), c.episodes) << c.episodes << c.withTotal;
        EXPECT_EQ(f.server.requestsTo("GET", "/Shows/s 1/Episodes").size(), c.requests) << c.episodes << c.withTotal;
    }
}

TEST(JellyfinQueues, TheEpisodeQueueAsksForWatchOrderWithoutMissingEpisodes)
{
    for (Dialect dialect : {Dialect::jellyfin, Dialect::emby}) {
        JellyfinClientFixture f(dialect);
        // The route is registered with the decoded path, while the target check below looks at the
        // raw one. The slash in the id has to be sent as `%2F`, or it would split the id into two
        // path segments.
        f.server.onJson("GET", "/Shows/a/b/Episodes", R"({"Items":[],"TotalRecordCount":0})");
        EXPECT_TRUE(runTask(f.client->fetchClientSideEpisodeQueue(QStringLiteral("a/b")))->isEmpty());
        const auto sent = f.server.requestsTo("GET", "/Shows/a/b/Episodes");
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].target.startsWith("/Shows/a%2Fb/Episodes?")) << sent[0].target.toStdString();
        // Jellyfin's episodes route defines no IsVirtualUnaired (its IsMissing
        // covers unaired episodes) and no SortOrder; Emby's lists unaired ones
        // unless told not to.
        const bool emby = dialect == Dialect::emby;
        // The two lists differ by IsVirtualUnaired alone, which Emby gets right after IsMissing.
        EXPECT_EQ(namesOf(sent[0]),
                  emby ? (QStringList{"userId", "Fields", "StartIndex", "Limit", "SortBy", "IsMissing",
                                      "IsVirtualUnaired", "EnableImageTypes", "ImageTypeLimit"})
                       : (QStringList{"userId", "Fields", "StartIndex", "Limit", "SortBy", "IsMissing",
                                      "EnableImageTypes", "ImageTypeLimit"}));
        EXPECT_EQ(param(sent[0], "Fields"),
                  dialect == Dialect::emby
                          ? "UserData,PremiereDate,ProductionYear,OfficialRating,DateCreated,UserDataLastPlayedDate"
                          : "UserData,PremiereDate");
        EXPECT_EQ(param(sent[0], "StartIndex"), "0");
        EXPECT_EQ(param(sent[0], "Limit"), "200");
        EXPECT_EQ(param(sent[0], "IsMissing"), "false");
        if (emby)
            EXPECT_EQ(param(sent[0], "IsVirtualUnaired"), "false");
        // Season number first, then episode number, with the sort name to settle ties.
        EXPECT_EQ(param(sent[0], "SortBy"), "ParentIndexNumber,IndexNumber,SortName");
    }
}

TEST(JellyfinQueues, SpecialsMoveBehindTheSeasonsOnlyWhenTheSettingSaysSo)
{
    // The order of these declarations matters: the fixture holds a pointer to the preferences of
    // `context`, so `context` must be destroyed after it.
    TempDataRoot root;
    AppContext context(root.paths());
    const std::shared_ptr<SettingsService> settings = runTask(context.preferences().settings());
    JellyfinClientFixture f(Dialect::jellyfin, &context.preferences());
    // The server's order: the special first.
    f.server.onJson("GET", "/Shows/s/Episodes", R"({"Items":[
        {"Id":"sp","Type":"Episode","ParentIndexNumber":0,"IndexNumber":1},
        {"Id":"e1","Type":"Episode","ParentIndexNumber":1,"IndexNumber":1},
        {"Id":"e2","Type":"Episode","ParentIndexNumber":1,"IndexNumber":2}],"TotalRecordCount":3})");
    // The special is the row with ParentIndexNumber 0. Season 1 keeps its order in both cases, and
    // only "sp" changes place.
    const std::pair<SpecialsOrdering, QStringList> cases[] = {
            {SpecialsOrdering::respectServer, {"sp", "e1", "e2"}},
            {SpecialsOrdering::specialsLast, {"e1", "e2", "sp"}},
    };
    for (const auto &[ordering, expected] : cases) {
        // The setting changes between two fetches of the same client, so it must be read anew for
        // each queue and not kept from construction.
        runTask(SettingsCatalogue::specialsOrdering.writeTo(*settings, ordering));
        const auto queue = runTask(f.client->fetchClientSideEpisodeQueue(QStringLiteral("s")));
        ASSERT_TRUE(queue);
        EXPECT_EQ(idsOf(*queue), expected) << enumName(ordering).toStdString();
    }
}

TEST(JellyfinQueues, AFailedEpisodePageIsAnHttpError)
{
    JellyfinClientFixture f;
    // The body carries its own error text, but the message expected below is built from the
    // status: "HTTP 500", not "boom".
    f.server.onJson("GET", "/Shows/s/Episodes", R"({"error":"boom"})", 500);
    const std::exception_ptr failure = failureOf(f.client->fetchClientSideEpisodeQueue(QStringLiteral("s")));
    ASSERT_TRUE(failure);
    try {
        // There is no catch-all here, so an exception of another type leaves the test body and is
        // reported by GoogleTest.
        std::rethrow_exception(failure);
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::unknown);
        EXPECT_EQ(e.message(), "HTTP 500");
        EXPECT_EQ(e.statusCode(), 500);
    }
}

TEST(JellyfinQueues, AnAbortWhileAPageIsInFlightIsACancellationNotAPartialList)
{
    const struct
    {
        const char *name;
        const char *path;
        // The three calls return different types. Wrapping them as `Task<void>` drops the result,
        // since nothing but the way they end is checked here.
        std::function<QCoro::Task<void>(JellyfinClient &, AbortController *)> call;
    } cases[] = {
            {"descendants", "/Items",
             [](JellyfinClient &c, AbortController *abort) -> QCoro::Task<void> {
                 co_await c.fetchPlayableDescendants(QStringLiteral("c"), abort);
             }},
            {"folder", "/Items",
             [](JellyfinClient &c, AbortController *abort) -> QCoro::Task<void> {
                 co_await c.fetchPlayableFolderDescendants(QStringLiteral("c"), abort);
             }},
            {"episodes", "/Shows/s/Episodes",
             [](JellyfinClient &c, AbortController *abort) -> QCoro::Task<void> {
                 co_await c.fetchClientSideEpisodeQueue(QStringLiteral("s"), abort);
             }},
    };
    for (const auto &c : cases) {
        JellyfinClientFixture f;
        // A first full page of 400 arrives, the second never does.
        f.server.server().on("GET", c.path, ScriptedResponse::hang());
        // The queued reply is used up by the first request, after which the standing hang answers.
        // Its 200 rows of 400 make the client ask for a second page.
        f.server.server().enqueue("GET", c.path, listingRows(0, 200, "Movie", "m", 400));
        AbortController abort;
        std::exception_ptr failure;
        bool done = false;
        // As the coroutine refers to `run`, `abort`, `failure` and `done`, these have to outlive
        // it, which is why the lambda is stored before it is called.
        auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await c.call(*f.client, &abort);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        };
        auto task = run();
        // Waiting for the second request makes sure that 200 rows are already collected when the
        // abort comes. Aborting earlier would not show whether a partial list can leak out.
        ASSERT_TRUE(spinUntil([&] { return f.server.requestsTo("GET", c.path).size() == 2; })) << c.name;
        abort.abort();
        ASSERT_TRUE(spinUntil([&] { return done; })) << c.name;
        ASSERT_TRUE(failure) << c.name;
        try {
            std::rethrow_exception(failure);
        } catch (const MediaServerHttpException &e) {
            // The abort must arrive as its own error type, so that a caller can tell it from a
            // server failure such as the HTTP 500 above, which is of type `unknown`.
            EXPECT_EQ(e.type(), MediaServerHttpErrorType::cancelled) << c.name;
            EXPECT_EQ(e.message(), "Operation cancelled") << c.name;
        } catch (...) {
            ADD_FAILURE() << c.name << ": " << describeError(std::current_exception()).text.toStdString();
        }
    }
}
