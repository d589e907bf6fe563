/*
 * Checks how the client gathers play queues from paged listings: which requests it sends, when it
 * stops, how episodes are ordered and how failures surface. rows() builds the JSON of a page and
 * pages() serves the slice that a request asks for, so a test scripts a row count and compares the
 * result with the recorded requests. Scenarios use separate fixtures, which keeps the requests of
 * one out of the counts of another.
 */
#include "tests/app/services/jellyfin_client/parts/jellyfin_client_fixture.h"

#include "app/services/preference_services.h"
#include "app/services/settings_keys.h"
#include "app/services/settings_service.h"
#include "app/utils/abort_controller.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

const QString kItems = QStringLiteral("/Items");
// The space makes path escaping visible: the fake server is addressed by the decoded path, while
// the raw request target holds "s%201".
const QString kEpisodes = QStringLiteral("/Shows/s 1/Episodes");

// Ids carry the position in the whole listing, so the second page of 200 starts at "i200" and
// pages do not repeat ids. Without a total the key is left out altogether, which is not the same
// as sending 0.
QByteArray rows(int from, int count, const char *type, std::optional<int> total)
{
    Json items = Json::array();
    for (int i = from; i < from + count; ++i)
        items.push_back({{"Id", "i" + std::to_string(i)}, {"Type", type}, {"Name", "n"}});
    Json body = {{"Items", items}};
    if (total)
        body["TotalRecordCount"] = *total;
    return QByteArray::fromStdString(body.dump());
}

QStringList ids(const QList<MediaItem> &items)
{
    QStringList out;
    for (const MediaItem &item : items)
        out.append(item.id());
    return out;
}

// Answers a paged listing of `count` rows from StartIndex and Limit.
FakeHttpServer::Responder pages(int count, bool withTotal, const char *type = "Movie")
{
    // Captures by value because the responder is called after pages() has returned.
    return [=](const RecordedRequest &r) {
        const int start = r.query.queryItemValue(QStringLiteral("StartIndex")).toInt();
        const int limit = r.query.queryItemValue(QStringLiteral("Limit")).toInt();
        // Rows left after the start, capped by the limit: of 450 rows, starts 0, 200 and 400 give
        // 200, 200 and 50. A start beyond the end gives an empty page, not a negative count.
        const int n = std::max(0, std::min(limit, count - start));
        return ScriptedResponse::json(rows(start, n, type, withTotal ? std::optional<int>(count) : std::nullopt));
    };
}

} // namespace

TEST(JellyfinQueues, DescendantsPageTheContainerAndFallBackToTheAlbumArtist)
{
    JellyfinClientFixture f;
    f.server.server().on("GET", kItems, [](const RecordedRequest &r) {
        // Only the artist query has rows to return. The empty listing by "ParentId" is what makes
        // the client ask again with "AlbumArtistIds", this time for audio alone.
        if (r.query.hasQueryItem(QStringLiteral("AlbumArtistIds")))
            return ScriptedResponse::json(rows(0, 2, "Audio", 2));
        return ScriptedResponse::json(rows(0, 0, "Movie", 0));
    });
    const QList<MediaItem> tracks = runTask(f.client->fetchPlayableDescendants(QStringLiteral("ar")));
    EXPECT_EQ(ids(tracks), QStringList({"i0", "i1"}));
    const QList<RecordedRequest> sent = f.server.requestsTo(kItems);
    ASSERT_EQ(sent.size(), 2);
    const QString fields = QStringLiteral("RecursiveItemCount,ChildCount,OriginalTitle,SortName,Overview,ProviderIds,"
                                          "MediaSources");
    // The whole query text is compared, so the order of its parameters is checked along with their
    // values.
    EXPECT_EQ(JellyfinClientFixture::query(sent[0]),
              QStringLiteral("userId=user-1&ParentId=ar&Recursive=true&IncludeItemTypes=Movie,Episode,Audio"
                             "&StartIndex=0&Limit=200&Fields=")
                      + fields + QStringLiteral("&EnableImageTypes=Primary,Backdrop,Logo&ImageTypeLimit=3"));
    EXPECT_EQ(JellyfinClientFixture::query(sent[1]),
              QStringLiteral("userId=user-1&AlbumArtistIds=ar&Recursive=true&IncludeItemTypes=Audio"
                             "&StartIndex=0&Limit=200&Fields=")
                      + fields + QStringLiteral("&EnableImageTypes=Primary,Backdrop,Logo&ImageTypeLimit=3"));

    // 450 items come in three pages of 200; a folder asks for its video kinds.
    JellyfinClientFixture big;
    big.server.server().on("GET", kItems, pages(450, true));
    EXPECT_EQ(runTask(big.client->fetchPlayableFolderDescendants(QStringLiteral("f"), nullptr)).size(), 450);
    const QList<RecordedRequest> walked = big.server.requestsTo(kItems);
    ASSERT_EQ(walked.size(), 3);
    EXPECT_EQ(walked[2].query.queryItemValue(QStringLiteral("StartIndex")), QStringLiteral("400"));
    EXPECT_EQ(walked[0].query.queryItemValue(QStringLiteral("IncludeItemTypes")),
              QStringLiteral("Movie,Episode,Video,MusicVideo"));

    // One page always asks for 200, whatever limit the caller gave.
    JellyfinClientFixture one;
    one.server.server().on("GET", kItems, pages(450, true));
    const LibraryPage<MediaItem> page = runTask(one.client->fetchPlayableDescendantsPage(QStringLiteral("c"), 50, 200));
    EXPECT_EQ(page.items.size(), 200);
    // The total is the server's count for the whole listing, not the number of rows on this page.
    EXPECT_EQ(page.totalCount, 450);
    EXPECT_EQ(one.server.requestsTo(kItems).value(0).query.queryItemValue(QStringLiteral("Limit")),
              QStringLiteral("200"));

    // A server that ignores StartIndex cannot make the walk loop.
    JellyfinClientFixture stuck;
    // Each request gets the same ids, "i0" to "i199", while the total claims 1000. The second page
    // adds nothing new, so the walk ends there with 200 items and no duplicates.
    stuck.server.onJson("GET", kItems, rows(0, 200, "Movie", 1000));
    EXPECT_EQ(runTask(stuck.client->fetchPlayableDescendants(QStringLiteral("c"))).size(), 200);
    EXPECT_EQ(stuck.server.requestsTo(kItems).size(), 2);

    JellyfinClientFixture failing;
    failing.server.onStatus("GET", kItems, 500);
    // A failed page has to throw; an empty list would look like a container without playable
    // items.
    EXPECT_THROW(runTask(failing.client->fetchPlayableDescendants(QStringLiteral("c"))), MediaServerHttpException);
}

TEST(JellyfinQueues, EpisodeQueueStopsAtTheTotalOrAShortPage)
{
    const struct
    {
        int episodes;
        bool withTotal;
        int requests;
    } cases[] = {{200, true, 1}, {200, false, 2}, {450, true, 3}, {450, false, 3}, {0, true, 1}};
    // With a total of 200, one full page is enough. Without a total a full page might not be the
    // last, so an empty second one is needed. 450 episodes take three requests either way, because
    // the third page holds 50 rows. A total of 0 ends after the first request.
    for (const auto &c : cases) {
        JellyfinClientFixture f;
        f.server.server().on("GET", kEpisodes, pages(c.episodes, c.withTotal, "Episode"));
        const std::optional<QList<MediaItem>> queue =
                runTask(f.client->fetchClientSideEpisodeQueue(QStringLiteral("s 1")));
        // A show without episodes still yields a queue, just an empty one, so this holds for the
        // case of 0 as well.
        ASSERT_TRUE(queue);
        EXPECT_EQ(queue->size(), c.episodes) << c.episodes << " total " << c.withTotal;
        EXPECT_EQ(f.server.requestsTo(kEpisodes).size(), c.requests) << c.episodes << " total " << c.withTotal;
    }

    // The episode request in the Emby dialect, compared in full. Each of the three sort keys has
    // its own direction in "SortOrder".
    JellyfinClientFixture emby(FakeJellyfinServer::Dialect::emby);
    emby.server.server().on("GET", kEpisodes, pages(3, true, "Episode"));
    runTask(emby.client->fetchClientSideEpisodeQueue(QStringLiteral("s 1")));
    const RecordedRequest request = emby.server.requestsTo(kEpisodes).value(0);
    EXPECT_TRUE(request.target.startsWith("/Shows/s%201/Episodes?")) << request.target.toStdString();
    EXPECT_EQ(JellyfinClientFixture::query(request),
              QStringLiteral("userId=user-1&Fields=UserData,PremiereDate,ProductionYear,OfficialRating,DateCreated,"
                             "UserDataLastPlayedDate&StartIndex=0&Limit=200&IsMissing=false&IsVirtualUnaired=false"
                             "&SortBy=ParentIndexNumber,IndexNumber,SortName&SortOrder=Ascending,Ascending,Ascending"
                             "&EnableImageTypes=Primary,Backdrop,Logo&ImageTypeLimit=3"));

    JellyfinClientFixture failing;
    failing.server.onJson("GET", kEpisodes, R"({"error":"x"})", 503);
    // Caught by hand because type, status and text of the exception are all checked; ADD_FAILURE
    // covers a call that returns without throwing.
    try {
        runTask(failing.client->fetchClientSideEpisodeQueue(QStringLiteral("s 1")));
        ADD_FAILURE() << "no error";
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::unknown);
        EXPECT_EQ(e.statusCode(), 503);
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("HTTP 503"));
    }
}

TEST(JellyfinQueues, EpisodeQueueOrderFollowsTheSpecialsSetting)
{
    // Server order: a special first, then season 1 (aired after the special's date for episode 2).
    const QByteArray answer = R"({"Items":[
        {"Id":"sp","Type":"Episode","ParentIndexNumber":0,"IndexNumber":1,"PremiereDate":"2020-01-05T00:00:00Z"},
        {"Id":"e1","Type":"Episode","ParentIndexNumber":1,"IndexNumber":1,"PremiereDate":"2020-01-01T00:00:00Z"},
        {"Id":"e2","Type":"Episode","ParentIndexNumber":1,"IndexNumber":2,"PremiereDate":"2020-01-10T00:00:00Z"}],
        "TotalRecordCount":3})";
    // One answer, three orders. respectServer leaves it as received, and specialsLast moves the
    // season 0 entry to the end. With airDate the special lands between "e1" and "e2", since its
    // premiere lies between theirs.
    const struct
    {
        SpecialsOrdering ordering;
        QStringList order;
    } cases[] = {
            {SpecialsOrdering::respectServer, {"sp", "e1", "e2"}},
            {SpecialsOrdering::specialsLast, {"e1", "e2", "sp"}},
            {SpecialsOrdering::airDate, {"e1", "sp", "e2"}},
    };
    for (const auto &c : cases) {
        // A new data root for each case keeps the setting written by one from reaching the next.
        TempDataRoot root;
        PreferenceServices preferences(root.paths());
        const std::shared_ptr<SettingsService> settings = runTask(preferences.settings());
        runTask(SettingsCatalogue::specialsOrdering.writeTo(*settings, c.ordering));
        // The fixture is given a pointer to the preferences, so they are declared first and
        // destroyed after it. The setting was written above, before the client fetches anything.
        JellyfinClientFixture f(FakeJellyfinServer::Dialect::jellyfin, &preferences);
        f.server.onJson("GET", kEpisodes, answer);
        const std::optional<QList<MediaItem>> queue =
                runTask(f.client->fetchClientSideEpisodeQueue(QStringLiteral("s 1")));
        ASSERT_TRUE(queue);
        EXPECT_EQ(ids(*queue), c.order) << int(c.ordering);
    }
}

// Runs the same interruption through both walks. 600 rows need three pages, so stopping at the
// second leaves 200 rows already read, and these must not be returned as if they were the whole
// list.
TEST(JellyfinQueues, AnAbortDuringAPageRaisesInsteadOfAPartialList)
{
    for (const bool episodes : {false, true}) {
        JellyfinClientFixture f;
        AbortController abort;
        // The first page answers; the second is in flight when the abort fires.
        int served = 0;
        const QString path = episodes ? kEpisodes : kItems;
        f.server.server().on("GET", path, [&](const RecordedRequest &r) {
            // The abort fires while the second request is being answered, and the reply then
            // hangs, so the abort is what has to end the wait.
            if (++served == 2) {
                abort.abort();
                return ScriptedResponse::hang();
            }
            // pages() returns a responder, which is called at once with the current request.
            return pages(600, true, "Episode")(r);
        });
        try {
            if (episodes)
                runTask(f.client->fetchClientSideEpisodeQueue(QStringLiteral("s 1"), &abort));
            else
                runTask(f.client->fetchPlayableDescendants(QStringLiteral("c"), &abort));
            ADD_FAILURE() << "no error, episodes " << episodes;
        } catch (const MediaServerHttpException &e) {
            // A type of its own lets callers tell an abort from a server failure such as the 503
            // above, which is reported as unknown.
            EXPECT_EQ(e.type(), MediaServerHttpErrorType::cancelled);
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Operation cancelled"));
        }
    }
}
