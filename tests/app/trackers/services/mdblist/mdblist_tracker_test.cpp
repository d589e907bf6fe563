// The MDBList tracker over the fake service: the scrobble, watched and
// rating bodies it sends, what it leaves unsent, and how it binds clients.

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/mdblist/mdblist_client.h"
#include "app/trackers/services/mdblist/mdblist_tracker.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/app/trackers/services/mdblist/mdblist_fixture.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvan::test {
namespace {

// These tests drive one tracker against an in-process fake and compare what the fake recorded with
// the expected JSON, the log lines and the exceptions. Small builders make the movie, episode and
// rating targets, and their default ids reappear in the expected bodies. The fixture binds a
// signed-in session before each test. Requests pile up in the fake until onlyRequest takes and
// clears them, so a check that nothing was sent holds only if the earlier requests were taken
// first.
ExternalIds idsOf(std::optional<QString> imdb, std::optional<QString> tmdb, std::optional<QString> tvdb = {})
{
    ExternalIds ids;
    ids.imdb = std::move(imdb);
    ids.tmdb = std::move(tmdb);
    ids.tvdb = std::move(tvdb);
    return ids;
}

// The TMDB id is held as text here but is expected as the number 603 in the bodies. The id m1 is
// the one the watched log lines print.
TrackerContext movie(ExternalIds ids = idsOf(QStringLiteral("tt0133093"), QStringLiteral("603")))
{
    return TrackerContext::movie(std::nullopt, std::move(ids), std::nullopt, QStringLiteral("m1"));
}

// The ids are those of the show, so the expected bodies put them under the show and name the
// episode by its numbers alone. TrackerContext::episode takes the episode number second and the
// season last; both are integers, so swapping them would still compile.
TrackerContext episode(int season = 2, int number = 5, ExternalIds ids = idsOf(QStringLiteral("tt0903747"), {}))
{
    return TrackerContext::episode(std::nullopt, number, std::move(ids), std::nullopt, QStringLiteral("e1"), season);
}

// Season and episode stay empty unless given, which lets a test build a season or episode target
// that is incomplete on purpose.
TrackerRatingContext rating(MediaKind kind,
                            ExternalIds ids = idsOf(QStringLiteral("tt0903747"), QStringLiteral("1396")),
                            std::optional<int> season = std::nullopt, std::optional<int> number = std::nullopt)
{
    TrackerRatingContext target;
    target.ids.external = std::move(ids);
    target.kind = kind;
    target.season = season;
    target.episode = number;
    return target;
}

// Both bases are constructed before the tracker member and destroyed after it, so the preferences
// and the fake service exist for the tracker's whole life.
class MdblistTrackerTest : public PrefsFixture, protected MdblistFakes
{
protected:
    void SetUp() override
    {
        PrefsFixture::SetUp();
        runTask(tracker.initialize());
        tracker.setApiEnvironment(environment);
        // Binding comes last because a tracker that has no API environment yet accepts a session
        // without making a client, and every request test would then find nothing sent.
        bind();
    }
    void TearDown() override
    {
        // Unbinding drops the client and any callbacks a test left behind while the preferences
        // and the fake are still there.
        tracker.rebindSession(
                std::nullopt, [] {}, [](const TrackerSession &) {});
        PrefsFixture::TearDown();
    }

    // The session has an hour left, so its token goes out as it is; a session with only 100
    // seconds left is refreshed first, as the rebind test shows.
    void bind()
    {
        tracker.rebindSession(
                session(), [] {}, [](const TrackerSession &) {});
    }

    // The one request the last action sent, or a failure when it sent another number.
    RecordedRequest onlyRequest()
    {
        // The list is copied before the fake forgets its requests, so the returned request stays
        // valid and the next call counts from zero.
        const QList<RecordedRequest> sent = api.apiRequests();
        // This is EXPECT and not ASSERT because a fatal assertion can only be used in a function
        // that returns void.
        EXPECT_EQ(sent.size(), 1);
        api.http().clearRequests();
        // With nothing sent, an empty request is returned, so the caller's comparisons fail
        // instead of reading past the end of the list.
        return sent.isEmpty() ? RecordedRequest{} : sent[0];
    }

    // The result is true only when the task fails with this exception type and its text names
    // MDBList. It is a template because getRating yields a value while rate and clearRating do
    // not.
    template <typename T>
    static bool unavailable(QCoro::Task<T> &&task)
    {
        const std::exception_ptr error = failureOf(std::move(task));
        bool found = false;
        visitError<TrackerRatingUnavailableException>(error, [&](const TrackerRatingUnavailableException &e) {
            found = e.toString() == QStringLiteral("TrackerRatingUnavailableException(MDBList)");
        });
        return found;
    }

    MdblistTracker tracker{prefs()};
};

// The progress sent is clamped to 0 to 100 and rounded to two decimals: 12.345678 goes out as
// 12.35, 100.004 as 100 and -3 as 0.
TEST_F(MdblistTrackerTest, ScrobblesSendTheActionTheIdsAndTheRoundedProgress)
{
    struct Case
    {
        const char *name;
        TrackerContext ctx;
        TrackerScrobbleState state;
        double percent;
        QByteArray target;
        Json body;
        QString log;
    };
    const Json movieIds{{"imdb", "tt0133093"}, {"tmdb", 603}};
    const Json showIds{{"imdb", "tt0903747"}};
    // The show carries the ids, season and episode are nested inside it by number, and the
    // progress stays at the top level beside the show.
    const auto showAt = [&](double p) {
        return Json{{"show", {{"ids", showIds}, {"season", {{"number", 2}, {"episode", {{"number", 5}}}}}}},
                    {"progress", p}};
    };
    const Case cases[] = {
            {"movie start", movie(), TrackerScrobbleState::start, 42.5, "/scrobble/start",
             Json{{"movie", {{"ids", movieIds}}}, {"progress", 42.5}},
             QStringLiteral("MDBList: scrobble start @ 42.5%")},
            {"a seek is a start", episode(), TrackerScrobbleState::seek, 61.2, "/scrobble/start", showAt(61.2),
             QStringLiteral("MDBList: scrobble seek @ 61.2%")},
            {"pause", episode(), TrackerScrobbleState::pause, 12.345678, "/scrobble/pause", showAt(12.35),
             QStringLiteral("MDBList: scrobble pause @ 12.3%")},
            {"stop past the end", episode(), TrackerScrobbleState::stop, 100.004, "/scrobble/stop", showAt(100),
             QStringLiteral("MDBList: scrobble stop @ 100.0%")},
            {"below zero", movie(idsOf({}, QStringLiteral("603"))), TrackerScrobbleState::start, -3, "/scrobble/start",
             Json{{"movie", {{"ids", {{"tmdb", 603}}}}}, {"progress", 0}},
             QStringLiteral("MDBList: scrobble start @ -3.0%")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log for each case keeps a line from an earlier case from satisfying the
        // check below.
        MemoryLogOutput::clearLogs();
        runTask(tracker.scrobble(c.ctx, c.state, c.percent));
        const RecordedRequest sent = onlyRequest();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.target, c.target);
        // Parsed values are compared, so an expected integer 0 equals a sent 0.0. How numbers are
        // spelled is checked on the raw text after the loop.
        EXPECT_EQ(bodyOf(sent), c.body);
        EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
        // The log shows the percentage as it was passed, to one decimal, and not the value sent:
        // -3 is logged as -3.0% though 0 was sent, and 12.345678 as 12.3% though 12.35 was sent.
        EXPECT_TRUE(logged(LogLevel::debug, c.log));
    }
    // The keys go in the service's order.
    runTask(tracker.scrobble(episode(), TrackerScrobbleState::start, 10));
    // This compares the text byte for byte, so it also pins that a whole percentage is written as
    // 10.0.
    EXPECT_EQ(onlyRequest().body,
              R"({"show":{"ids":{"imdb":"tt0903747"},"season":{"number":2,"episode":{"number":5}}},"progress":10.0})");
}

// Playback and watched calls for such an item return quietly, while the rating calls fail with the
// unavailable exception. In both cases no request may go out.
TEST_F(MdblistTrackerTest, ItemsTheServiceCannotNameAreNotSent)
{
    // A TVDB id alone does not name an item in a request, although it is good enough for
    // historyRowIdentity.
    const TrackerContext tvdbOnly = movie(idsOf({}, {}, QStringLiteral("81189")));
    // The TMDB id has to be numeric to be sent, so this text leaves the movie with no id at all.
    const TrackerContext badTmdb = movie(idsOf({}, QStringLiteral("abc")));
    TrackerContext noEpisode = episode();
    // The builder takes plain integers, so the number is removed afterwards; the show's IMDb id
    // stays, and the missing number alone must stop the request.
    noEpisode.episodeNumber.reset();
    for (const TrackerContext &ctx : {tvdbOnly, badTmdb, noEpisode}) {
        runTask(tracker.scrobble(ctx, TrackerScrobbleState::start, 10));
        runTask(tracker.markWatched(ctx));
        runTask(tracker.markUnwatched(ctx));
        // Ten percent is below the 80 percent limit, so the explicit watch would be written here
        // if the item could be named.
        runTask(tracker.reconcileWatchedAfterStop(ctx, 10));
    }
    EXPECT_TRUE(unavailable(tracker.getRating(rating(MediaKind::movie, idsOf({}, {}, QStringLiteral("81189"))))));
    EXPECT_TRUE(unavailable(tracker.rate(rating(MediaKind::movie, idsOf({}, {}, QStringLiteral("81189"))), 8)));
    EXPECT_TRUE(unavailable(tracker.clearRating(rating(MediaKind::movie, idsOf({}, {}, QStringLiteral("81189"))))));
    // A season or an episode without its numbers names no item either, nor
    // does a kind that is not rated.
    EXPECT_TRUE(unavailable(tracker.rate(rating(MediaKind::season), 8)));
    // The season is given and only the episode number is missing, which is enough to make the
    // target unusable.
    EXPECT_TRUE(unavailable(tracker.rate(rating(MediaKind::episode, idsOf(QStringLiteral("tt1"), {}), 2), 8)));
    EXPECT_TRUE(unavailable(tracker.getRating(rating(MediaKind::album))));
    EXPECT_TRUE(unavailable(tracker.clearRating(rating(MediaKind::album))));
    // Nothing has cleared the fake since the test began, so this one check covers each call above.
    EXPECT_TRUE(api.apiRequests().isEmpty());

    // Without an account nothing is sent and the ratings are unavailable.
    tracker.rebindSession(
            std::nullopt, [] {}, [](const TrackerSession &) {});
    runTask(tracker.scrobble(movie(), TrackerScrobbleState::start, 10));
    runTask(tracker.markWatched(movie()));
    EXPECT_TRUE(unavailable(tracker.getRating(rating(MediaKind::movie))));
    EXPECT_TRUE(api.apiRequests().isEmpty());
}

TEST_F(MdblistTrackerTest, WatchedMarksAndTheExplicitWatchAfterAnEarlyStop)
{
    // The instant is 2024-05-01 12:00:00.123 UTC. The odd milliseconds show that the fraction
    // survives into watched_at.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'714'564'800'123, Qt::UTC);
    runTask(tracker.markWatched(movie(), at));
    RecordedRequest sent = onlyRequest();
    EXPECT_EQ(sent.target, "/sync/watched");
    EXPECT_EQ(sent.body,
              R"({"movies":[{"ids":{"imdb":"tt0133093","tmdb":603},"watched_at":"2024-05-01T12:00:00.123Z"}]})");
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("MDBList: marked watched (m1, isMovie=true)")));

    // A local time is written in UTC.
    runTask(tracker.markWatched(episode(), at.toOffsetFromUtc(3600)));
    // At an offset of one hour the same instant reads 13:00, yet the body must still say 12:00
    // with a Z. For an episode the time sits on the innermost object, beside its number.
    EXPECT_EQ(bodyOf(onlyRequest()),
              Json::parse(R"({"shows":[{"ids":{"imdb":"tt0903747"},"seasons":[{"number":2,"episodes":[)"
                          R"({"number":5,"watched_at":"2024-05-01T12:00:00.123Z"}]}]}]})"));

    // Removing a mark uses the same nesting as adding one, but carries no time.
    runTask(tracker.markUnwatched(episode()));
    sent = onlyRequest();
    EXPECT_EQ(sent.target, "/sync/watched/remove");
    EXPECT_EQ(sent.body,
              R"({"shows":[{"ids":{"imdb":"tt0903747"},"seasons":[{"number":2,"episodes":[{"number":5}]}]}]})");
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("MDBList: marked unwatched (e1, isMovie=false)")));

    // Below 80 % the watch is written; at 80 the service records it itself.
    runTask(tracker.reconcileWatchedAfterStop(movie(), 79.9));
    // No time is passed on this path, so watched_at is left out of the body altogether.
    sent = onlyRequest();
    EXPECT_EQ(sent.target, "/sync/watched");
    EXPECT_EQ(sent.body, R"({"movies":[{"ids":{"imdb":"tt0133093","tmdb":603}}]})");
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("MDBList: stop below 80% — recording watch explicitly")));
    runTask(tracker.reconcileWatchedAfterStop(movie(), 80));
    EXPECT_TRUE(api.apiRequests().isEmpty());
    // NaN compares false with every number, so a check written as percent < 80 would skip this
    // write. The test pins that an unknown position counts as an early stop.
    runTask(tracker.reconcileWatchedAfterStop(movie(), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(onlyRequest().target, "/sync/watched");

    // With the scrobble switch off no watched mark is written.
    runTask(tracker.setEnabled(false));
    // The session is still bound here; the switch alone turns both abilities off, and the watched
    // calls below then return without an error.
    EXPECT_FALSE(tracker.canWriteWatched());
    EXPECT_FALSE(tracker.canReportPlayback());
    runTask(tracker.markWatched(movie()));
    runTask(tracker.markUnwatched(movie()));
    EXPECT_TRUE(api.apiRequests().isEmpty());
}

// Scores are clamped to 1 to 10, so 15 is written as 10 and 0 as 1; a zero does not clear the
// rating. Season and episode ratings travel under shows, nested by number, and clearing sends the
// same shape without the rating.
TEST_F(MdblistTrackerTest, RatingsAreWrittenClampedAndClearedInTheirKindsBody)
{
    const Json ids{{"imdb", "tt0903747"}, {"tmdb", 1396}};
    struct Case
    {
        const char *name;
        TrackerRatingContext target;
        int score;
        Json written; // with the clamped rating
        Json cleared;
        QString kind;
    };
    // Braces around a single Json value make an array of one element, which is the list form
    // expected at every level of these bodies.
    const Case cases[] = {
            {"movie", rating(MediaKind::movie), 8, Json{{"movies", {Json{{"ids", ids}, {"rating", 8}}}}},
             Json{{"movies", {Json{{"ids", ids}}}}}, QStringLiteral("movie")},
            {"show above ten", rating(MediaKind::show), 15, Json{{"shows", {Json{{"ids", ids}, {"rating", 10}}}}},
             Json{{"shows", {Json{{"ids", ids}}}}}, QStringLiteral("show")},
            {"season below one",
             rating(MediaKind::season, idsOf(QStringLiteral("tt0903747"), QStringLiteral("1396")), 2), 0,
             Json{{"shows", {Json{{"ids", ids}, {"seasons", {Json{{"number", 2}, {"rating", 1}}}}}}}},
             Json{{"shows", {Json{{"ids", ids}, {"seasons", {Json{{"number", 2}}}}}}}}, QStringLiteral("season")},
            {"episode", rating(MediaKind::episode, idsOf(QStringLiteral("tt0903747"), QStringLiteral("1396")), 2, 5), 8,
             Json{{"shows",
                   {Json{{"ids", ids},
                         {"seasons", {Json{{"number", 2}, {"episodes", {Json{{"number", 5}, {"rating", 8}}}}}}}}}}},
             Json{{"shows",
                   {Json{{"ids", ids}, {"seasons", {Json{{"number", 2}, {"episodes", {Json{{"number", 5}}}}}}}}}}},
             QStringLiteral("episode")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLogOutput::clearLogs();
        runTask(tracker.rate(c.target, c.score));
        RecordedRequest sent = onlyRequest();
        EXPECT_EQ(sent.target, "/sync/ratings");
        EXPECT_EQ(bodyOf(sent), c.written);
        // The log line holds the score as passed, before clamping, so the show case logs score=15
        // while its body says 10.
        EXPECT_TRUE(logged(LogLevel::debug,
                           QStringLiteral("MDBList: updated score (%1, score=%2)").arg(c.kind).arg(c.score)));

        runTask(tracker.clearRating(c.target));
        sent = onlyRequest();
        EXPECT_EQ(sent.target, "/sync/ratings/remove");
        EXPECT_EQ(bodyOf(sent), c.cleared);
        EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("MDBList: cleared score (%1)").arg(c.kind)));
    }
}

TEST_F(MdblistTrackerTest, ARatingIsReadFromTheFirstEntryOfItsKindThatNamesTheItem)
{
    const Json breakingBad{{"imdb", "tt0903747"}};
    const Json other{{"imdb", "tt0000001"}};
    // The entries are laid out so that order and shape matter. Among the movies, a non-object and
    // a different id must be skipped, the TMDB id given as text matches with 7, and the later
    // numeric match rated 2 must not be reached. A show may stand beside its season or episode or
    // be nested inside it, and both forms occur.
    api.setRatings(Json{
            {"movies",
             Json::array({"not an object", Json{{"movie", {{"ids", other}}}, {"rating", 3}},
                          Json{{"movie", {{"ids", {{"tmdb", "1396"}}}}}, {"rating", 7}},
                          Json{{"movie", {{"ids", {{"tmdb", 1396}}}}}, {"rating", 2}}})},
            {"shows", Json::array({Json{{"show", {{"ids", breakingBad}}}, {"rating", 12.7}}})},
            {"seasons",
             Json::array({Json{{"show", {{"ids", breakingBad}}}, {"season", {{"number", 1}}}, {"rating", 4}},
                          Json{{"season", {{"number", 2}, {"show", {{"ids", breakingBad}}}}}, {"rating", 6}},
                          Json{{"show", {{"ids", breakingBad}}}, {"season", {{"number", 3}}}, {"rating", 0}}})},
            {"episodes",
             Json::array({Json{{"show", {{"ids", breakingBad}}},
                               {"episode", {{"season", 2}, {"number", 4}}},
                               {"rating", 1}},
                          Json{{"episode", {{"season", 2}, {"number", 5}, {"show", {{"ids", breakingBad}}}}},
                               {"rating", 9}},
                          Json{{"show", {{"ids", breakingBad}}},
                               {"episode", {{"season", 3}, {"number", 1}}},
                               {"rating", 5}}})},
    });
    struct Case
    {
        const char *name;
        TrackerRatingContext target;
        std::optional<int> expected;
    };
    // A rating of 12.7 reads as 10, while a rating of 0 reads as no rating. Episode 5 of season 1
    // must not pick up the 9 that belongs to episode 5 of season 2. A missing season gives an
    // empty result when reading, whereas rate on an episode without its number throws.
    const Case cases[] = {
            {"movie by tmdb as text or number", rating(MediaKind::movie, idsOf({}, QStringLiteral("1396"))), 7},
            {"movie not rated", rating(MediaKind::movie, idsOf(QStringLiteral("tt9"), {})), std::nullopt},
            {"show clamped to ten", rating(MediaKind::show), 10},
            {"season 1 with a top-level show", rating(MediaKind::season, idsOf(QStringLiteral("tt0903747"), {}), 1), 4},
            {"season 2 nesting its show", rating(MediaKind::season, idsOf(QStringLiteral("tt0903747"), {}), 2), 6},
            {"season rated zero", rating(MediaKind::season, idsOf(QStringLiteral("tt0903747"), {}), 3), std::nullopt},
            {"episode nesting its show", rating(MediaKind::episode, idsOf(QStringLiteral("tt0903747"), {}), 2, 5), 9},
            {"episode with a top-level show", rating(MediaKind::episode, idsOf(QStringLiteral("tt0903747"), {}), 3, 1),
             5},
            {"episode of another season", rating(MediaKind::episode, idsOf(QStringLiteral("tt0903747"), {}), 1, 5),
             std::nullopt},
            {"episode without its season", rating(MediaKind::episode, idsOf(QStringLiteral("tt0903747"), {}), {}, 5),
             std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTask(tracker.getRating(c.target)), c.expected);
    }
    const QList<RecordedRequest> reads = api.apiRequests();
    // This guards the index below. Only the first read is examined, so the test does not fix how
    // many requests the ten lookups take.
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_EQ(reads[0].method, "GET");
    EXPECT_EQ(reads[0].target, "/sync/ratings");
}

TEST_F(MdblistTrackerTest, ServiceFailuresReachTheCaller)
{
    api.answerNext("POST", QStringLiteral("/scrobble/start"),
                   ScriptedResponse::withStatus(429).header("Retry-After", "7"));
    const std::exception_ptr limited = failureOf(tracker.scrobble(movie(), TrackerScrobbleState::start, 5));
    // It stays empty unless the visitor runs, so the comparison with 7 also fails when another
    // exception arrives.
    std::optional<qint64> retryAfter;
    EXPECT_TRUE(visitError<TrackerRateLimitException>(
            limited, [&](const TrackerRateLimitException &e) { retryAfter = e.retryAfter(); }));
    EXPECT_EQ(retryAfter, 7);

    api.answerNext("POST", QStringLiteral("/sync/watched"), ScriptedResponse::withStatus(500));
    const std::exception_ptr refused = failureOf(tracker.markWatched(movie()));
    // The status is checked inside the visitor, which runs only for this exception type; the outer
    // check makes sure that it ran.
    EXPECT_TRUE(visitError<TrackerApiException>(refused,
                                                [](const TrackerApiException &e) { EXPECT_EQ(e.statusCode(), 500); }));
    // Success is logged only after the service has accepted the mark. Another test here logs the
    // very same line, and the fixture's constructor clears the log so that it cannot show up in
    // this one.
    EXPECT_FALSE(logged(LogLevel::debug, QStringLiteral("MDBList: marked watched (m1, isMovie=true)")));
}

TEST_F(MdblistTrackerTest, EachRebindBindsANewClientWithItsSessionAndTheCallbacks)
{
    EXPECT_EQ(tracker.scrobblePolicy(), (ScrobblePolicy{std::chrono::seconds(30), std::chrono::seconds(5)}));
    EXPECT_EQ(tracker.name(), QStringLiteral("mdblist"));
    // The movie has an IMDb and a TMDB id, and the IMDb id is the one used for the identity.
    EXPECT_EQ(tracker.historyRowIdentity(movie()), QStringLiteral("imdb=tt0133093"));
    EXPECT_EQ(tracker.historyRowIdentity(movie(idsOf({}, {}, QStringLiteral("81189")))), QStringLiteral("tvdb=81189"));

    int invalidated = 0;
    QList<TrackerSession> updated;
    // A token with 100 seconds left is still valid but already counts as due for a refresh. The
    // callbacks refer to locals, and the rebinds below replace them before those locals go away.
    tracker.rebindSession(
            session(100), [&] { ++invalidated; }, [&](const TrackerSession &s) { updated.append(s); });
    // Holding this pointer keeps the first client alive after the next rebind, so the later
    // comparison cannot be fooled by a new client at the same address.
    const std::shared_ptr<TrackerClient> first = tracker.trackerClient();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(tracker.canReportPlayback());
    // The due token is refreshed on the first call and handed back.
    runTask(tracker.markWatched(movie()));
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated[0].accessToken, QStringLiteral("new-access"));
    EXPECT_EQ(static_cast<MdblistClient &>(*first).session().accessToken, QStringLiteral("new-access"));

    tracker.rebindSession(
            session(), [] {}, [](const TrackerSession &) {});
    EXPECT_NE(tracker.trackerClient(), first);
    // The new client starts from the session it was given and takes over nothing from the
    // refreshed one before it.
    EXPECT_EQ(static_cast<MdblistClient &>(*tracker.trackerClient()).session().accessToken, QStringLiteral("access-1"));

    tracker.rebindSession(
            std::nullopt, [] {}, [](const TrackerSession &) {});
    EXPECT_EQ(tracker.trackerClient(), nullptr);
    EXPECT_FALSE(tracker.canWriteWatched());

    // Before it is told where the service is, a tracker binds no client.
    MdblistTracker unplaced{prefs()};
    // This tracker gets the same kind of session as the fixture's, but setApiEnvironment was never
    // called on it.
    unplaced.rebindSession(
            session(), [] {}, [](const TrackerSession &) {});
    EXPECT_EQ(unplaced.trackerClient(), nullptr);
    // Replacing or removing a session is not reported as an invalidation, and neither is a refresh
    // that succeeds.
    EXPECT_EQ(invalidated, 0);
}

} // namespace
} // namespace zorvan::test
