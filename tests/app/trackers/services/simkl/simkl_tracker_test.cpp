// The Simkl tracker against the loopback API: what each scrobble, watched
// mark and rating sends, and what it reads back.

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/simkl/simkl_tracker.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/fake_simkl_api.h"
#include "tests/support/memory_log.h"

namespace zorvan::test {
namespace {

// Runs a SimklTracker against a fake API and compares the recorded request bodies byte for byte,
// so key order matters as much as the values. SetUp hands the tracker its environment, initializes
// it and then binds a session, which is the order needed for the session to get a client. The
// static helpers build the contexts that the tests pass in, bodiesTo reads back what was posted,
// and the shared log shows what was reported. Tests that need a tracker without an account bind an
// empty session themselves.
class SimklTrackerTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        PrefsFixture::SetUp();
        // The log is shared by the whole process, so lines left by an earlier test could otherwise
        // satisfy a logged() check here.
        MemoryLogOutput::clearLogs();
        // This must come before bind(): a session bound while no environment is set gets no
        // client, and later calls would have nothing to send with.
        tracker.setApiEnvironment(std::make_shared<const TrackerApiEnvironment>(
                TrackerApiEnvironment{.deployment = fake.deployment(), .makeClient = fake.clientMaker()}));
        runTask(tracker.initialize());
        bind();
    }
    void TearDown() override
    {
        // The session's callback captures this fixture, so the session is dropped before the base
        // fixture is taken down.
        tracker.rebindSession(std::nullopt, {}, {});
        PrefsFixture::TearDown();
    }

    // Also called again by a test to replace the session. The session has neither a refresh token
    // nor an expiry, and the callback counts how often the tracker reports it invalid.
    void bind()
    {
        TrackerSession session;
        session.service = TrackerService::simkl;
        session.accessToken = QString::fromLatin1(FakeSimklApi::kAccessToken);
        session.createdAt = 1'700'000'000;
        tracker.rebindSession(session, [this] { ++invalidations; }, {});
    }

    // The ids are texts here, as a media server would hand them over; the tracker turns tvdb and
    // tmdb into numbers before sending.
    static ExternalIds externalIds(std::optional<QString> imdb, std::optional<QString> tmdb,
                                   std::optional<QString> tvdb)
    {
        ExternalIds ids;
        ids.imdb = std::move(imdb);
        ids.tmdb = std::move(tmdb);
        ids.tvdb = std::move(tvdb);
        return ids;
    }

    static TrackerContext movie(ExternalIds ids)
    {
        return TrackerContext::movie(std::nullopt, std::move(ids), std::nullopt, QStringLiteral("m1"));
    }

    static TrackerContext episode(std::optional<AnimeIds> anime, ExternalIds ids, int season, int number)
    {
        return TrackerContext::episode(std::move(anime), number, std::move(ids), std::nullopt, QStringLiteral("e1"),
                                       season);
    }

    static TrackerRatingContext ratingOf(MediaKind kind, ExternalIds external, std::optional<AnimeIds> anime = {})
    {
        TrackerRatingContext target;
        target.kind = kind;
        target.ids.external = std::move(external);
        target.ids.anime = std::move(anime);
        return target;
    }

    // Returns the bodies in the order the fake lists its requests, POST only, so a GET to the same
    // path does not show up.
    QList<QByteArray> bodiesTo(const QString &path) const
    {
        QList<QByteArray> bodies;
        for (const RecordedRequest &request : fake.requestsTo("POST", path))
            bodies.append(request.body);
        return bodies;
    }

    // Declared before the tracker and so destroyed after it, since the tracker's client was made
    // by this fake's client maker.
    FakeSimklApi fake;
    SimklTracker tracker{prefs()};
    int invalidations = 0;
};

TEST_F(SimklTrackerTest, ScrobblesSendTheRoundedProgressAndTheIdsInTheirOrder)
{
    ASSERT_TRUE(tracker.canReportPlayback());
    // The ids are passed as imdb, tmdb, tvdb but sent as tvdb, tmdb, imdb. 33.3333 is rounded to
    // two decimals in the body (33.33) and to one in the log line (33.3).
    runTask(tracker.scrobble(
            movie(externalIds(QStringLiteral("tt0133093"), QStringLiteral("603"), QStringLiteral("169"))),
            TrackerScrobbleState::start, 33.3333));
    EXPECT_EQ(bodiesTo(QStringLiteral("/scrobble/start")),
              QList<QByteArray>{R"({"progress":33.33,"movie":{"ids":{"tvdb":169,"tmdb":603,"imdb":"tt0133093"}}})"});
    // The outer pair of parentheses belongs to the raw string literal, so the logged text has a
    // single pair around the ids.
    EXPECT_TRUE(logged(LogLevel::debug,
                       QStringLiteral("Simkl: scrobble start @ 33.3% "
                                      R"((ids={"tvdb":169,"tmdb":603,"imdb":"tt0133093"}))")));

    // An anime episode known only by its Simkl id.
    AnimeIds anime;
    anime.simkl = 39'687;
    const TrackerContext animeEpisode = episode(anime, {}, 1, 4);
    // 66.666 rounds up to 66.67. An episode is sent as its show's ids with the season and number
    // beside them, and the Simkl id alone is enough to name the show.
    runTask(tracker.scrobble(animeEpisode, TrackerScrobbleState::pause, 66.666));
    EXPECT_EQ(bodiesTo(QStringLiteral("/scrobble/pause")),
              QList<QByteArray>{
                      R"({"progress":66.67,"show":{"ids":{"simkl":39687}},"episode":{"season":1,"number":4}})"});
    EXPECT_EQ(tracker.historyRowIdentity(animeEpisode), QStringLiteral("simkl=39687"));

    // A seek, an item without ids, or no account: nothing is sent.
    fake.clearRequests();
    // The seek and the item without ids run while the session is still bound; after the rebind
    // below, the missing account alone would explain the silence.
    runTask(tracker.scrobble(animeEpisode, TrackerScrobbleState::seek, 60));
    runTask(tracker.scrobble(movie({}), TrackerScrobbleState::start, 1));
    tracker.rebindSession(std::nullopt, {}, {});
    runTask(tracker.scrobble(animeEpisode, TrackerScrobbleState::stop, 90));
    runTask(tracker.markWatched(animeEpisode));
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_FALSE(tracker.canReportPlayback());
}

TEST_F(SimklTrackerTest, AStopAnswered409IsDoneButAStartAnswered409Fails)
{
    const TrackerContext ctx = movie(externalIds(QStringLiteral("tt1"), {}, {}));
    fake.on("POST", QStringLiteral("/scrobble/stop"), ScriptedResponse::withStatus(409));
    fake.on("POST", QStringLiteral("/scrobble/start"), ScriptedResponse::withStatus(409));
    // failureOf gives an empty pointer when the call completes, so this line says the 409 was
    // swallowed for a stop.
    EXPECT_FALSE(failureOf(tracker.scrobble(ctx, TrackerScrobbleState::stop, 95)));

    const std::exception_ptr error = failureOf(tracker.scrobble(ctx, TrackerScrobbleState::start, 0));
    std::optional<QString> text;
    // The visitor runs only for an error of the named type. Any other error leaves the text empty
    // and fails the comparison below.
    visitError<TrackerApiException>(error, [&](const TrackerApiException &e) { text = e.toString(); });
    EXPECT_EQ(text, QStringLiteral("TrackerApiException(simkl, HTTP 409)"));
}

TEST_F(SimklTrackerTest, AStopBelowEightyPercentRecordsTheWatchAndOneAtEightyLeavesItToSimkl)
{
    const TrackerContext ctx = episode(std::nullopt, externalIds({}, {}, QStringLiteral("81189")), 2, 5);
    // The limit itself belongs to Simkl: at 80 nothing is sent, while 79.9 below leads to one
    // history post.
    runTask(tracker.reconcileWatchedAfterStop(ctx, 80));
    EXPECT_TRUE(fake.requests().isEmpty());

    runTask(tracker.reconcileWatchedAfterStop(ctx, 79.9));
    // In the history an episode is nested under its show and season, unlike the flat form of a
    // scrobble.
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/history")),
              QList<QByteArray>{
                      R"({"shows":[{"ids":{"tvdb":81189},"seasons":[{"number":2,"episodes":[{"number":5}]}]}]})"});
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Simkl: stop below 80% — recording watch explicitly")));
    EXPECT_TRUE(
            logged(LogLevel::debug, QStringLiteral(R"(Simkl: marked watched (ids={"tvdb":81189}, isMovie=false))")));
}

TEST_F(SimklTrackerTest, WatchedMarksAreHistoryRowsWithoutAWatchTime)
{
    const TrackerContext ctx = movie(externalIds(QStringLiteral("tt0133093"), {}, {}));
    // A watch time is passed in on purpose: the body below has no field for it, and marking
    // unwatched sends the same row to the remove path.
    runTask(tracker.markWatched(ctx, QDateTime::fromSecsSinceEpoch(1'700'000'000)));
    runTask(tracker.markUnwatched(ctx));
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/history")),
              QList<QByteArray>{R"({"movies":[{"ids":{"imdb":"tt0133093"}}]})"});
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/history/remove")),
              QList<QByteArray>{R"({"movies":[{"ids":{"imdb":"tt0133093"}}]})"});
    EXPECT_TRUE(logged(LogLevel::debug,
                       QStringLiteral(R"(Simkl: marked unwatched (ids={"imdb":"tt0133093"}, isMovie=true))")));
}

TEST_F(SimklTrackerTest, ARatingIsTheFirstMatchingEntrysOwnScoreAcrossTheListsOfItsKind)
{
    // The three byte arrays are the raw answers of the three lists. An empty rating means that no
    // score is to be found.
    struct Case
    {
        const char *name;
        MediaKind kind;
        QByteArray shows;
        QByteArray anime;
        QByteArray movies;
        std::optional<int> rating;
    };
    // In the first case the shows list holds only tmdb 1, so its score 3 is passed over and the
    // search goes on to the anime list, where the text "42" matches the number 42 and gives 8.
    // Scores are capped, 12 becoming 10, and 0 means unrated. In the last case an anime body that
    // is not JSON counts as a list without matches and does not fail the read.
    const Case cases[] = {
            {"a series found in the anime list after the shows list", MediaKind::show,
             R"([{"show":{"ids":{"tmdb":1}},"user_rating":3}])", R"([{"show":{"ids":{"tmdb":"42"}},"user_rating":8}])",
             "[]", 8},
            {"the user's rating before Simkl's", MediaKind::show,
             R"([{"show":{"ids":{"tmdb":42}},"user_rating":7,"rating":9}])", "[]", "[]", 7},
            {"Simkl's rating when the user's is missing", MediaKind::episode,
             R"([{"show":{"ids":{"tmdb":42}},"rating":9}])", "[]", "[]", 9},
            {"a list under its own name, entries with their ids at the top", MediaKind::season,
             R"({"shows":[7,{"ids":{"tmdb":42},"user_rating":6}]})", "[]", "[]", 6},
            {"a score above ten is ten", MediaKind::show, R"([{"show":{"ids":{"tmdb":42}},"user_rating":12}])", "[]",
             "[]", 10},
            {"a score of zero", MediaKind::show, R"([{"show":{"ids":{"tmdb":42}},"user_rating":0}])", "[]", "[]",
             std::nullopt},
            {"a movie reads the movies list only", MediaKind::movie,
             R"([{"show":{"ids":{"tmdb":42}},"user_rating":4}])", "[]",
             R"([{"movie":{"ids":{"tmdb":42}},"user_rating":5}])", 5},
            {"no match", MediaKind::show, R"([{"show":{"ids":{"imdb":"tt9"}},"user_rating":4}])", "not json", "[]",
             std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three answers are replaced in each round, so no entry of the case before can match.
        fake.on("GET", QStringLiteral("/sync/ratings/shows"), ScriptedResponse::json(c.shows));
        fake.on("GET", QStringLiteral("/sync/ratings/anime"), ScriptedResponse::json(c.anime));
        fake.on("GET", QStringLiteral("/sync/ratings/movies"), ScriptedResponse::json(c.movies));
        // Each case asks for tmdb 42. Seasons and episodes are looked up by these same ids among
        // the show entries, as no rating of their own is read.
        EXPECT_EQ(runTask(tracker.getRating(ratingOf(c.kind, externalIds({}, QStringLiteral("42"), {})))), c.rating);
    }
}

TEST_F(SimklTrackerTest, RatingsAreWrittenForTheSeriesClampedAndClearedWithoutAScore)
{
    // Scores are held between 1 and 10: the 15 here is sent as 10 and the 0 below as 1, so a zero
    // does not clear a rating. The episode's rating goes out as one for its show.
    runTask(tracker.rate(ratingOf(MediaKind::episode, externalIds({}, QStringLiteral("42"), {})), 15));
    runTask(tracker.rate(ratingOf(MediaKind::movie, externalIds(QStringLiteral("tt1"), {}, {})), 0));
    // Clearing uses a path of its own and a row with ids but no rating, which is why the list of
    // writes above has two bodies for three calls.
    runTask(tracker.clearRating(ratingOf(MediaKind::season, externalIds({}, QStringLiteral("42"), {}))));
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/ratings")),
              (QList<QByteArray>{R"({"shows":[{"ids":{"tmdb":42},"rating":10}]})",
                                 R"({"movies":[{"ids":{"imdb":"tt1"},"rating":1}]})"}));
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/ratings/remove")),
              QList<QByteArray>{R"({"shows":[{"ids":{"tmdb":42}}]})"});
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral(R"(Simkl: updated score (ids={"tmdb":42}, score=10))")));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral(R"(Simkl: cleared score (ids={"tmdb":42}))")));

    // Without ids, or without an account, no rating can be read or written and nothing is sent.
    fake.clearRequests();
    // The session is still bound here, so the missing ids alone make the call fail. Unlike a
    // scrobble without ids, which ends quietly, a rating reports the failure to its caller.
    const TrackerRatingContext bare = ratingOf(MediaKind::show, {});
    const std::exception_ptr unavailable = failureOf(tracker.rate(bare, 7));
    std::optional<QString> text;
    visitError<TrackerRatingUnavailableException>(
            unavailable, [&](const TrackerRatingUnavailableException &e) { text = e.toString(); });
    EXPECT_EQ(text, QStringLiteral("TrackerRatingUnavailableException(Simkl)"));
    tracker.rebindSession(std::nullopt, {}, {});
    // The reverse case: the ids are there but the account is gone. Reading fails too, instead of
    // answering that there is no rating.
    EXPECT_TRUE(failureOf(tracker.getRating(ratingOf(MediaKind::show, externalIds({}, QStringLiteral("42"), {})))));
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(SimklTrackerTest, EachSessionGetsAClientOfItsOwnAndAnInvalidSessionIsReportedOnce)
{
    // Holding the pointer keeps the first client alive, so the second cannot be placed at the same
    // address and compare equal by chance.
    const std::shared_ptr<TrackerClient> first = tracker.trackerClient();
    ASSERT_NE(first, nullptr);
    bind();
    EXPECT_NE(tracker.trackerClient(), first);

    // This session has no refresh token, so the 401 ends it for good: the caller gets a permanent
    // error and the callback runs once.
    fake.on("POST", QStringLiteral("/sync/history"), ScriptedResponse::withStatus(401));
    const std::exception_ptr error = failureOf(tracker.markWatched(movie(externalIds(QStringLiteral("tt1"), {}, {}))));
    bool permanent = false;
    visitError<TrackerAuthException>(error, [&](const TrackerAuthException &e) { permanent = e.permanent(); });
    EXPECT_TRUE(permanent);
    EXPECT_EQ(invalidations, 1);

    // Without where to make clients, a session binds none.
    SimklTracker bare{prefs()};
    TrackerSession session;
    session.service = TrackerService::simkl;
    session.accessToken = QStringLiteral("t");
    // This tracker was given no environment. Binding must not throw, it just leaves the client
    // null.
    bare.rebindSession(session, {}, {});
    EXPECT_EQ(bare.trackerClient(), nullptr);
    EXPECT_EQ(tracker.scrobblePolicy(), (ScrobblePolicy{std::chrono::seconds(20), std::nullopt}));
}

} // namespace
} // namespace zorvan::test
