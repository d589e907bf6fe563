// The AniList tracker over its client and a loopback fake: the entry a watched
// mark saves from the list state, removals and scores.

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/anilist/anilist_client.h"
#include "app/trackers/services/anilist/anilist_tracker.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/fake_anilist_api.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::anilist_tracker_tests {

// The log texts expected below spell this id out as 21, so they have to change along with it.
constexpr qint64 kAnime = 21;

// The MAL id is set to a different number, so a request that used the wrong one would show mediaId
// 5 instead of 21.
AnimeIds anilistIds()
{
    AnimeIds ids;
    ids.mal = 5;
    ids.anilist = kAnime;
    return ids;
}

// The two numbers are separate: number is the episode's own, while animeProgress is the position
// within the anime and may be absent. Tests that give progress leave the episode number at 1, so a
// save shows which of them was used.
TrackerContext episode(std::optional<int> animeProgress, int number = 1)
{
    return TrackerContext::episode(anilistIds(), number, {}, std::nullopt, QStringLiteral("e"), 1, animeProgress);
}

// Builds the answer to the list state query. A null entry means the anime is not on the list, and
// null episodes mean the total is unknown.
ScriptedResponse snapshot(const Json &episodes, const Json &entry)
{
    return FakeAnilistApi::data(Json{{"Media", {{"episodes", episodes}, {"mediaListEntry", entry}}}});
}

// A fragment of the query the client sends, used to pick the request an answer belongs to. It has
// to match that text exactly.
const QString kSnapshotQuery = QStringLiteral("mediaListEntry { status repeat }");

class AnilistTrackerTest : public PrefsFixture
{
protected:
    // The tracker gets its environment, with the fake as AniList address, before the session is
    // bound, so that the client behind it talks to the loopback endpoint.
    void SetUp() override
    {
        PrefsFixture::SetUp();
        MemoryLogOutput::clearLogs();
        tracker.setApiEnvironment(
                std::make_shared<TrackerApiEnvironment>(TrackerApiEnvironment{deployment(), api.clients()}));
        bind();
    }
    // The session is taken away first, while the fixture that its callback points to is still
    // whole, and then the base fixture is torn down.
    void TearDown() override
    {
        tracker.rebindSession(std::nullopt, {}, {});
        PrefsFixture::TearDown();
    }

    TrackerDeployment deployment() const
    {
        TrackerDeployment deployment;
        deployment.anilistApiBase = api.endpoint();
        return deployment;
    }
    // The callback counts refusals in this fixture, and the last argument is left empty.
    void bind()
    {
        TrackerSession session;
        session.service = TrackerService::anilist;
        session.accessToken = QStringLiteral("ani");
        session.expiresAt = 4'000'000'000;
        session.createdAt = 1'700'000'000;
        tracker.rebindSession(session, [this] { ++invalidated; }, {});
    }
    // The variables of every save of the entry's progress, in order.
    QList<Json> saves() const
    {
        QList<Json> found;
        // Score updates, deletions and lookups do not contain this fragment, so they are not
        // counted as saves.
        for (const FakeAnilistApi::Call &call : api.calls())
            if (call.query.contains(QStringLiteral("progress: $progress")))
                found.append(call.variables);
        return found;
    }

    FakeAnilistApi api;
    AnilistTracker tracker{prefs()};
    int invalidated = 0;
};

// Each case scripts what the list says, marks something as watched, and compares the one save that
// follows. The status and the repeat count are worked out from both.
TEST_F(AnilistTrackerTest, TheSavedEntryFollowsTheListState)
{
    struct Case
    {
        const char *what;
        std::optional<ScriptedResponse> answer; // none: the read fails
        TrackerContext ctx;
        Json variables;
    };
    // With a total of 12, progress 13 is cut to 12 and completes. An episode number used for lack
    // of progress is not cut, so 30 stays 30 and current. Episode 2 of a completed anime starts a
    // repeat and sends no count. Reaching 12 during a repeat completes it and raises the count
    // from 2 to 3. A movie is saved as 1 and completed. When the read fails there is no total, so
    // 13 is kept as it is.
    const Case cases[] = {
            {"progress past the total completes at the total", snapshot(12, nullptr), episode(13),
             Json{{"mediaId", kAnime}, {"progress", 12}, {"status", "COMPLETED"}}},
            {"an episode number is not held to the total", snapshot(12, Json{{"status", "CURRENT"}}),
             episode(std::nullopt, 30), Json{{"mediaId", kAnime}, {"progress", 30}, {"status", "CURRENT"}}},
            {"an episode of a completed anime repeats it", snapshot(12, Json{{"status", "COMPLETED"}, {"repeat", 0}}),
             episode(2), Json{{"mediaId", kAnime}, {"progress", 2}, {"status", "REPEATING"}}},
            {"the last episode of a repeat counts it", snapshot(12, Json{{"status", "REPEATING"}, {"repeat", 2}}),
             episode(12), Json{{"mediaId", kAnime}, {"progress", 12}, {"status", "COMPLETED"}, {"repeat", 3}}},
            {"a movie completes", snapshot(nullptr, nullptr),
             TrackerContext::movie(anilistIds(), {}, std::nullopt, QStringLiteral("m")),
             Json{{"mediaId", kAnime}, {"progress", 1}, {"status", "COMPLETED"}}},
            {"a failed read saves without it", std::nullopt, episode(13),
             Json{{"mediaId", kAnime}, {"progress", 13}, {"status", "CURRENT"}}},
    };
    for (const Case &c : cases) {
        const qsizetype before = saves().size();
        // All the cases share one anime, so anything the tracker remembers from the previous case
        // has to go before the next answer is queued.
        tracker.clearAnimeListTrackerCache();
        // A case without an answer gets a 500, which makes the lookup fail while the save that
        // follows is still answered.
        api.answerNext(kSnapshotQuery, c.answer.value_or(ScriptedResponse::withStatus(500)));
        runTask(tracker.markWatched(c.ctx));
        const QList<Json> made = saves();
        // Exactly one save per mark: none would mean the failed read had blocked it, two would
        // mean it was sent twice.
        ASSERT_EQ(made.size(), before + 1) << c.what;
        EXPECT_EQ(made.back(), c.variables) << c.what;
    }
    EXPECT_TRUE(logged(QStringLiteral("AniList: failed to fetch anime list snapshot (anilist=21)")));
    EXPECT_TRUE(logged(QStringLiteral("AniList: saved entry (anilist=21, progress=12, status=COMPLETED, repeat=3)")));
    // A repeat count that was left out of the request is logged as null.
    EXPECT_TRUE(logged(QStringLiteral("AniList: saved entry (anilist=21, progress=2, status=REPEATING, repeat=null)")));
}

// Together the two removals may cause one request. That request comes from the movie, and it is
// the lookup.
TEST_F(AnilistTrackerTest, RemovalOfAnAnimeNotOnTheListSendsOnlyTheLookup)
{
    runTask(tracker.markUnwatched(TrackerContext::movie(anilistIds(), {}, std::nullopt, QStringLiteral("m"))));
    // Taking back a single episode sends nothing, since the list entry stands for the whole anime.
    runTask(tracker.markUnwatched(episode(3)));
    ASSERT_EQ(api.calls().size(), 1);
    EXPECT_TRUE(api.calls().front().query.contains(QStringLiteral("mediaListEntry { id }")));
    // The message is written even though the lookup found no entry to delete.
    EXPECT_TRUE(logged(QStringLiteral("AniList: deleted entry (anilist=21)")));
}

// Goes through the same conversion as the client, with the tracker's own limit on top of it.
TEST_F(AnilistTrackerTest, ScoresAndARefusedSession)
{
    TrackerRatingContext target;
    target.ids.anime = anilistIds();
    target.kind = MediaKind::show;
    api.answer(QStringLiteral("scoreRaw: score"),
               FakeAnilistApi::data(Json{{"Media", {{"mediaListEntry", {{"scoreRaw", 85}}}}}}));
    // The raw 85 is 8.5 out of ten and is rounded up to 9.
    EXPECT_EQ(runTask(tracker.getRating(target)), 9);
    // A rating of 15 is held to 10 before it is converted, so 100 is sent and not 150. The log
    // line below also shows the limited value.
    runTask(tracker.rate(target, 15));
    EXPECT_EQ(api.calls().back().variables, (Json{{"mediaId", kAnime}, {"scoreRaw", 100}}));
    // Clearing is not a deletion: it saves a score of 0 and leaves the entry on the list.
    runTask(tracker.clearRating(target));
    EXPECT_EQ(api.calls().back().variables, (Json{{"mediaId", kAnime}, {"scoreRaw", 0}}));
    EXPECT_TRUE(logged(QStringLiteral("AniList: updated score (anilist=21, score=10)")));
    EXPECT_TRUE(logged(QStringLiteral("AniList: cleared score (anilist=21)")));

    // No ids are set here, so there is no anime to ask about and the call fails with an error of
    // its own type.
    TrackerRatingContext unmatched;
    const std::exception_ptr failure = failureOf(tracker.getRating(unmatched));
    // The return value shows whether the error was of the expected type. Without checking it, a
    // different error would skip the lambda and the test would pass.
    EXPECT_TRUE(visitError<TrackerRatingUnavailableException>(failure, [](const TrackerRatingUnavailableException &e) {
        EXPECT_EQ(e.toString(), QStringLiteral("TrackerRatingUnavailableException(AniList)"));
    }));

    // A refused session reaches the core through its callback, once per refusal.
    api.answerNext(QStringLiteral("SaveMediaListEntry"), ScriptedResponse::withStatus(401));
    // The caller gets the failure as well as the callback, so a refused rating is not silently
    // lost.
    EXPECT_TRUE(failureOf(tracker.rate(target, 5)));
    EXPECT_EQ(invalidated, 1);
}

} // namespace zorvan::test::anilist_tracker_tests
