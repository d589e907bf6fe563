/*
 * Checks the calls that change a user's watch state by comparing the requests they send with an
 * expected list, for the Jellyfin and the Emby dialect. A table case registers a 204 for the
 * requests it expects, runs one client call and hands the fixture's record to expectSent. The
 * other tests cover the second request that may follow markWatched, errors passed on to the
 * caller, and calls that have to fail before they reach the network.
 */
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// The item carries only a backend, an id and a kind. The default id "i1" is the one written into
// the expected paths below.
MediaItem watchStateItem(const char *id = "i1")
{
    return MediaItem::create(MediaBackend::jellyfin, QString::fromLatin1(id), MediaKind::movie);
}

// The part of a recorded request that the table compares. Headers and body are left out, so a test
// that cares about a body has to read the recorded request itself.
struct Sent
{
    QByteArray method;
    QString path;
    QString query;
};

QList<Sent> sent(const JellyfinClientFixture &f)
{
    QList<Sent> out;
    for (const RecordedRequest &r : f.sent())
        out.append({r.method, r.path, JellyfinClientFixture::query(r)});
    return out;
}

void expectSent(const JellyfinClientFixture &f, const QList<Sent> &expected, const char *name)
{
    const QList<Sent> actual = sent(f);
    // The loop indexes both lists by the size of the first, so the sizes have to agree. A failing
    // ASSERT returns from this helper only, and the remaining cases of the caller still run.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].method, expected[i].method) << name;
        EXPECT_EQ(actual[i].path, expected[i].path) << name;
        EXPECT_EQ(actual[i].query, expected[i].query) << name;
    }
}

TEST(JellyfinWatchState, RequestsPerDialect)
{
    using Op = std::function<QCoro::Task<void>(JellyfinClient &)>;
    struct Case
    {
        const char *name;
        FakeJellyfinServer::Dialect dialect;
        Op op;
        QList<Sent> expected;
    };
    const auto J = FakeJellyfinServer::Dialect::jellyfin;
    const auto E = FakeJellyfinServer::Dialect::emby;
    // A rating of 6 or more is sent as a like: 6.0 gives Likes=true, 5.9 and 0 give Likes=false,
    // and -1 deletes the rating. Emby paths contain the user id, and all but the hide request
    // repeat it in the query. The id "a b" is compared with its space, so the recorded path is in
    // decoded form.
    const Case cases[] = {
            {"watched",
             J,
             [](JellyfinClient &c) { return c.markWatched(watchStateItem()); },
             {{"POST", "/UserPlayedItems/i1", "userId=user-1"}}},
            {"watched emby",
             E,
             [](JellyfinClient &c) { return c.markWatched(watchStateItem()); },
             {{"POST", "/Users/user-1/PlayedItems/i1", "userId=user-1"}}},
            {"unwatched",
             J,
             [](JellyfinClient &c) { return c.markUnwatched(watchStateItem()); },
             {{"DELETE", "/UserPlayedItems/i1", "userId=user-1"}}},
            {"rate 6",
             J,
             [](JellyfinClient &c) { return c.rate(watchStateItem(), 6.0); },
             {{"POST", "/UserItems/i1/Rating", "userId=user-1&Likes=true"}}},
            {"rate 5.9",
             J,
             [](JellyfinClient &c) { return c.rate(watchStateItem(), 5.9); },
             {{"POST", "/UserItems/i1/Rating", "userId=user-1&Likes=false"}}},
            {"rate 0",
             E,
             [](JellyfinClient &c) { return c.rate(watchStateItem(), 0); },
             {{"POST", "/Users/user-1/Items/i1/Rating", "userId=user-1&Likes=false"}}},
            {"rate -1",
             J,
             [](JellyfinClient &c) { return c.rate(watchStateItem(), -1); },
             {{"DELETE", "/UserItems/i1/Rating", "userId=user-1"}}},
            {"favourite emby",
             E,
             [](JellyfinClient &c) { return c.setFavorite(watchStateItem(), true); },
             {{"POST", "/Users/user-1/FavoriteItems/i1", "userId=user-1"}}},
            {"unfavourite",
             J,
             [](JellyfinClient &c) { return c.setFavorite(watchStateItem("a b"), false); },
             {{"DELETE", "/UserFavoriteItems/a b", "userId=user-1"}}},
            {"hide emby",
             E,
             [](JellyfinClient &c) { return c.removeFromContinueWatching(watchStateItem()); },
             {{"POST", "/Users/user-1/Items/i1/HideFromResume", "Hide=true"}}},
    };
    for (const Case &c : cases) {
        JellyfinClientFixture f(c.dialect);
        // A 204 has no body and so reports no leftover position, which is why markWatched makes a
        // single request in this table.
        for (const Sent &s : c.expected)
            f.server.onStatus(s.method, s.path, 204);
        runTask(c.op(*f.client));
        expectSent(f, c.expected, c.name);
    }
}

TEST(JellyfinWatchState, MarkWatchedClearsAResumePointTheServerKept)
{
    struct Case
    {
        const char *name;
        ScriptedResponse answer;
        bool clears;
    };
    // A tick is 100 nanoseconds, so 10,000 ticks make a millisecond. 12,340,000 ticks are 1,234 ms
    // and are cleared; 9,999 ticks are less than 1 ms and count as no position, just like 0 or an
    // answer without a body.
    const Case cases[] = {
            {"kept 12,340,000 ticks", ScriptedResponse::json(R"({"PlaybackPositionTicks": 12340000})"), true},
            {"at 0", ScriptedResponse::json(R"({"PlaybackPositionTicks": 0})"), false},
            {"below a millisecond", ScriptedResponse::json(R"({"PlaybackPositionTicks": 9999})"), false},
            {"no body", ScriptedResponse::withStatus(204), false},
    };
    for (const Case &c : cases) {
        JellyfinClientFixture f;
        f.server.server().on("POST", QStringLiteral("/UserPlayedItems/i1"), c.answer);
        // Registered in every case, also where no clearing is expected, so the number of requests
        // decides the outcome and not an error from the server.
        f.server.onStatus("POST", QStringLiteral("/UserItems/i1/UserData"), 204);
        runTask(f.client->markWatched(watchStateItem()));
        const QList<RecordedRequest> clearing = f.server.requestsTo("POST", QStringLiteral("/UserItems/i1/UserData"));
        ASSERT_EQ(clearing.size(), c.clears ? 1 : 0) << c.name;
        if (c.clears) {
            EXPECT_EQ(JellyfinClientFixture::bodyText(clearing[0]), QStringLiteral(R"({"PlaybackPositionTicks":0})"));
            EXPECT_EQ(JellyfinClientFixture::query(clearing[0]), QStringLiteral("userId=user-1"));
        }
    }

    // A failing clearing fails the call.
    JellyfinClientFixture f;
    f.server.onJson("POST", QStringLiteral("/UserPlayedItems/i1"), R"({"PlaybackPositionTicks": 12340000})");
    f.server.onStatus("POST", QStringLiteral("/UserItems/i1/UserData"), 500);
    // The server has already accepted the item as watched at this point, but the caller still gets
    // the error of the second request.
    EXPECT_THROW(runTask(f.client->markWatched(watchStateItem())), MediaServerHttpException);
}

TEST(JellyfinWatchState, FailuresAndTheUnsupportedHide)
{
    JellyfinClientFixture f;
    f.server.onStatus("DELETE", QStringLiteral("/UserPlayedItems/i1"), 401);
    try {
        runTask(f.client->markUnwatched(watchStateItem()));
        // FAIL returns from the test without throwing, so the catch block below never sees it.
        FAIL() << "a 401 must fail";
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.statusCode(), 401);
        EXPECT_EQ(e.message(), QStringLiteral("HTTP 401"));
    }

    // Jellyfin cannot hide an item from Continue Watching: no request is sent.
    f.server.server().clearRequests();
    try {
        runTask(f.client->removeFromContinueWatching(watchStateItem()));
        FAIL() << "Jellyfin has no hide";
    } catch (const MediaServerException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Jellyfin does not support removing items from Continue Watching."));
    }
    EXPECT_TRUE(f.sent().isEmpty());
}

// An id from a server or a watch-together peer that is empty or a dot
// segment would leave its place in the path ("/Users/<id>/Items/.." is
// "/Users/<id>/"): the call fails before anything is sent.
TEST(JellyfinWatchState, AnIdThatIsNoPathSegmentSendsNothing)
{
    using Op = std::function<QCoro::Task<void>(JellyfinClient &, const char *)>;
    const struct
    {
        const char *name;
        Op op;
    } ops[] = {
            {"watched", [](JellyfinClient &c, const char *id) { return c.markWatched(watchStateItem(id)); }},
            {"favourite", [](JellyfinClient &c, const char *id) { return c.setFavorite(watchStateItem(id), true); }},
            {"item",
             [](JellyfinClient &c, const char *id) -> QCoro::Task<void> {
                 // The fetched item is thrown away so that this call fits the same Task<void>
                 // signature as the others.
                 co_await c.fetchItem(QString::fromLatin1(id));
             }},
    };
    // Both dialects are tried because the id sits at a different place in their paths. Two
    // dialects, three ids and three calls make 18 runs, each with a fixture of its own.
    for (const auto dialect : {FakeJellyfinServer::Dialect::jellyfin, FakeJellyfinServer::Dialect::emby}) {
        for (const char *id : {"..", ".", ""}) {
            for (const auto &op : ops) {
                SCOPED_TRACE(std::string(op.name) + " of \"" + id + "\"");
                JellyfinClientFixture f(dialect);
                // The call and its run stand in one expression, so the error counts whether it is
                // thrown at once or comes out of the task.
                EXPECT_THROW(runTask(op.op(*f.client, id)), ArgumentError);
                EXPECT_TRUE(f.sent().isEmpty());
            }
        }
    }
}

} // namespace
