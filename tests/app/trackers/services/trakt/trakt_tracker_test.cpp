// The Trakt tracker against the loopback API: scrobble bodies and their
// order, watched marks and the watch after a stop below 80 %, the two
// switches, and ratings read, written and refused.

#include "app/services/settings/settings_service.h"
#include "app/trackers/services/trakt/trakt_tracker.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/app/trackers/services/trakt/trakt_fixture.h"

namespace zorvan::test {
namespace {

// Takes the ids as text in the order imdb, tmdb, tvdb; `{}` leaves one out. Numeric ids are turned
// into numbers on the way to the API: "7" as tvdb is sent as `{"tvdb":7}`.
ExternalIds traktExternal(std::optional<QString> imdb, std::optional<QString> tmdb, std::optional<QString> tvdb)
{
    ExternalIds ids;
    ids.imdb = std::move(imdb);
    ids.tmdb = std::move(tmdb);
    ids.tvdb = std::move(tvdb);
    return ids;
}

// Gives each test a tracker already bound to a session against its own fake, with real preferences
// behind its switches.
class TraktTrackerTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        setLoggerLevel(true);
        MemoryLogOutput::clearLogs();
        runTask(tracker.initialize());
        // Must come before bind: the client is made while the session is being bound, and a
        // tracker without an environment gets none.
        tracker.setApiEnvironment(std::make_shared<const TrackerApiEnvironment>(
                TrackerApiEnvironment{.deployment = api.deployment(), .makeClient = clients()}));
        bind();
    }
    void TearDown() override
    {
        // Unbinds the session while the fake and the preferences are still alive, hence before the
        // base class tears down.
        tracker.rebindSession(std::nullopt, {}, {});
        PrefsFixture::TearDown();
    }

    TrackerHttpClientMaker clients() const { return traktClientsTrusting(api.clientSslConfiguration()); }

    void bind()
    {
        // The callbacks do nothing, since no test here looks at invalidated or refreshed sessions.
        // The clock gives milliseconds and the session wants seconds.
        tracker.rebindSession(
                traktSession(appClock().nowMs() / 1000), [] {}, [](const TrackerSession &) {});
    }

    QList<QByteArray> bodiesTo(const QString &path) const
    {
        QList<QByteArray> bodies;
        for (const RecordedRequest &request : api.requestsTo(path))
            bodies.append(request.body);
        return bodies;
    }

    // Paths of the writes the fake received, in order.
    QStringList writes() const
    {
        // Keeps only POST requests, so reads such as fetching ratings do not show up in the order
        // of writes.
        QStringList paths;
        for (const RecordedRequest &request : api.requests())
            if (request.method == "POST")
                paths.append(request.path);
        return paths;
    }

    static TrackerContext movieWithTvdb7()
    {
        // The tvdb id is the only one set, so it alone appears in the bodies; "101" is the key
        // that the log lines name.
        return TrackerContext::movie(std::nullopt, traktExternal({}, {}, QStringLiteral("7")), std::nullopt,
                                     QStringLiteral("101"));
    }
    static TrackerContext episode(std::optional<int> number)
    {
        // The ids are the show's, the season is 2, and "202" is the key seen in the log. The
        // number is overwritten afterwards so that std::nullopt can stand for an episode whose
        // number is unknown.
        TrackerContext ctx =
                TrackerContext::episode(std::nullopt, 5, traktExternal(QStringLiteral("tt0903747"), {}, {}),
                                        std::nullopt, QStringLiteral("202"), 2);
        ctx.episodeNumber = number;
        return ctx;
    }
    static TrackerRatingContext ratingTarget(MediaKind kind, ExternalIds ids, std::optional<int> season = {},
                                             std::optional<int> number = {})
    {
        // Season and number stay optional so that a test can build a target that lacks the one its
        // kind needs.
        TrackerRatingContext target;
        target.ids.external = std::move(ids);
        target.kind = kind;
        target.season = season;
        target.episode = number;
        return target;
    }

    // Declared before the tracker, so the fake is destroyed after it.
    FakeTraktApi api;
    TraktTracker tracker{prefs()};
};

TEST_F(TraktTrackerTest, ASeekIsAPauseThenAStartWithTheSameBodyAndAStopAnswered409Succeeds)
{
    runTask(tracker.scrobble(movieWithTvdb7(), TrackerScrobbleState::seek, 42.5));
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("/scrobble/pause"), QStringLiteral("/scrobble/start")}));
    // The tvdb text "7" becomes a number, and both halves of the seek carry the same progress.
    const QByteArray body = R"({"movie":{"ids":{"tvdb":7}},"progress":42.5})";
    EXPECT_EQ(bodiesTo(QStringLiteral("/scrobble/pause")), QList<QByteArray>{body});
    EXPECT_EQ(bodiesTo(QStringLiteral("/scrobble/start")), QList<QByteArray>{body});
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt: scrobble seek @ 42.5%")));

    // A 409 on a stop counts as success, so the call must end without an exception.
    api.http().enqueue("POST", QStringLiteral("/scrobble/stop"), ScriptedResponse::json(R"({"id":0})", 409));
    EXPECT_FALSE(failureOf(tracker.scrobble(movieWithTvdb7(), TrackerScrobbleState::stop, 91.26)));
    EXPECT_EQ(bodiesTo(QStringLiteral("/scrobble/stop")),
              QList<QByteArray>{R"({"movie":{"ids":{"tvdb":7}},"progress":91.26})"});
    // The log rounds the progress to one decimal while the body above keeps 91.26.
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt: scrobble stop @ 91.3%")));

    // An episode names its show's ids and its place; failures reach the caller.
    runTask(tracker.scrobble(episode(3), TrackerScrobbleState::start, 0));
    // The seek has already sent one start, so the last body is the one to look at. A progress of 0
    // is still written as the decimal 0.0.
    EXPECT_EQ(bodiesTo(QStringLiteral("/scrobble/start")).last(),
              R"({"show":{"ids":{"imdb":"tt0903747"}},"episode":{"season":2,"number":3},"progress":0.0})");
    // Unlike the 409 above, a 422 is passed on to the caller.
    api.http().enqueue("POST", QStringLiteral("/scrobble/pause"), ScriptedResponse::withStatus(422));
    EXPECT_TRUE(failureOf(tracker.scrobble(episode(3), TrackerScrobbleState::pause, 10)));
}

// Having nothing to send is not an error: the calls finish normally and the fake sees no request.
TEST_F(TraktTrackerTest, NothingIsSentWithoutIdsAnEpisodeNumberOrAnAccount)
{
    const TrackerContext noIds = TrackerContext::movie(std::nullopt, {}, std::nullopt, QStringLiteral("1"));
    // "x1" is not a number, so it cannot serve as a tmdb id and the context is left with no usable
    // id.
    const TrackerContext unparsable = TrackerContext::movie(std::nullopt, traktExternal({}, QStringLiteral("x1"), {}),
                                                            std::nullopt, QStringLiteral("1"));
    for (const TrackerContext &ctx : {noIds, unparsable, episode(std::nullopt)}) {
        EXPECT_FALSE(failureOf(tracker.scrobble(ctx, TrackerScrobbleState::start, 1)));
        EXPECT_FALSE(failureOf(tracker.markWatched(ctx)));
        EXPECT_FALSE(failureOf(tracker.markUnwatched(ctx)));
    }
    tracker.rebindSession(std::nullopt, {}, {});
    EXPECT_FALSE(failureOf(tracker.scrobble(movieWithTvdb7(), TrackerScrobbleState::start, 1)));
    EXPECT_FALSE(failureOf(tracker.markWatched(movieWithTvdb7())));
    EXPECT_TRUE(api.requests().isEmpty());

    // Without where clients are made, a session binds none.
    TraktTracker bare(prefs());
    // This tracker was never given an environment, so it has a session but no client.
    bare.rebindSession(traktSession(appClock().nowMs() / 1000), {}, {});
    EXPECT_EQ(bare.trackerClient(), nullptr);
}

TEST_F(TraktTrackerTest, AStopBelow80PercentRecordsTheWatchAndAReplayKeepsItsFirstTime)
{
    runTask(tracker.reconcileWatchedAfterStop(movieWithTvdb7(), 79.9));
    // A mark made without a time leaves out watched_at.
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/history")), QList<QByteArray>{R"({"movies":[{"ids":{"tvdb":7}}]})"});
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt: stop below 80% — recording watch explicitly")));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt: marked watched (101, isMovie=true)")));
    // The limit itself does not count as below: 79.9 wrote the watch, 80 writes nothing, so the
    // count stays at one.
    runTask(tracker.reconcileWatchedAfterStop(movieWithTvdb7(), 80));
    EXPECT_EQ(api.requestsTo(QStringLiteral("/sync/history")).size(), 1);

    // A replayed write carries the time of its first attempt, in UTC with milliseconds.
    const QDateTime first(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::OffsetFromUTC, 3600);
    // 05:06:07.089 at one hour ahead of UTC goes out as 04:06:07.089Z, with the milliseconds
    // padded to three digits.
    runTask(tracker.markWatched(episode(5), first));
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/history")).last(),
              R"({"shows":[{"ids":{"imdb":"tt0903747"},"seasons":[{"number":2,"episodes":)"
              R"([{"watched_at":"2026-03-04T04:06:07.089Z","number":5}]}]}]})");

    // Removal names the same show, season and episode but carries no time.
    runTask(tracker.markUnwatched(episode(5)));
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/history/remove")),
              QList<QByteArray>{R"({"shows":[{"ids":{"imdb":"tt0903747"},"seasons":[{"number":2,"episodes":)"
                                R"([{"number":5}]}]}]})"});
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt: marked unwatched (202, isMovie=false)")));
}

// The two switches are independent: setEnabled governs playback reports, and setWatchedSyncEnabled
// governs marks in both directions as well as the watch after an early stop.
TEST_F(TraktTrackerTest, WatchedSyncAloneDecidesWhetherMarksAreWritten)
{
    EXPECT_TRUE(tracker.canReportPlayback());
    EXPECT_TRUE(tracker.canWriteWatched());

    tracker.setWatchedSyncEnabled(false);
    EXPECT_FALSE(tracker.canWriteWatched());
    runTask(tracker.markWatched(movieWithTvdb7()));
    runTask(tracker.markUnwatched(movieWithTvdb7()));
    // 10 % would otherwise be recorded as a watch, so this shows that the switch also covers the
    // reconcile path.
    runTask(tracker.reconcileWatchedAfterStop(movieWithTvdb7(), 10));
    EXPECT_TRUE(api.requests().isEmpty());

    tracker.setWatchedSyncEnabled(true);
    // With scrobbling off, marks must still be written, which the single history request below
    // confirms.
    runTask(tracker.setEnabled(false));
    EXPECT_FALSE(tracker.canReportPlayback());
    EXPECT_TRUE(tracker.canWriteWatched());
    runTask(tracker.markWatched(movieWithTvdb7()));
    EXPECT_EQ(api.requestsTo(QStringLiteral("/sync/history")).size(), 1);

    // initialize reads the watched-sync switch again on every call.
    runTask(settings()->write(SettingsCatalogue::enableTraktWatchedSync, false));
    // The setting was written to the preferences and not through the tracker, which still holds
    // the true set above until this call replaces it.
    runTask(tracker.initialize());
    EXPECT_FALSE(tracker.watchedSyncEnabled());
    EXPECT_FALSE(tracker.enabled()); // the scrobble switch was read once
}

// Entries are tried in list order, and the first one whose ids match settles the answer even when
// its rating is unusable; later matches are never consulted.
TEST_F(TraktTrackerTest, TheFirstMatchingRatingDecides)
{
    // For tmdb 603 the string entry and film 550 are passed over, the text "8" is read as 8, and
    // the later 4 is ignored. For tmdb 13 the leading 0 means no rating, not the 6 after it. For
    // tvdb 14 the 12 becomes 10 and the 7 is not reached.
    const Json movieEntries = Json::parse(R"([
        "not an entry",
        {"rating": 9, "movie": {"ids": {"tmdb": 550}}},
        {"rating": "8", "movie": {"ids": {"imdb": "tt0133093", "tmdb": 603}}},
        {"rating": 4, "movie": {"ids": {"tmdb": 603}}},
        {"rating": 0, "movie": {"ids": {"tmdb": 13}}},
        {"rating": 6, "movie": {"ids": {"tmdb": 13}}},
        {"rating": 12, "movie": {"ids": {"tvdb": 14}}},
        {"rating": 7, "movie": {"ids": {"tvdb": 14}}}
    ])");
    api.setRatings(QStringLiteral("movies"), movieEntries);
    struct Case
    {
        const char *name;
        ExternalIds ids;
        std::optional<int> rating;
    };
    const Case cases[] = {
            {"text 8", traktExternal({}, QStringLiteral("603"), {}), 8},
            {"0 is no rating", traktExternal({}, QStringLiteral("13"), {}), std::nullopt},
            {"12 is clamped", traktExternal({}, {}, QStringLiteral("14")), 10},
            {"no match", traktExternal({}, QStringLiteral("1"), {}), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runTask(tracker.getRating(ratingTarget(MediaKind::movie, c.ids))), c.rating) << c.name;
    // Each of the four reads fetched the list again, so a rating changed elsewhere is seen on the
    // next read.
    EXPECT_EQ(api.requestsTo(QStringLiteral("/sync/ratings/movies")).size(), 4);

    // Both entries belong to the same show and share the episode number, so the season has to
    // decide: 2 and 5 skip the 3 and find the 6. The number 5.0 must compare equal to 5.
    api.setRatings(QStringLiteral("episodes"), Json::parse(R"([
        {"rating": 3, "show": {"ids": {"tvdb": 81189}}, "episode": {"season": 1, "number": 5}},
        {"rating": 6, "show": {"ids": {"tvdb": 81189}}, "episode": {"season": 2, "number": 5.0}}
    ])"));
    EXPECT_EQ(runTask(tracker.getRating(
                      ratingTarget(MediaKind::episode, traktExternal({}, {}, QStringLiteral("81189")), 2, 5))),
              6);
    api.setRatings(QStringLiteral("seasons"),
                   Json::parse(R"([{"rating": 5, "show": {"ids": {"tvdb": 81189}}, "season": {"number": 2}}])"));
    // A season target without its number matches no entry, so the read gives no rating and does
    // not throw.
    EXPECT_EQ(runTask(tracker.getRating(
                      ratingTarget(MediaKind::season, traktExternal({}, {}, QStringLiteral("81189")), std::nullopt))),
              std::nullopt);
}

TEST_F(TraktTrackerTest, RatingBodiesPerKindAndRefusalsThatSendNothing)
{
    const ExternalIds show = traktExternal({}, {}, QStringLiteral("81189"));
    // Scores are clamped to 1 to 10 before they are sent: 15 goes out as 10, and the 0 below as 1.
    // Writing 0 therefore does not remove a rating; clearRating does that through its own path.
    runTask(tracker.rate(ratingTarget(MediaKind::season, show, 2), 15));
    runTask(tracker.rate(ratingTarget(MediaKind::movie, traktExternal(QStringLiteral("tt1"), {}, {})), 0));
    runTask(tracker.clearRating(ratingTarget(MediaKind::episode, show, 2, 5)));
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/ratings")),
              (QList<QByteArray>{R"({"shows":[{"ids":{"tvdb":81189},"seasons":[{"number":2,"rating":10}]}]})",
                                 R"({"movies":[{"ids":{"imdb":"tt1"},"rating":1}]})"}));
    EXPECT_EQ(bodiesTo(QStringLiteral("/sync/ratings/remove")),
              QList<QByteArray>{
                      R"({"shows":[{"ids":{"tvdb":81189},"seasons":[{"number":2,"episodes":[{"number":5}]}]}]})"});
    // Forgets the three accepted writes, so that the empty check at the end speaks only of the
    // refusals.
    api.http().clearRequests();

    struct Refusal
    {
        const char *name;
        TrackerRatingContext target;
    };
    // Each target fails for a different reason: no ids at all, a kind that is not rated, and a
    // season with nothing to say which one.
    const Refusal refusals[] = {
            {"empty ids", ratingTarget(MediaKind::movie, {})},
            {"a kind Trakt does not rate", ratingTarget(MediaKind::album, show)},
            {"a season without its number", ratingTarget(MediaKind::season, show)},
    };
    for (const Refusal &r : refusals) {
        // The score 7 is valid, so only the target can cause the refusal.
        const auto unavailable = errorAs<TrackerRatingUnavailableException>(failureOf(tracker.rate(r.target, 7)));
        ASSERT_TRUE(unavailable) << r.name;
        EXPECT_EQ(unavailable->toString(), QStringLiteral("TrackerRatingUnavailableException(Trakt)")) << r.name;
        EXPECT_TRUE(errorAs<TrackerRatingUnavailableException>(failureOf(tracker.clearRating(r.target)))) << r.name;
        // The season is left out because reading it without a number gives no rating instead of
        // this exception.
        if (r.target.kind != MediaKind::season)
            EXPECT_TRUE(errorAs<TrackerRatingUnavailableException>(failureOf(tracker.getRating(r.target)))) << r.name;
    }
    // Without a session even a complete target is refused, and again before anything is sent.
    tracker.rebindSession(std::nullopt, {}, {});
    EXPECT_TRUE(errorAs<TrackerRatingUnavailableException>(
            failureOf(tracker.getRating(ratingTarget(MediaKind::movie, show)))));
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(TraktTrackerTest, EveryRebindMakesANewClientAndDisposesTheOld)
{
    // Holding the old client keeps it alive past the rebind. It can then still be called, and its
    // address cannot be reused, which makes the pointer comparison below meaningful.
    const std::shared_ptr<TrackerClient> first = tracker.trackerClient();
    ASSERT_NE(first, nullptr);
    bind();
    EXPECT_NE(tracker.trackerClient(), first);
    // The disposed client's HTTP client is closed: it sends nothing more.
    EXPECT_TRUE(failureOf(static_cast<TraktClient &>(*first).getUserSettings()));
    EXPECT_TRUE(api.requestsTo(QStringLiteral("/users/settings")).isEmpty());
    EXPECT_EQ(tracker.scrobblePolicy(), (ScrobblePolicy{std::chrono::seconds(30), std::chrono::seconds(5)}));
    // The identity is built from the id's name and value, here the only id that the movie has.
    EXPECT_EQ(tracker.historyRowIdentity(movieWithTvdb7()), QStringLiteral("tvdb=7"));
}

} // namespace
} // namespace zorvan::test
