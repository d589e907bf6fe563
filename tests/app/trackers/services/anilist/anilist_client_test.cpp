// AniList's GraphQL client against a loopback fake of its endpoint: the frame
// (body, token, failures), the variables each operation sends, and how the
// answers are read into pages, snapshots and scores.

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/anilist/anilist_client.h"
#include "app/utils/clock.h"
#include "tests/support/coro.h"
#include "tests/support/fake_anilist_api.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::anilist_client_tests {

// Runs the task through failureOf and hands the error to visitError, which calls the lambda with
// it as an E. The error is copied into the optional, so the caller can still read it after the
// exception_ptr is gone. The result stays empty when the lambda is not called, so tests assert on
// it before they read fields.
template <typename E, typename T>
std::optional<E> failureAs(QCoro::Task<T> &&task)
{
    const std::exception_ptr error = failureOf(std::move(task));
    std::optional<E> found;
    visitError<E>(error, [&](const E &e) { found = e; });
    return found;
}

// The MAL id is the AniList id plus 1000, so media(1) carries idMal 1001 and a reader that swapped
// the two would fail the id checks. Passing true for adult is what makes an item a candidate for
// filtering.
Json media(qint64 id, bool adult = false)
{
    return Json{{"id", id},
                {"idMal", id + 1000},
                {"title", {{"romaji", "Title " + std::to_string(id)}}},
                {"isAdult", adult}};
}

// Every test gets its own fake endpoint and a client already bound to a session. A test scripts
// answers on api, runs a client task to its end, then inspects either the result or the request
// the fake recorded.
class AnilistClientTest : public ::testing::Test
{
protected:
    // The client is made in the body because it needs the endpoint and clients of api, which as a
    // member is already built by then. The callback captures this, so the client must not report a
    // refused session after the fixture is gone.
    AnilistClientTest()
    {
        MemoryLogOutput::clearLogs();
        TrackerSession session;
        session.service = TrackerService::anilist;
        session.accessToken = QStringLiteral("ani-token");
        session.expiresAt = 4'000'000'000;
        session.createdAt = 1'700'000'000;
        client = std::make_shared<AnilistClient>(session, api.endpoint(), api.clients(), [this] { ++invalidated; });
    }
    // Disposes the client while the other members still exist. The client is also declared last,
    // so its pointer is released before the fake and the clock it was used with.
    ~AnilistClientTest() override { client->dispose(); }

    // Needs at least one recorded request, since back() on an empty list is undefined. Read what
    // you need from it before the next task runs, because that task adds another call.
    const FakeAnilistApi::Call &lastCall() const { return api.calls().back(); }

    // Must stay above the ScopedClock, which is built from it and has to be destroyed first.
    ManualClock clock;
    ScopedClock scoped{clock};
    FakeAnilistApi api;
    // Counts how often the client reported its session as refused.
    int invalidated = 0;
    std::shared_ptr<AnilistClient> client;
};

// Pins the request byte for byte. An operation without variables must leave the key out of the
// body altogether, not send it as null or as an empty object.
TEST_F(AnilistClientTest, AQueryIsOnePostWithTheDocumentAndItsVariables)
{
    api.answer(QStringLiteral("Viewer { name }"), FakeAnilistApi::data(Json{{"Viewer", {{"name", "Spike"}}}}));
    EXPECT_EQ(runTask(client->getViewerName()), QStringLiteral("Spike"));
    ASSERT_EQ(api.calls().size(), 1);
    const FakeAnilistApi::Call &call = lastCall();
    EXPECT_EQ(call.query, QStringLiteral("query { Viewer { name } }"));
    EXPECT_TRUE(call.variables.is_null());
    EXPECT_EQ(call.request.body, R"({"query":"query { Viewer { name } }"})");
    EXPECT_EQ(call.request.method, "POST");
    EXPECT_EQ(call.request.target, "/");
    EXPECT_EQ(call.request.header("Authorization"), "Bearer ani-token");
    EXPECT_EQ(call.request.header("Content-Type"), "application/json");
    EXPECT_EQ(call.request.header("Accept"), "application/json");

    // The id arrives as the string "42" and is still read as the number 42.
    api.answer(QStringLiteral("Viewer { id }"), FakeAnilistApi::data(Json{{"Viewer", {{"id", "42"}}}}));
    EXPECT_EQ(runTask(client->getViewerId()), 42);
    EXPECT_EQ(lastCall().query, QStringLiteral("query { Viewer { id } }"));
    // The new answer for the same fragment takes the place of the one above. A null Viewer has to
    // end in a StateError, since there is no sensible id to fall back to.
    api.answer(QStringLiteral("Viewer { id }"), FakeAnilistApi::data(Json{{"Viewer", nullptr}}));
    const auto noId = failureAs<StateError>(client->getViewerId());
    ASSERT_TRUE(noId);
    EXPECT_EQ(noId->message(), QStringLiteral("AniList: Viewer response did not include an id"));
}

// Walks one operation through the ways an answer can go wrong. Most of these must leave the
// session alone, so the order matters: the invalidation counter is checked at zero before the 401
// is sent.
TEST_F(AnilistClientTest, FailuresOfTheFrame)
{
    const QString viewer = QStringLiteral("Viewer { name }");
    // A numeric Retry-After is passed on as it stands, so "30" gives 30.
    api.answerNext(viewer, ScriptedResponse::withStatus(429).header("Retry-After", "30"));
    const auto limited = failureAs<TrackerRateLimitException>(client->getViewerName());
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->retryAfter(), 30);
    // Retry-After may also be an HTTP date. That form is not turned into a delay: the error is
    // still a rate limit, but without a retry time.
    api.answerNext(viewer, ScriptedResponse::withStatus(429).header("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"));
    EXPECT_EQ(failureAs<TrackerRateLimitException>(client->getViewerName())->retryAfter(), std::nullopt);

    // A non-empty errors array wins over usable data in the same body. HTTP 200 alone is therefore
    // no proof of success, and the category is what tells this failure from a plain status
    // failure.
    api.answerNext(viewer, ScriptedResponse::json(R"({"errors":[{"message":"x"}],"data":{"Viewer":{"name":"a"}}})"));
    const auto graphql = failureAs<TrackerApiException>(client->getViewerName());
    ASSERT_TRUE(graphql);
    EXPECT_EQ(graphql->toString(), QStringLiteral("TrackerApiException(anilist, HTTP 200, graphqlErrors)"));
    // An empty errors array counts as no error, so the data beside it is used.
    api.answerNext(viewer, ScriptedResponse::json(R"({"errors":[],"data":{"Viewer":{"name":"a"}}})"));
    EXPECT_EQ(runTask(client->getViewerName()), QStringLiteral("a"));

    // 201 is in the list because the client accepts 200 and not the whole 2xx range. These
    // failures carry the status but no category, unlike the GraphQL one above.
    for (const int status : {201, 404, 500}) {
        api.answerNext(viewer, ScriptedResponse::json("{}", status));
        const auto failure = failureAs<TrackerApiException>(client->getViewerName());
        ASSERT_TRUE(failure) << status;
        EXPECT_EQ(failure->statusCode(), status);
        EXPECT_FALSE(failure->category().has_value());
    }
    // A body that is not JSON, and below it JSON that is not an object, must both fail. Just the
    // failure is checked here, not its type.
    api.answerNext(viewer, ScriptedResponse::text("<html>"));
    EXPECT_TRUE(failureOf(client->getViewerName()));
    api.answerNext(viewer, ScriptedResponse::json("[]"));
    EXPECT_TRUE(failureOf(client->getViewerName()));
    // Rate limits, GraphQL errors, odd statuses and unreadable bodies have all passed by now, and
    // none of them may cost the user the session.
    EXPECT_EQ(invalidated, 0);

    // A 401 is the one answer here that ends the session: the error is marked permanent and the
    // callback runs exactly once.
    api.answerNext(viewer, ScriptedResponse::withStatus(401));
    const auto refused = failureAs<TrackerAuthException>(client->getViewerName());
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->permanent());
    EXPECT_EQ(refused->statusCode(), 401);
    EXPECT_EQ(refused->toString(), QStringLiteral("TrackerAuthException(anilist): Session invalidated (401)"));
    EXPECT_EQ(invalidated, 1);
}

// No answers are scripted and the results are ignored, because what matters is the variables that
// left the client. For the browse calls the page size comes before the page number, while the
// planning calls take user, chunk and chunk size.
TEST_F(AnilistClientTest, PageVariablesAreKeptInTheirLimits)
{
    // With just the text given, the defaults are page 1 and 30 items. A search also leaves the
    // characters out of its query, while the trending call below asks for six per item.
    runTask(client->searchAnime(QStringLiteral("bebop")));
    EXPECT_EQ(lastCall().variables,
              (Json{{"page", 1}, {"perPage", 30}, {"sort", {"SEARCH_MATCH"}}, {"search", "bebop"}}));
    EXPECT_FALSE(lastCall().query.contains(QStringLiteral("characters(")));
    // Zero is raised to the lower limit for both values, giving one item on page 1.
    runTask(client->getTrendingAnime(0, 0));
    EXPECT_EQ(lastCall().variables, (Json{{"page", 1}, {"perPage", 1}, {"sort", {"TRENDING_DESC"}}}));
    EXPECT_TRUE(lastCall().query.contains(QStringLiteral("characters(page: 1, perPage: 6, sort: [ROLE, RELEVANCE])")));
    // A page size of 80 is cut to 50, while page 3 is passed through unchanged.
    runTask(client->getPopularAnime(80, 3));
    EXPECT_EQ(lastCall().variables, (Json{{"page", 3}, {"perPage", 50}, {"sort", {"POPULARITY_DESC"}}}));
    // The negative page becomes 1, and 20 is within the limits and stays. Season and year are
    // added to the common page variables.
    runTask(client->getSeasonalAnime(QStringLiteral("SPRING"), 2024, 20, -1));
    EXPECT_EQ(lastCall().variables,
              (Json{{"page", 1},
                    {"perPage", 20},
                    {"sort", {"POPULARITY_DESC"}},
                    {"season", "SPRING"},
                    {"seasonYear", 2024}}));
    // Chunks have a limit of their own: chunk 0 becomes 1 and 1000 entries become 500, ten times
    // the page limit above.
    runTask(client->getPlanningPage(7, 0, 1000));
    EXPECT_EQ(lastCall().variables, (Json{{"userId", 7}, {"chunk", 1}, {"perChunk", 500}}));
    EXPECT_TRUE(lastCall().query.contains(QStringLiteral("sort: [ADDED_TIME_DESC]")));
    // Values within the limits pass unchanged. This variant asks for the two ids alone, which
    // keeps the answer small.
    runTask(client->getPlanningIdsPage(7, 2, 50));
    EXPECT_EQ(lastCall().variables, (Json{{"userId", 7}, {"chunk", 2}, {"perChunk", 50}}));
    EXPECT_TRUE(lastCall().query.contains(QStringLiteral("entries { media { id idMal } }")));
    // The flag asks for the cast, which adds castPerPage to the variables and to the declaration
    // at the head of the query.
    runTask(client->getAnimeDetail(5, true));
    EXPECT_EQ(lastCall().variables,
              (Json{{"id", 5}, {"castPerPage", 20}, {"relatedPerPage", 20}, {"staffPerPage", 8}}));
    EXPECT_TRUE(lastCall().query.startsWith(
            QStringLiteral("query ($id: Int!, $castPerPage: Int, $relatedPerPage: Int, $staffPerPage: Int)")));
    // Without the cast, the variable has to disappear from the query text as well as from the
    // values, since GraphQL rejects an operation that declares a variable it does not use.
    runTask(client->getAnimeDetail(5, false));
    EXPECT_EQ(lastCall().variables, (Json{{"id", 5}, {"relatedPerPage", 20}, {"staffPerPage", 8}}));
    EXPECT_FALSE(lastCall().query.contains(QStringLiteral("castPerPage")));
}

TEST_F(AnilistClientTest, PagesAndPlanningListsAreRead)
{
    // The string between the two media objects is skipped without failing the page, so media 2
    // ends up at index 1.
    api.answer(QStringLiteral("Page("),
               FakeAnilistApi::data(Json{{"Page",
                                          {{"pageInfo", {{"hasNextPage", "true"}}},
                                           {"media", Json::array({media(1), "junk", media(2)})}}}}));
    AnilistAnimePage page = runTask(client->getTrendingAnime(10, 1));
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[1].id, 2);
    // Only the JSON value true announces a next page.
    EXPECT_FALSE(page.hasMore);

    // Each list tests one rule. The custom list is skipped, which removes 9. The second gives 1
    // and 2 and drops the entry whose media has no id. The string is ignored. The last has no
    // isCustomList key, so it counts as a normal list, and it adds 3 because 2 was already seen.
    const Json collection{
            {"hasNextChunk", true},
            {"lists",
             Json::array({Json{{"isCustomList", true},
                               {"entries", Json::array({Json{{"media", media(9)}}, Json{{"media", media(1)}}})}},
                          Json{{"isCustomList", false},
                               {"entries",
                                Json::array({Json{{"media", media(1)}}, Json{{"media", Json{{"title", nullptr}}}},
                                             Json{{"media", media(2)}}})}},
                          "junk",
                          Json{{"entries", Json::array({Json{{"media", media(2)}}, Json{{"media", media(3)}}})}}})}};
    api.answer(QStringLiteral("MediaListCollection("), FakeAnilistApi::data(Json{{"MediaListCollection", collection}}));
    page = runTask(client->getPlanningPage(7, 1, 100));
    QList<qint64> ids;
    // A missing id would show up as -1 in the comparison instead of passing unnoticed.
    for (const AnilistMedia &item : page.items)
        ids.append(item.id.value_or(-1));
    // Had the custom list been read, the result would begin with 9. Had duplicates been kept, 2
    // would appear twice.
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(page.hasMore);

    // A null collection is read as an empty last page and not as an error.
    api.answer(QStringLiteral("MediaListCollection("), FakeAnilistApi::data(Json{{"MediaListCollection", nullptr}}));
    page = runTask(client->getPlanningPage(7, 1, 100));
    EXPECT_TRUE(page.items.isEmpty());
    EXPECT_FALSE(page.hasMore);
}

TEST_F(AnilistClientTest, TheDetailLeavesOutAdultRelatedMedia)
{
    Json item = media(5);
    item["characters"] = {
            {"edges",
             Json::array({Json{{"role", "MAIN"},
                               {"node", {{"name", {{"full", "Spike"}}}, {"image", {{"medium", "m.jpg"}}}}}}})}};
    // Of the three recommendations, 7 is adult and the last is null, so 6 alone survives.
    item["recommendations"] = {
            {"nodes",
             Json::array({Json{{"mediaRecommendation", media(6)}}, Json{{"mediaRecommendation", media(7, true)}},
                          Json{{"mediaRecommendation", nullptr}}})}};
    // The same adult rule applies to relations: 8 stays and 9 goes. The relation type sits on the
    // edge, outside the media node, and has to be carried along with the item.
    item["relations"] = {{"edges",
                          Json::array({Json{{"relationType", "SEQUEL"}, {"node", media(8)}},
                                       Json{{"relationType", "SIDE_STORY"}, {"node", media(9, true)}}})}};
    api.answer(QStringLiteral("Media(id: $id"), FakeAnilistApi::data(Json{{"Media", item}}));
    const AnilistAnimeDetail detail = runTask(client->getAnimeDetail(5, true));
    ASSERT_TRUE(detail.item.has_value());
    ASSERT_EQ(detail.characters.size(), 1);
    EXPECT_EQ(detail.characters[0],
              (AnilistCharacter{QStringLiteral("m.jpg"), QStringLiteral("Spike"), QStringLiteral("MAIN")}));
    ASSERT_EQ(detail.recommendations.size(), 1);
    EXPECT_EQ(detail.recommendations[0].id, 6);
    ASSERT_EQ(detail.relations.size(), 1);
    EXPECT_EQ(detail.relations[0].item.id, 8);
    EXPECT_EQ(detail.relations[0].relationType, QStringLiteral("SEQUEL"));

    // An unknown anime is a valid answer: the item is empty and so are the lists, and nothing is
    // thrown.
    api.answer(QStringLiteral("Media(id: $id"), FakeAnilistApi::data(Json{{"Media", nullptr}}));
    const AnilistAnimeDetail none = runTask(client->getAnimeDetail(5, false));
    EXPECT_FALSE(none.item.has_value());
    EXPECT_TRUE(none.characters.isEmpty() && none.recommendations.isEmpty() && none.relations.isEmpty());
}

TEST_F(AnilistClientTest, ListEntriesScoresAndDeletion)
{
    // REPEATING sets the first flag of the snapshot and leaves the second unset, with the total of
    // 12 and the repeat count of 2 taken over as they are.
    api.answer(QStringLiteral("mediaListEntry { status repeat }"),
               FakeAnilistApi::data(Json{
                       {"Media", {{"episodes", 12}, {"mediaListEntry", {{"status", "REPEATING"}, {"repeat", 2}}}}}}));
    const std::optional<AnimeListSnapshot> snapshot = runTask(client->getAnimeListSnapshot(5));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(*snapshot, (AnimeListSnapshot{12, true, false, 2, QStringLiteral("REPEATING")}));
    EXPECT_EQ(lastCall().variables, (Json{{"mediaId", 5}}));
    // An anime that exists but is not on the list gives a default snapshot, while a null Media
    // below gives none at all. Callers can tell the two cases apart.
    api.answer(QStringLiteral("mediaListEntry { status repeat }"),
               FakeAnilistApi::data(Json{{"Media", {{"episodes", nullptr}, {"mediaListEntry", nullptr}}}}));
    EXPECT_EQ(runTask(client->getAnimeListSnapshot(5)), AnimeListSnapshot{});
    api.answer(QStringLiteral("mediaListEntry { status repeat }"), FakeAnilistApi::data(Json{{"Media", nullptr}}));
    EXPECT_EQ(runTask(client->getAnimeListSnapshot(5)), std::nullopt);

    struct ScoreCase
    {
        Json raw;
        std::optional<int> score;
    };
    // Raw scores run to 100 and are read on a scale of ten, with halves rounded up: 85 is 8.5 and
    // becomes 9, and 95 becomes 10. A 4 would round to 0, which would look like no score, so it is
    // lifted to 1. Zero and null both mean unscored.
    const ScoreCase scores[] = {{85, 9}, {95, 10}, {4, 1}, {70, 7}, {0, std::nullopt}, {nullptr, std::nullopt}};
    for (const ScoreCase &c : scores) {
        api.answer(QStringLiteral("scoreRaw: score(format: POINT_100)"),
                   FakeAnilistApi::data(Json{{"Media", {{"mediaListEntry", {{"scoreRaw", c.raw}}}}}}));
        EXPECT_EQ(runTask(client->getMediaListScore(5)), c.score) << c.raw.dump();
    }
    // Writing goes the other way, times ten, so 7 is sent as 70. Zero is still sent, and by the
    // table above it reads back as no score.
    runTask(client->setMediaListScore(5, 7));
    EXPECT_EQ(lastCall().variables, (Json{{"mediaId", 5}, {"scoreRaw", 70}}));
    runTask(client->setMediaListScore(5, 0));
    EXPECT_EQ(lastCall().variables, (Json{{"mediaId", 5}, {"scoreRaw", 0}}));
    runTask(client->setMediaListStatus(5, QStringLiteral("PLANNING")));
    EXPECT_EQ(lastCall().variables, (Json{{"mediaId", 5}, {"status", "PLANNING"}}));
    // The repeat count comes before the status in the arguments. When given, it appears in both
    // the query and the variables.
    runTask(client->saveMediaListEntry(5, 12, 3, QStringLiteral("COMPLETED")));
    EXPECT_EQ(lastCall().variables, (Json{{"mediaId", 5}, {"progress", 12}, {"status", "COMPLETED"}, {"repeat", 3}}));
    EXPECT_TRUE(lastCall().query.contains(QStringLiteral("repeat: $repeat")));
    // Without a repeat count, the name is gone from the query text too, so the save does not
    // mention the stored count at all.
    runTask(client->saveMediaListEntry(5, 4, std::nullopt, QStringLiteral("CURRENT")));
    EXPECT_EQ(lastCall().variables, (Json{{"mediaId", 5}, {"progress", 4}, {"status", "CURRENT"}}));
    EXPECT_FALSE(lastCall().query.contains(QStringLiteral("repeat")));

    // Deleting looks the entry up first; an anime not on the list needs nothing more.
    const qsizetype before = api.calls().size();
    runTask(client->deleteMediaListEntry(5));
    ASSERT_EQ(api.calls().size(), before + 1);
    EXPECT_TRUE(lastCall().query.contains(QStringLiteral("mediaListEntry { id }")));
    // Now the lookup finds an entry, so the second deletion takes two requests. With the single
    // lookup of the first, that makes three since the count was taken. The mutation must carry the
    // entry's own id, 777, and not the media id 5.
    api.answer(QStringLiteral("mediaListEntry { id }"),
               FakeAnilistApi::data(Json{{"Media", {{"mediaListEntry", {{"id", 777}}}}}}));
    runTask(client->deleteMediaListEntry(5));
    ASSERT_EQ(api.calls().size(), before + 3);
    EXPECT_EQ(lastCall().query, QStringLiteral("mutation($id: Int) { DeleteMediaListEntry(id: $id) { deleted } }"));
    EXPECT_EQ(lastCall().variables, (Json{{"id", 777}}));
}

} // namespace zorvan::test::anilist_client_tests
