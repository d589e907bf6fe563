// The reads of SeerrClient against the loopback Seerr API: what each call
// sends, how its answer is read, and a created request whatever its answer's
// body holds.

#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_errors.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/errors.h"
#include "tests/app/seerr/services/seerr_test_fixture.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <functional>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::seerr_reads_tests {

// Gives each path used below a standing answer, so a test scripts only the answers it wants to
// differ. The client under test talks to the fake server that the base fixture holds.
class SeerrReadsTest : public SeerrFixture
{
protected:
    SeerrReadsTest()
    {
        // Paths are scripted without the "/api/v1" prefix and without a query, while the targets
        // recorded by the server show both.
        api.answer("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"id", 603}, {"title", "M"}}));
        api.answer("GET", QStringLiteral("/tv/1399"), FakeSeerrApi::jsonAnswer(Json{{"id", 1399}, {"name", "T"}}));
        // The list calls share one body, so a difference between their results can only come from
        // the call itself.
        for (const char *path :
             {"/search", "/discover/trending", "/discover/movies", "/discover/tv", "/discover/movies/upcoming",
              "/discover/tv/upcoming", "/movie/603/recommendations", "/tv/1399/recommendations"})
            api.answer("GET", QString::fromLatin1(path), FakeSeerrApi::jsonAnswer(kEntries));
        // The bare "x" between two instances is there to be skipped without losing its neighbours.
        api.answer("GET", QStringLiteral("/service/radarr"),
                   FakeSeerrApi::jsonAnswer(Json::array({Json{{"id", 1}, {"name", "Radarr"}}, "x", Json{{"id", 2}}})));
        // A single object where a list belongs; the client has to read it as no instances at all.
        api.answer("GET", QStringLiteral("/service/sonarr"), FakeSeerrApi::jsonAnswer(Json{{"id", 1}}));
        api.answer("GET", QStringLiteral("/service/radarr/1"),
                   FakeSeerrApi::jsonAnswer(Json{{"server", {{"id", 1}}}, {"profiles", Json::array()}}));
        api.answer("GET", QStringLiteral("/service/sonarr/4"), FakeSeerrApi::jsonAnswer(Json::object()));
        // Status 201 and code 2 stand for a request that was created and approved at once.
        api.answer("POST", QStringLiteral("/request"), FakeSeerrApi::jsonAnswer(Json{{"id", 11}, {"status", 2}}, 201));
    }

    SeerrEnvironment readsEnvironment()
    {
        SeerrEnvironment env = environment();
        // The lambda reads the member each time it is called and keeps no copy, which lets a test
        // change the language between two calls. It holds a pointer to the fixture, so it must not
        // outlive it.
        env.languageCode = [this] { return language; };
        return env;
    }

    // The raw target of the one request the last call sent.
    QString lastTarget() const
    {
        // Taking the last element of an empty list is not allowed, so a call that sent nothing
        // gives a text that shows plainly in the failed comparison.
        if (api.requests().isEmpty())
            return QStringLiteral("(none)");
        // Latin-1 maps each byte to one character, so percent escapes are compared exactly as they
        // were sent.
        return QString::fromLatin1(api.requests().constLast().target);
    }

    // Entries of every kind a list answer carries: untyped, a person, a series, a film.
    inline static const Json kEntries{
            {"page", 1},
            {"totalPages", 3},
            {"totalResults", 55},
            {"results",
             Json::array({Json{{"id", 1}, {"title", "Untyped"}}, Json{{"id", 2}, {"mediaType", "person"}},
                          Json{{"id", 3}, {"mediaType", "tv"}, {"name", "Series"}},
                          Json{{"id", 4}, {"mediaType", "movie"}, {"title", "Film"}}})}};

    // Declared before auth because members are built in this order and destroyed in reverse: the
    // language callback in the environment reads this string and must find it alive.
    QString language = QStringLiteral("en");
    // Built before the client, which receives it in its constructor, and destroyed after it.
    SeerrAuthService auth{readsEnvironment()};
    // The callbacks do nothing; the last is a coroutine that ends at once with no value, so the
    // client gets no new credential from it.
    SeerrClient client{api.session(),
                       auth,
                       {[] {}, [](const SeerrSession &) {},
                        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }}};
};

// Reduces a page to "id:type" texts in page order, so one comparison covers selection, order and
// type.
QStringList idsAndTypes(const SeerrPage<SeerrMedia> &page)
{
    QStringList out;
    for (const SeerrMedia &media : page.items)
        out.append(QStringLiteral("%1:%2").arg(media.id).arg(media.mediaType.value_or(QStringLiteral("?"))));
    return out;
}

TEST_F(SeerrReadsTest, EachReadSendsItsPathAndQuery)
{
    struct Case
    {
        std::function<void()> call;
        const char *target;
    };
    // The spaces and the ampersand have to be escaped, as %20 and %26. A bare ampersand would end
    // the query value and start another parameter.
    const QString plain = QStringLiteral("Star Wars & co");
    // Targets are compared as raw text, so the order of the parameters counts too. The
    // recommendation calls name no page and must send page=1. The popular lists and the service
    // calls carry no language.
    const Case cases[] = {
            {[&] { runTask(client.getMovie(603)); }, "/api/v1/movie/603?language=en"},
            {[&] { runTask(client.getTv(1399)); }, "/api/v1/tv/1399?language=en"},
            {[&] { runTask(client.search(plain)); }, "/api/v1/search?query=Star%20Wars%20%26%20co&page=1&language=en"},
            {[&] { runTask(client.getTrending(3)); }, "/api/v1/discover/trending?page=3&language=en"},
            {[&] { runTask(client.getPopularMovies(2)); }, "/api/v1/discover/movies?page=2"},
            {[&] { runTask(client.getPopularTv(1)); }, "/api/v1/discover/tv?page=1"},
            {[&] { runTask(client.getUpcomingMovies(1)); }, "/api/v1/discover/movies/upcoming?page=1&language=en"},
            {[&] { runTask(client.getUpcomingTv(4)); }, "/api/v1/discover/tv/upcoming?page=4&language=en"},
            {[&] { runTask(client.getMovieRecommendations(603)); },
             "/api/v1/movie/603/recommendations?page=1&language=en"},
            {[&] { runTask(client.getTvRecommendations(1399)); }, "/api/v1/tv/1399/recommendations?page=1&language=en"},
            {[&] { runTask(client.getRadarrServices()); }, "/api/v1/service/radarr"},
            {[&] { runTask(client.getSonarrServices()); }, "/api/v1/service/sonarr"},
            {[&] { runTask(client.getRadarrService(1)); }, "/api/v1/service/radarr/1"},
            {[&] { runTask(client.getSonarrService(4)); }, "/api/v1/service/sonarr/4"},
            {[&] {
                 runTask(client.createRequest({QStringLiteral("movie"), 603}));
             },
             "/api/v1/request"},
    };
    for (const Case &c : cases) {
        // Emptied before each call so that the count below belongs to this call alone. Exactly one
        // request is allowed: an extra one, such as a check of the session beforehand, would fail
        // the case.
        api.clearRequests();
        c.call();
        ASSERT_EQ(api.requests().size(), 1) << c.target;
        EXPECT_EQ(lastTarget(), QLatin1String(c.target));
        // The string_view makes this a comparison of characters; two plain char pointers would be
        // compared by address. Creating a request is the only POST among the cases.
        EXPECT_EQ(api.requests().constLast().method, c.target == std::string_view("/api/v1/request") ? "POST" : "GET");
    }

    // The language is read at each call; the popular lists never send it.
    language = QStringLiteral("zh-TW");
    runTask(client.getMovie(603));
    EXPECT_EQ(lastTarget(), QStringLiteral("/api/v1/movie/603?language=zh-TW"));
    // Comes after the switch to zh-TW, to show that a changed language does not add the parameter
    // here either.
    runTask(client.getPopularTv(1));
    EXPECT_EQ(lastTarget(), QStringLiteral("/api/v1/discover/tv?page=1"));
}

TEST_F(SeerrReadsTest, ListsKeepMoviesAndSeriesWithTheCallsType)
{
    // Trending mixes films and series, so the call has no type to lend: the untyped entry 1 is
    // dropped along with the person, entry 2.
    const SeerrPage<SeerrMedia> trending = runTask(client.getTrending(1));
    EXPECT_EQ(idsAndTypes(trending), (QStringList{QStringLiteral("3:tv"), QStringLiteral("4:movie")}));
    // The shared body says page 1 of 3.
    EXPECT_TRUE(trending.hasMore);
    EXPECT_EQ(trending.totalResults, 55);
    // A search is just as mixed and has to keep the same entries.
    EXPECT_EQ(idsAndTypes(runTask(client.search(QStringLiteral("x")))), idsAndTypes(trending));
    // A film list lends its type to entry 1, which is now kept as a movie, while entry 3 keeps its
    // own type. The person is still left out.
    EXPECT_EQ(idsAndTypes(runTask(client.getPopularMovies(1))),
              (QStringList{QStringLiteral("1:movie"), QStringLiteral("3:tv"), QStringLiteral("4:movie")}));
    // The same body read as a series list makes entry 1 a series, and the film stays a film.
    EXPECT_EQ(idsAndTypes(runTask(client.getUpcomingTv(1))),
              (QStringList{QStringLiteral("1:tv"), QStringLiteral("3:tv"), QStringLiteral("4:movie")}));
    // A series among a film's recommendations stays a series.
    EXPECT_EQ(idsAndTypes(runTask(client.getMovieRecommendations(603))),
              (QStringList{QStringLiteral("1:movie"), QStringLiteral("3:tv"), QStringLiteral("4:movie")}));

    // The text between the instances is gone, and the second instance, which has no name, is kept
    // with only its id set.
    EXPECT_EQ(runTask(client.getRadarrServices()), (QList<SeerrServiceInstance>{{1, QStringLiteral("Radarr")}, {2}}));
    // An answer that is no list is no instance.
    EXPECT_TRUE(runTask(client.getSonarrServices()).isEmpty());
    EXPECT_EQ(runTask(client.getRadarrService(1)).server, (SeerrServiceInstance{1}));
    // An empty object is a valid service detail with nothing set. An array in its place is an
    // error, as the test of wrong shapes shows.
    EXPECT_EQ(runTask(client.getSonarrService(4)), SeerrServiceDetail{});
    EXPECT_EQ(runTask(client.getTv(1399)).displayTitle(), QStringLiteral("T"));
}

// A lying Seerr: a page of a hundred thousand results and texts of a
// megabyte. The page holds what a page can (answer_bounds::kMaxPageEntries,
// Seerr's own pages hold 20), each text what a screen shows, and the log says
// once that the rest was dropped.
TEST_F(SeerrReadsTest, ALyingServersPagesAndTextsAreCut)
{
    Json results = Json::array();
    // The ids run from 1 and the types are valid, so no entry is dropped for its content: whatever
    // is missing from the page was cut by the limit.
    for (int i = 0; i < 100'000; ++i)
        results.push_back(Json{{"id", i + 1}, {"mediaType", "movie"}, {"title", "Film"}, {"overview", "short"}});
    // One overview of a megabyte; the others short, so the answer stays within the answer cap.
    results[0]["overview"] = std::string(1 << 20, 'o');
    // The list is moved into the answer, which spares a copy of all its entries; results must not
    // be used after this.
    api.answer("GET", QStringLiteral("/discover/trending"),
               FakeSeerrApi::jsonAnswer(Json{{"page", 1}, {"totalPages", 1}, {"results", std::move(results)}}));
    // The log is shared by the whole program, so earlier lines have to go before the count below
    // means anything.
    MemoryLogOutput::clearLogs();
    const SeerrPage<SeerrMedia> page = runTask(client.getTrending(1));
    EXPECT_EQ(page.items.size(), answer_bounds::kMaxPageEntries);
    ASSERT_FALSE(page.items.isEmpty());
    // The text holds 1 << 20, or 1,048,576, single-byte characters, so the size in characters
    // shows directly that it was cut to the limit and not dropped or refused.
    EXPECT_EQ(page.items.first().overview.value_or(QString()).size(), answer_bounds::kMaxTextLength);
    int told = 0;
    // Adds 1 for each entry with the phrase. The sum must be 1, not one for each entry that was
    // left out.
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        told += entry.message.contains(u"the rest is dropped");
    EXPECT_EQ(told, 1);
}

TEST_F(SeerrReadsTest, AnswersOfTheWrongShapeFail)
{
    // The status is 200 or the helper's default, so only the body is at fault. An empty body
    // counts as a wrong shape for a read, though creating a request accepts one.
    const std::pair<const char *, ScriptedResponse> answers[] = {
            {"array", FakeSeerrApi::jsonAnswer(Json::array())},
            {"empty body", ScriptedResponse::withStatus(200)},
            {"html", ScriptedResponse::text("<html>Seerr</html>")},
            {"mistyped member", FakeSeerrApi::jsonAnswer(Json{{"id", 603}, {"runtime", "long"}})},
    };
    for (const auto &[name, answer] : answers) {
        // Scripted again before each call, as every call in the loop has to meet the bad answer
        // itself.
        api.answerNext("GET", QStringLiteral("/movie/603"), answer);
        EXPECT_TRUE(failsWith<TypeError>(client.getMovie(603))) << name;
        // This object is wrong only as the details of a film, where "runtime" must be a number.
        // The list and service calls below are not expected to refuse it.
        if (std::string_view(name) == "mistyped member")
            continue;
        api.answerNext("GET", QStringLiteral("/discover/movies"), answer);
        EXPECT_TRUE(failsWith<TypeError>(client.getPopularMovies(1))) << name;
        api.answerNext("GET", QStringLiteral("/service/sonarr/4"), answer);
        EXPECT_TRUE(failsWith<TypeError>(client.getSonarrService(4))) << name;
    }

    // The frame's errors reach the caller unchanged.
    api.answerNext("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"message", "Gone"}}, 404));
    // The 404 has to win over the shape of the body: its object is reported as an API error with
    // the server's message, not read as a film. failsWith hands back the exception, so both parts
    // can be checked.
    const std::optional<SeerrApiException> gone = failsWith<SeerrApiException>(client.getMovie(603));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->statusCode(), 404);
    EXPECT_EQ(gone->message(), QStringLiteral("Gone"));
}

TEST_F(SeerrReadsTest, AnyTwoHundredAnswerIsACreatedRequest)
{
    // One payload serves every call in this test, so the outcomes differ only by what the server
    // answers.
    const SeerrRequestPayload payload{QStringLiteral("tv"), 1399, QList<qint64>{3}};
    const std::optional<SeerrRequest> created = runTask(client.createRequest(payload));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id, 11);
    EXPECT_EQ(created->status, SeerrRequestStatus::approved);
    const RecordedRequest &sent = api.requests().constLast();
    // Shows the payload's JSON reaching the server as it is, with is4k written although the
    // payload never set it.
    EXPECT_EQ(sent.body, R"({"mediaType":"tv","mediaId":1399,"seasons":[3],"is4k":false})");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");

    // The server took the request whatever its body says: no error that
    // would invite the user to send it again.
    const std::pair<const char *, ScriptedResponse> answers[] = {
            {"empty object", FakeSeerrApi::jsonAnswer(Json::object(), 201)},
            {"no body", ScriptedResponse::withStatus(204)},
            {"html", ScriptedResponse::text("<p>Created</p>", 202)},
            {"id of the wrong type", FakeSeerrApi::jsonAnswer(Json{{"id", "11"}}, 201)},
            {"list", FakeSeerrApi::jsonAnswer(Json::array({Json{{"id", 1}}}), 200)},
    };
    for (const auto &[name, answer] : answers) {
        api.answerNext("POST", QStringLiteral("/request"), answer);
        // Starts with a filled request so that nullopt can only come from the call. If the call
        // threw, the old value would remain and the next check would fail too.
        std::optional<SeerrRequest> read = SeerrRequest{1};
        EXPECT_NO_THROW(read = runTask(client.createRequest(payload))) << name;
        // Unset means created but not described: the caller must not take it for a failure.
        EXPECT_EQ(read, std::nullopt) << name;
    }

    // The server's own message is used when it has one. An empty message, or a body that is no
    // JSON, gives way to the status, as in "HTTP 400" and "HTTP 502".
    const std::pair<ScriptedResponse, QString> refusals[] = {
            {FakeSeerrApi::jsonAnswer(Json{{"message", "Request for this media already exists."}}, 409),
             QStringLiteral("Request for this media already exists.")},
            {FakeSeerrApi::jsonAnswer(Json{{"message", ""}}, 400), QStringLiteral("HTTP 400")},
            {ScriptedResponse::text("Bad gateway", 502), QStringLiteral("HTTP 502")},
    };
    for (const auto &[answer, message] : refusals) {
        api.answerNext("POST", QStringLiteral("/request"), answer);
        // Outside the 200 range the same call does throw, so a refusal cannot be mistaken for a
        // created request.
        const std::optional<SeerrApiException> refused = failsWith<SeerrApiException>(client.createRequest(payload));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message(), message);
        EXPECT_EQ(refused->statusCode(), answer.status);
    }
}

} // namespace zorvan::test::seerr_reads_tests
