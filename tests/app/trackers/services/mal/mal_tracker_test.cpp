// The MyAnimeList tracker over its client and a loopback fake: what a watched
// mark writes from the list state, removals, and scores.

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/trackers/services/mal/mal_tracker.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/app/trackers/services/http/started_call.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_mal_api.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::mal_tracker_tests {

constexpr qint64 kAnime = 1535;

// A second, different id is set as well, so a request built from the wrong one would show in its
// target.
AnimeIds malIds(qint64 id = kAnime)
{
    AnimeIds ids;
    ids.mal = id;
    ids.anilist = 99;
    return ids;
}

// The two numbers are separate: animeProgress is the position within the anime's list entry,
// number the episode's own. The tracker prefers the first and falls back to the second when it is
// nullopt.
TrackerContext episode(std::optional<int> animeProgress, int number = 1)
{
    return TrackerContext::episode(malIds(), number, {}, std::nullopt, QStringLiteral("e"), 1, animeProgress);
}

TrackerContext movie()
{
    return TrackerContext::movie(malIds(), {}, std::nullopt, QStringLiteral("m"));
}

// A mark as a call with a value, so it can be left running.
QCoro::Task<bool> marking(QCoro::Task<void> mark)
{
    co_await std::move(mark);
    co_return true;
}

// The my_list_status part of an anime's answer, as the snapshot read finds it.
Json listStatus(const QString &status, bool rewatching, int times)
{
    return Json{{"status", status.toStdString()}, {"is_rewatching", rewatching}, {"num_times_rewatched", times}};
}

class MalTrackerTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        PrefsFixture::SetUp();
        MemoryLogOutput::clearLogs();
        // The environment is set before bind(), so that the client made for the session talks to
        // the fake.
        tracker.setApiEnvironment(
                std::make_shared<TrackerApiEnvironment>(TrackerApiEnvironment{api.deployment(), api.clients()}));
        bind();
    }
    void TearDown() override
    {
        // Unbinds the account while the preferences that the tracker was built on are still set
        // up.
        tracker.rebindSession(std::nullopt, {}, {});
        PrefsFixture::TearDown();
    }

    void bind()
    {
        TrackerSession session;
        session.service = TrackerService::mal;
        session.accessToken = QStringLiteral("access");
        session.refreshToken = QStringLiteral("refresh");
        // An expiry in seconds that lies decades ahead. This fixture uses no manual clock, so a
        // nearer one could mix token requests into the recorded calls.
        session.expiresAt = 4'000'000'000;
        session.createdAt = 1'700'000'000;
        tracker.rebindSession(
                session, [] {}, [](const TrackerSession &) {});
    }

    // The forms of the list status writes, in order.
    QList<QByteArray> writes() const
    {
        QList<QByteArray> forms;
        for (const RecordedRequest &request : api.apiRequests())
            if (request.method == "PUT")
                forms.append(request.body);
        return forms;
    }
    // Counts the reads that fetch the list state. A score read asks for my_list_status without
    // num_episodes and is not counted.
    int snapshotReads() const
    {
        int reads = 0;
        for (const RecordedRequest &request : api.apiRequests())
            reads += request.method == "GET" && request.target.contains("num_episodes");
        return reads;
    }

    // The fake is declared first and so outlives the tracker, which is set up with its deployment
    // and clients.
    FakeMalApi api;
    MalTracker tracker{prefs()};
};

TEST_F(MalTrackerTest, TheWriteFollowsTheListState)
{
    // One mark and the form it must write. The anime is the answer to the snapshot read, whose
    // total and list status decide the form.
    struct Case
    {
        const char *what;
        std::optional<Json> anime; // none: the snapshot read fails
        TrackerContext ctx;
        QByteArray form;
    };
    // With a total of 12, progress 13 is cut to 12 and completes. A bare episode number of 30 is
    // written as it is and stays "watching". On a completed entry, episode 2 sets the rewatching
    // flag and sends no status; during a rewatch, episode 12 completes, clears the flag and raises
    // the count from 2 to 3. A movie always writes episode 1 as completed, total or not.
    const Case cases[] = {
            {"progress past the total completes at the total",
             Json{{"num_episodes", 12}, {"my_list_status", listStatus("watching", false, 0)}}, episode(13),
             "num_watched_episodes=12&status=completed"},
            {"an episode number is not held to the total", Json{{"num_episodes", 12}}, episode(std::nullopt, 30),
             "num_watched_episodes=30&status=watching"},
            {"an episode of a completed anime starts a rewatch",
             Json{{"num_episodes", 12}, {"my_list_status", listStatus("completed", false, 1)}}, episode(2),
             "num_watched_episodes=2&is_rewatching=true"},
            {"the last episode of a rewatch counts it",
             Json{{"num_episodes", 12}, {"my_list_status", listStatus("watching", true, 2)}}, episode(12),
             "num_watched_episodes=12&status=completed&is_rewatching=false&num_times_rewatched=3"},
            {"a movie completes without an episode count", Json::object(), movie(),
             "num_watched_episodes=1&status=completed"},
            {"a rewatched movie counts the rewatch", Json{{"my_list_status", listStatus("watching", true, 0)}}, movie(),
             "num_watched_episodes=1&status=completed&is_rewatching=false&num_times_rewatched=1"},
            {"a failed read writes without the list state", std::nullopt, episode(13),
             "num_watched_episodes=13&status=watching"},
    };
    for (const Case &c : cases) {
        // All cases use the same anime, so both the record and the tracker's cached snapshot must
        // go, or a case would be judged by the list state of the one before.
        api.http().clearRequests();
        tracker.clearAnimeListTrackerCache();
        if (c.anime)
            api.setAnime(kAnime, *c.anime);
        else
            api.answer("GET", QStringLiteral("/anime/%1").arg(kAnime), ScriptedResponse::withStatus(500));
        // Also in the last case this must return normally: a failed snapshot read is logged and
        // does not fail the mark.
        runTask(tracker.markWatched(c.ctx));
        // Comparing the whole list also proves that there was just one write.
        EXPECT_EQ(writes(), QList<QByteArray>{c.form}) << c.what;
    }
    EXPECT_TRUE(logged(QStringLiteral("MAL: failed to fetch anime list snapshot (mal=1535)")));
    EXPECT_TRUE(logged(QStringLiteral(
            "MAL: updated list status (mal=1535, fields={num_watched_episodes: 1, status: completed})")));
}

TEST_F(MalTrackerTest, OneSnapshotServesEveryMarkOfABinding)
{
    api.setAnime(kAnime, Json{{"num_episodes", 12}, {"my_list_status", listStatus("watching", false, 0)}});
    // Two marks at once share the one read.
    const auto third = startCall(marking(tracker.markWatched(episode(3))));
    // Started before the first mark has finished, so its read can still be pending.
    const auto fourth = startCall(marking(tracker.markWatched(episode(4))));
    ASSERT_TRUE(spinUntil([&] { return third->done && fourth->done; }));
    EXPECT_FALSE(third->error);
    EXPECT_FALSE(fourth->error);
    // The writes before this do not discard the snapshot: it keeps serving later marks.
    runTask(tracker.markWatched(episode(5)));
    EXPECT_EQ(snapshotReads(), 1);
    EXPECT_EQ(writes().size(), 3);

    // A failed read is forgotten, so the next mark reads again.
    api.http().clearRequests();
    tracker.clearAnimeListTrackerCache();
    api.answerNext("GET", QStringLiteral("/anime/%1").arg(kAnime), ScriptedResponse::withStatus(503));
    // The 503 is swallowed here, and the mark is still written without a list state.
    runTask(tracker.markWatched(episode(6)));
    runTask(tracker.markWatched(episode(7)));
    // One failed read and one that succeeds; a remembered failure would have left this at 1.
    EXPECT_EQ(snapshotReads(), 2);

    // A new binding reads afresh.
    bind();
    // The record was not cleared after the two reads above, so the fresh one makes three.
    runTask(tracker.markWatched(episode(8)));
    EXPECT_EQ(snapshotReads(), 3);
}

TEST_F(MalTrackerTest, NothingIsSentWithoutAClientAnIdOrAProgress)
{
    // Progress 0 and episode number 0 both mean nothing was watched. The next context has no ids
    // at all.
    runTask(tracker.markWatched(episode(0)));
    runTask(tracker.markWatched(episode(std::nullopt, 0)));
    runTask(tracker.markWatched(TrackerContext::episode(std::nullopt, 3, {}, std::nullopt, QStringLiteral("e"), 1)));
    // Unmarking a single episode leaves the list entry alone; for a movie it deletes the entry, as
    // the next test shows.
    runTask(tracker.markUnwatched(episode(3)));
    tracker.rebindSession(std::nullopt, {}, {});
    EXPECT_FALSE(tracker.hasActiveClient());
    // Without an account, marks and removals end quietly. Ratings do not: they fail, as the last
    // test checks.
    runTask(tracker.markWatched(episode(3)));
    runTask(tracker.removeFromList(movie()));
    EXPECT_TRUE(api.requests().isEmpty());
}

TEST_F(MalTrackerTest, RemovalDeletesTheEntryAndAMissingOneIsDone)
{
    // A movie is its whole entry, so unmarking it removes it. removeFromList deletes the entry
    // whatever the context, here even for an episode.
    runTask(tracker.markUnwatched(movie()));
    api.answerNext("DELETE", QStringLiteral("/anime/%1/my_list_status").arg(kAnime), ScriptedResponse::withStatus(404));
    runTask(tracker.removeFromList(episode(3)));
    const QList<RecordedRequest> calls = api.apiRequests();
    ASSERT_EQ(calls.size(), 2);
    for (const RecordedRequest &call : calls) {
        EXPECT_EQ(call.method, "DELETE");
        EXPECT_EQ(call.target, "/v2/anime/1535/my_list_status");
    }
    int deletedLines = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        deletedLines += entry.message == QStringLiteral("MAL: deleted list status (mal=1535)");
    // Two deletes were sent but one line is expected: the 404 counts as done, yet nothing was
    // deleted that could be logged.
    EXPECT_EQ(deletedLines, 1);

    api.answerNext("DELETE", QStringLiteral("/anime/%1/my_list_status").arg(kAnime), ScriptedResponse::withStatus(500));
    const std::exception_ptr failure = failureOf(tracker.removeFromList(movie()));
    // visitError tells whether the failure was of the asked type, so the outer check covers the
    // type and the inner one the status.
    EXPECT_TRUE(visitError<TrackerApiException>(failure,
                                                [](const TrackerApiException &e) { EXPECT_EQ(e.statusCode(), 500); }));
}

TEST_F(MalTrackerTest, ScoresAreReadClampedWrittenAndCleared)
{
    TrackerRatingContext target;
    target.ids.anime = malIds();
    target.kind = MediaKind::show;
    api.setAnime(kAnime, Json{{"my_list_status", {{"score", 7}}}});
    EXPECT_EQ(runTask(tracker.getRating(target)), 7);
    // Scores are held to 1 to 10: 15 is written as 10 and 0 as 1. A rating of 0 therefore does not
    // clear the score; writing 0 is left to clearRating.
    runTask(tracker.rate(target, 15));
    runTask(tracker.rate(target, 0));
    runTask(tracker.clearRating(target));
    EXPECT_EQ(writes(), (QList<QByteArray>{"score=10", "score=1", "score=0"}));
    EXPECT_TRUE(logged(QStringLiteral("MAL: updated score (mal=1535, score=10)")));
    EXPECT_TRUE(logged(QStringLiteral("MAL: cleared score (mal=1535)")));

    // Not known to MyAnimeList: no score.
    api.answerNext("GET", QStringLiteral("/anime/%1").arg(kAnime), ScriptedResponse::withStatus(404));
    // A 404 reads as "no score", the same as an anime without one.
    EXPECT_EQ(runTask(tracker.getRating(target)), std::nullopt);

    // Without the anime's id, or without an account, nothing can be rated.
    api.http().clearRequests();
    // Its ids stay empty. Unlike a mark, which is skipped silently, a rating that cannot be stored
    // must tell the caller.
    TrackerRatingContext unmatched;
    unmatched.kind = MediaKind::movie;
    const std::exception_ptr failure = failureOf(tracker.rate(unmatched, 5));
    EXPECT_TRUE(visitError<TrackerRatingUnavailableException>(failure, [](const TrackerRatingUnavailableException &e) {
        EXPECT_EQ(e.toString(), QStringLiteral("TrackerRatingUnavailableException(MAL)"));
    }));
    tracker.rebindSession(std::nullopt, {}, {});
    EXPECT_TRUE(failureOf(tracker.getRating(target)));
    // Both failures come before any request is made.
    EXPECT_TRUE(api.requests().isEmpty());
}

} // namespace zorvan::test::mal_tracker_tests
