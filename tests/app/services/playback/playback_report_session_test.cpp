/*
 * Runs a PlaybackReportSession against servers that answer late or with an error and checks how
 * its state moves between idle, started, stopping, stopped and stopFailed. Reports go out through
 * `background` where several have to be pending at once, while the server holds its answer until
 * the clock is advanced. An outcome tells the caller whether its report counted, the server log
 * shows what was sent, and `delivered` lists the states that came through. Together they pin how
 * pending reports are joined, replaced or refused.
 */
#include "app/services/playback/playback_report_session.h"

#include "tests/app/services/playback_report_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;
using namespace std::chrono_literals;

namespace {

// The fixed 60 s shows up as "/60000" in Plex log lines, the default position as 5000.
PlaybackReportSnapshotPtr snapshot(const char *state, std::chrono::milliseconds position = 5s)
{
    auto s = std::make_shared<PlaybackReportSnapshot>();
    s->state = QString::fromLatin1(state);
    s->position = position;
    s->duration = 60s;
    return s;
}

class PlaybackReportSessionTest : public ::testing::Test
{
protected:
    std::shared_ptr<PlaybackReportSession> sessionFor(ReportServer &server)
    {
        return PlaybackReportSession::create(
                {.client = server.client(),
                 .itemId = QStringLiteral("42"),
                 .playSessionId = QStringLiteral("ps-1"),
                 .playMethod = QStringLiteral("DirectPlay"),
                 .onDelivered = [this](const PlaybackReportSnapshotPtr &s) { delivered << s->state; }});
    }

    // Runs the loop until every outcome is in.
    static bool settle(std::initializer_list<std::shared_ptr<Outcome>> outcomes)
    {
        return waitUntil([&] {
            for (const auto &o : outcomes) {
                if (!o->done)
                    return false;
            }
            return true;
        });
    }

    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    QStringList delivered;
};

} // namespace

// Four calls, two requests. While the start at 5 s is unanswered, the pause at 6 s waits, the
// playing at 6.5 s replaces it and joins the start, and the pause at 7 s waits in turn. When the
// start is answered, that last pause goes out as the single progress report.
TEST_F(PlaybackReportSessionTest, ReportsArrivingDuringASlowStartFoldIntoOneProgressReport)
{
    struct Case
    {
        ReportServer::Kind kind;
        QStringList wire;
    };
    const Case cases[] = {
            {ReportServer::Kind::plex, {"timeline playing 5000/60000", "timeline paused 7000/60000"}},
            {ReportServer::Kind::jellyfin, {"started playing 5000", "progress paused 7000"}},
            {ReportServer::Kind::emby, {"started playing 5000", "progress paused 7000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        delivered.clear();
        ReportServer server(c.kind);
        // Held back until the clock has moved 500 ms, which keeps the session starting for as long
        // as the test needs.
        ScriptedResponse slow =
                c.kind == ReportServer::Kind::plex ? ScriptedResponse::json("{}") : ScriptedResponse::withStatus(204);
        server.http().enqueue("POST", server.reportPath(QStringLiteral("started")), slow.after(500));
        const auto session = sessionFor(server);

        const auto playing = background(session->report(snapshot("playing", 5s)));
        // The later reports must find the start already on its way, or they would not exercise the
        // joining.
        ASSERT_TRUE(waitUntil([&] { return server.reportsReceived() == 1; }));
        const auto paused = background(session->report(snapshot("paused", 6s)));
        const auto playingAgain = background(session->report(snapshot("playing", 6500ms)));
        const auto pausedAgain = background(session->report(snapshot("paused", 7s)));
        EXPECT_TRUE(paused->done); // replaced at once
        EXPECT_EQ(paused->value, false);
        EXPECT_FALSE(playing->done);

        clock.advance(500);
        ASSERT_TRUE(settle({playing, playingAgain, pausedAgain}));
        EXPECT_EQ(playing->value, true);
        EXPECT_EQ(playingAgain->value, true); // joined the start report
        EXPECT_EQ(pausedAgain->value, true);
        EXPECT_EQ(server.log(), c.wire);
        // One entry for each delivered request, not for each call: the joined report adds none.
        EXPECT_EQ(delivered, (QStringList{"playing", "paused"}));
        EXPECT_EQ(session->state(), PlaybackReportSession::State::started);
    }
}

// A stop displaces waiting progress but not the start under way: it goes out after the start is
// answered. Once it has been asked for, progress and further stops give false and send nothing.
TEST_F(PlaybackReportSessionTest, AStopWaitsForTheStartAndIsSentOnce)
{
    ReportServer server(ReportServer::Kind::jellyfin);
    server.http().enqueue("POST", QStringLiteral("/Sessions/Playing"), ScriptedResponse::withStatus(204).after(500));
    const auto session = sessionFor(server);

    const auto playing = background(session->report(snapshot("playing")));
    ASSERT_TRUE(waitUntil([&] { return server.reportsReceived() == 1; }));
    const auto paused = background(session->report(snapshot("paused")));
    const auto stop = background(session->report(snapshot("stopped", 9s)));
    const auto secondStop = background(session->report(snapshot("stopped", 9s)));
    // Read without settling first, as the waiting pause must be given up at the moment the stop is
    // asked for.
    EXPECT_EQ(paused->value, false); // discarded by the stop
    const auto lateProgress = background(session->report(snapshot("playing")));
    EXPECT_EQ(lateProgress->value, false);

    clock.advance(500);
    ASSERT_TRUE(settle({playing, stop, secondStop}));
    EXPECT_EQ(playing->value, true);
    EXPECT_EQ(stop->value, true);
    EXPECT_EQ(secondStop->value, false);
    EXPECT_EQ(server.log(), (QStringList{"started playing 5000", "stopped 9000"}));
    EXPECT_EQ(session->state(), PlaybackReportSession::State::stopped);
    EXPECT_EQ(runTask(session->report(snapshot("stopped"))), false);
}

TEST_F(PlaybackReportSessionTest, FailuresLeaveTheSessionRetryable)
{
    ReportServer server(ReportServer::Kind::plex);
    const auto session = sessionFor(server);

    // A failed start: the session is idle again and the next report starts it
    // anew (Plex's timeline tells every start as "playing").
    server.http().enqueue("POST", QStringLiteral("/:/timeline"), ScriptedResponse::withStatus(500));
    EXPECT_TRUE(failureOf(session->report(snapshot("playing", 1s))));
    EXPECT_EQ(session->state(), PlaybackReportSession::State::idle);
    // Logged as "timeline playing 2000", yet `delivered` keeps the snapshot's own "paused".
    EXPECT_TRUE(runTask(session->report(snapshot("paused", 2s))));
    EXPECT_EQ(session->state(), PlaybackReportSession::State::started);

    // A failed stop: progress is refused, a second stop is sent; a reset
    // after it opens a new session.
    server.http().enqueue("POST", QStringLiteral("/:/timeline"), ScriptedResponse::withStatus(500));
    EXPECT_TRUE(failureOf(session->report(snapshot("stopped", 3s))));
    EXPECT_EQ(session->state(), PlaybackReportSession::State::stopFailed);
    EXPECT_FALSE(runTask(session->report(snapshot("playing", 3s))));
    EXPECT_TRUE(runTask(session->report(snapshot("stopped", 4s))));

    session->resetAfterStop();
    EXPECT_TRUE(runTask(session->report(snapshot("playing", 5s))));
    // A reset asked for during a stop: the stop ends in idle.
    server.http().enqueue("POST", QStringLiteral("/:/timeline"), ScriptedResponse::json("{}").after(100));
    const auto stop = background(session->report(snapshot("stopped", 6s)));
    // The sixth request is this stop, after starts at 1, 2 and 5 s and stops at 3 and 4 s. The
    // reset has to come while it is unanswered.
    ASSERT_TRUE(waitUntil([&] { return server.reportsReceived() == 6; }));
    session->resetAfterStop();
    // The reset is remembered rather than applied; going idle now would let a new start overtake
    // the stop.
    EXPECT_EQ(session->state(), PlaybackReportSession::State::stopping);
    clock.advance(100);
    ASSERT_TRUE(settle({stop}));
    EXPECT_EQ(session->state(), PlaybackReportSession::State::idle);
    EXPECT_TRUE(runTask(session->report(snapshot("playing", 7s))));

    EXPECT_EQ(server.log(),
              (QStringList{"timeline playing 1000/60000", "timeline playing 2000/60000", "timeline stopped 3000/60000",
                           "timeline stopped 4000/60000", "timeline playing 5000/60000", "timeline stopped 6000/60000",
                           "timeline playing 7000/60000"}));
    // Five of seven requests: the start at 1 s and the stop at 3 s failed and were not delivered.
    EXPECT_EQ(delivered, (QStringList{"paused", "stopped", "playing", "stopped", "playing"}));
}
