/*
 * Drives ServerActivitiesButtonState through opening, polling, cancelling and destruction. Most
 * tests run on a hand-moved clock with loads whose answers the test supplies, so a result can
 * arrive late, fail or arrive after its panel has closed. Completing an answer is not enough by
 * itself: the event loop has to run before the button shows it, and the next poll is timed from
 * then. The last test swaps the scripted loads for the real loader and canceller, working against
 * a scripted Plex server.
 */
#include "app/widgets/bars/server_activities_button.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/plex/plex_client.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/json.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/event_loop.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvan {
namespace {

// Takes the future by value, so the coroutine keeps its own copy while suspended. A failed future
// rethrows at the co_await, which is how a scripted failure reaches the button.
QCoro::Task<QVariantList> answerOf(SharedFuture<QVariantList> answer)
{
    co_return co_await answer;
}

// Each load waits for a promise the test completes.
struct ScriptedLoads
{
    // Both vectors grow together, so answers[i] and aborts[i] belong to the same load, and the
    // size of answers is the number of loads started.
    std::vector<Promise<QVariantList>> answers;
    std::vector<std::shared_ptr<AbortController>> aborts;

    ServerActivitiesButtonState::Loader loader()
    {
        // Captures this, so the struct must outlive the button that holds the loader; the tests
        // declare it first for that reason.
        return [this](std::shared_ptr<AbortController> abort) {
            answers.emplace_back();
            aborts.push_back(std::move(abort));
            return answerOf(answers.back().future());
        };
    }
};

// Makes several passes because a coroutine resumed in one pass can queue events for the next. It
// does not wait for anything slower than that.
void serverActivitiesDrainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(ServerActivitiesButton, PollsWhileOpenAndDropsTheLoadInFlightWhenClosed)
{
    ManualClock clock;
    // Set before the button exists, so the timers the button starts follow the manual clock.
    ScopedClock scoped(clock);
    ScriptedLoads loads;
    ServerActivitiesButtonState button;
    button.setLoader(loads.loader());

    button.togglePanel();
    ASSERT_TRUE(button.panelOpen());
    // No events were processed yet: opening the panel calls the loader directly.
    ASSERT_EQ(loads.answers.size(), 1u);
    loads.answers[0].setValue(QVariantList{"scan"});
    serverActivitiesDrainEvents();
    EXPECT_EQ(button.activities(), QVariantList{"scan"});
    clock.advance(ServerActivitiesButtonState::pollIntervalMs - 1);
    EXPECT_EQ(loads.answers.size(), 1u);
    clock.advance(1);
    ASSERT_EQ(loads.answers.size(), 2u) << "reloaded 3 s after the completed load";

    // Closed while the second load runs: no panel, the load cancelled, its
    // late result ignored and no further poll.
    button.togglePanel();
    EXPECT_FALSE(button.panelOpen());
    EXPECT_TRUE(loads.aborts[1]->isAborted());
    loads.answers[1].setValue(QVariantList{"late"});
    serverActivitiesDrainEvents();
    // Closing leaves the last good list in place; the reopening further down is what empties it.
    EXPECT_EQ(button.activities(), QVariantList{"scan"});
    clock.advance(10 * ServerActivitiesButtonState::pollIntervalMs);
    EXPECT_EQ(loads.answers.size(), 2u);
    EXPECT_EQ(clock.pendingTimers(), 0);

    // Taken out of the tree while open: the same closing. Reopening starts
    // from "Loading..." with no results, and the late answer is not shown.
    button.togglePanel();
    ASSERT_EQ(loads.answers.size(), 3u);
    EXPECT_EQ(button.panelState(), ServerActivitiesButtonState::PanelState::loading);
    button.deactivate();
    EXPECT_FALSE(button.panelOpen());
    EXPECT_TRUE(loads.aborts[2]->isAborted());
    loads.answers[2].setValue(QVariantList{"late"});
    serverActivitiesDrainEvents();
    // Empty means both that the earlier "scan" was dropped on reopening and that the aborted load
    // added nothing.
    EXPECT_TRUE(button.activities().isEmpty());
}

using State = ServerActivitiesButtonState::PanelState;

std::exception_ptr failure(MediaServerHttpErrorType type)
{
    return std::make_exception_ptr(MediaServerHttpException(type, "boom"));
}

TEST(ServerActivitiesButton, AFailedOpenStopsTheCycleAFailedBackgroundRefreshKeepsTheList)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    ScriptedLoads loads;
    ServerActivitiesButtonState button;
    button.setLoader(loads.loader());

    // Explicit load failing: the error, and no poll.
    button.togglePanel();
    EXPECT_EQ(button.panelState(), State::loading);
    loads.answers[0].setException(failure(MediaServerHttpErrorType::unknown));
    serverActivitiesDrainEvents();
    EXPECT_EQ(button.panelState(), State::error);
    EXPECT_EQ(clock.pendingTimers(), 0);

    // Reopened: loaded, then background refreshes that do not show "Loading...".
    button.togglePanel();
    // The panel stays open after an error, so the first toggle closes it and the second one opens
    // it and starts load 1.
    button.togglePanel();
    ASSERT_EQ(loads.answers.size(), 2u);
    loads.answers[1].setValue(QVariantList{"scan"});
    serverActivitiesDrainEvents();
    EXPECT_EQ(button.panelState(), State::loaded);
    clock.advance(ServerActivitiesButtonState::pollIntervalMs);
    ASSERT_EQ(loads.answers.size(), 3u);
    EXPECT_EQ(button.panelState(), State::loaded) << "a silent refresh keeps what is shown";
    loads.answers[2].setException(failure(MediaServerHttpErrorType::connectionError));
    serverActivitiesDrainEvents();
    EXPECT_EQ(button.panelState(), State::loaded);
    EXPECT_EQ(button.activities(), QVariantList{"scan"});
    // The failed refresh has armed the timer again, so one more interval starts load 3.
    clock.advance(ServerActivitiesButtonState::pollIntervalMs);
    ASSERT_EQ(loads.answers.size(), 4u) << "polling goes on after a failed background refresh";

    // Closed and reopened at once while a load runs: only the new load shows.
    button.togglePanel();
    button.togglePanel();
    ASSERT_EQ(loads.answers.size(), 5u);
    // Load 3 belongs to the closed panel. The panel is open again when its answer comes, so being
    // open cannot be the test for accepting a result; the load itself must be the current one.
    loads.answers[3].setValue(QVariantList{"old"});
    serverActivitiesDrainEvents();
    EXPECT_EQ(button.panelState(), State::loading);
    loads.answers[4].setValue(QVariantList{"new"});
    serverActivitiesDrainEvents();
    EXPECT_EQ(button.activities(), QVariantList{"new"});
}

TEST(ServerActivitiesButton, CancellingReloadsFromLoadingAFailedCancelChangesNothing)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    ScriptedLoads loads;
    QStringList cancelled;
    bool cancelFails = false;
    ServerActivitiesButtonState button;
    button.setLoader(loads.loader());
    // The strings are taken by value so they live in the coroutine frame. The outer variables are
    // captured by reference, which lets the test switch cancelFails later.
    button.setCanceller([&](QString serverId, QString uuid) -> QCoro::Task<void> {
        cancelled << serverId + "/" + uuid;
        if (cancelFails)
            throw MediaServerHttpException(MediaServerHttpErrorType::unknown, "refused", 500);
        // Makes the lambda a coroutine, so the throw above is stored in the task and surfaces when
        // it is awaited.
        co_return;
    });
    button.togglePanel();
    loads.answers[0].setValue(QVariantList{"scan"});
    serverActivitiesDrainEvents();
    // Leaves 1000 ms on the poll timer. If the cancel did not drop that timer, it would fire
    // during the advance of one interval less 1 ms below and start a load too early.
    clock.advance(ServerActivitiesButtonState::pollIntervalMs - 1000);

    button.cancelActivity("s1", "a1");
    serverActivitiesDrainEvents();
    EXPECT_EQ(cancelled, QStringList{"s1/a1"});
    EXPECT_EQ(button.panelState(), State::loading);
    ASSERT_EQ(loads.answers.size(), 2u);
    // An empty list is a normal result: the state becomes loaded, not error.
    loads.answers[1].setValue(QVariantList{});
    serverActivitiesDrainEvents();
    EXPECT_EQ(button.panelState(), State::loaded);
    clock.advance(ServerActivitiesButtonState::pollIntervalMs - 1);
    EXPECT_EQ(loads.answers.size(), 2u) << "the cycle restarts from the load after the cancel";
    clock.advance(1);
    EXPECT_EQ(loads.answers.size(), 3u);
    // Completes the running load first, so that the state seen after the failed cancel comes from
    // the cancel alone.
    loads.answers[2].setValue(QVariantList{"scan"});
    serverActivitiesDrainEvents();

    cancelFails = true;
    button.cancelActivity("s1", "a2");
    serverActivitiesDrainEvents();
    EXPECT_EQ(button.panelState(), State::loaded);
    // The clock has not moved since load 2 finished, so a fourth load could come only from the
    // cancel.
    EXPECT_EQ(loads.answers.size(), 3u);
}

TEST(ServerActivitiesButton, AButtonGoneWhileALoadAndACancelRunTouchesNothing)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    ScriptedLoads loads;
    Promise<QVariantList> cancelAnswer;
    // Held by pointer so the test can destroy it while its coroutines are suspended.
    auto button = std::make_unique<ServerActivitiesButtonState>();
    button->setLoader(loads.loader());
    // The captured promise is read before the suspension and nothing captured is used afterwards,
    // so the coroutine can still resume once the closure is gone.
    button->setCanceller([&](QString, QString) -> QCoro::Task<void> { co_await answerOf(cancelAnswer.future()); });
    button->togglePanel();
    loads.answers[0].setValue(QVariantList{"scan"});
    serverActivitiesDrainEvents();
    clock.advance(ServerActivitiesButtonState::pollIntervalMs);
    ASSERT_EQ(loads.answers.size(), 2u);
    // From here a background load and a cancel are both waiting for an answer.
    button->cancelActivity("s1", "a1");

    // The answers arrive after the button went: no reload, no poll, no read of it.
    button.reset();
    EXPECT_TRUE(loads.aborts[1]->isAborted());
    loads.answers[1].setValue(QVariantList{"late"});
    // Lets the cancel succeed, the outcome that makes a living button reload.
    cancelAnswer.setValue({});
    serverActivitiesDrainEvents();
    // The events were drained first, so a timer armed by a late answer would already exist and
    // fire here.
    clock.advance(10 * ServerActivitiesButtonState::pollIntervalMs);
    serverActivitiesDrainEvents();
    EXPECT_EQ(loads.answers.size(), 2u);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

struct ServerActivitiesOnAPlexServer : test::PlexClientFixture
{};

TEST_F(ServerActivitiesOnAPlexServer, ListsTheServersActivitiesCancelsOneAndStaysQuietOnceClosed)
{
    std::shared_ptr<PlexClient> plex = client();
    server.container(QStringLiteral("/activities"), parseJson(QByteArray(R"({"Activity":[
                         {"uuid":"a1","title":"Scanning Movies","subtitle":"Matrix","progress":40,"cancellable":true},
                         {"uuid":"a2","title":"Optimizing"}]})")));
    server.on("DELETE", QStringLiteral("/activities/a1"), test::ScriptedResponse::withStatus(200));
    ManualClock clock;
    ScopedClock scoped(clock);
    ServerActivitiesButtonState button;
    // Two lookups stand in for the app's servers: the id list and the client for an id. jellyfin-1
    // resolves to a null client, which the loader must skip.
    const ActivityServers servers{
            .serverIds =
                    [] {
                        return QStringList{"machine-1", "jellyfin-1"};
                    },
            .clientFor =
                    [plex](const QString &id) { return id == "machine-1" ? plex : std::shared_ptr<PlexClient>(); }};
    button.setLoader(ServerActivitiesButtonState::serversLoader(servers));
    button.setCanceller(ServerActivitiesButtonState::serversCanceller(servers));

    button.togglePanel();
    // The loads now pass through real HTTP handling, so the test waits for a state instead of
    // draining a fixed number of passes.
    ASSERT_TRUE(test::spinUntil([&] { return button.panelState() == State::loaded; }));
    ASSERT_EQ(button.activities().size(), 1) << "a server without a Plex client yields nothing";
    const QVariantMap group = button.activities()[0].toMap();
    EXPECT_EQ(group["serverId"], "machine-1");
    EXPECT_EQ(group["serverName"], "Den");
    const QVariantList activities = group["activities"].toList();
    ASSERT_EQ(activities.size(), 2);
    EXPECT_EQ(activities[0].toMap()["subtitle"], "Matrix");
    EXPECT_EQ(activities[0].toMap()["progress"], 40);
    EXPECT_EQ(activities[0].toMap()["cancellable"], true);
    EXPECT_FALSE(activities[1].toMap().contains("subtitle")) << "no subtitle line";
    // Missing fields are treated differently: progress falls back to 0 and cancellable to false,
    // while subtitle is left out of the map.
    EXPECT_EQ(activities[1].toMap()["progress"], 0);
    EXPECT_EQ(activities[1].toMap()["cancellable"], false);
    EXPECT_TRUE(button.hasTasks());

    // Replaced before the cancel, so the reload that follows it already gets the empty list.
    server.container(QStringLiteral("/activities"), parseJson(QByteArray(R"({"Activity":[]})")));
    button.cancelActivity("machine-1", "a1");
    ASSERT_TRUE(test::spinUntil([&] { return !server.http().requestsTo("/activities/a1").isEmpty(); }));
    EXPECT_EQ(server.http().requestsTo("/activities/a1")[0].method, "DELETE");
    // The cancel reloads the list, which then is empty: "No tasks running".
    ASSERT_TRUE(test::spinUntil([&] { return button.panelState() == State::loaded && !button.hasTasks(); }));

    // An id from the server names one path segment only.
    button.cancelActivity("machine-1", "../library/sections/1");
    // Waits for the DELETE that carries this id, recognised by the word "library" in its target;
    // the loop after it then requires every DELETE so far to stay under /activities/.
    ASSERT_TRUE(test::spinUntil([&] {
        for (const test::RecordedRequest &request : server.http().requests())
            if (request.method == "DELETE" && request.target.contains("library"))
                return true;
        return false;
    }));
    for (const test::RecordedRequest &request : server.http().requests())
        if (request.method == "DELETE")
            EXPECT_TRUE(request.target.startsWith("/activities/")) << request.target.toStdString();

    button.togglePanel();
    test::drainEvents();
    // Cleared after closing and draining, so any request found below was made with the panel
    // closed.
    server.clearRequests();
    // Longer than the poll interval of 3 s, so a surviving timer would fire.
    clock.advance(5'000);
    test::drainEvents();
    EXPECT_TRUE(server.http().requests().isEmpty()) << "nothing is asked once the panel is closed";
}

} // namespace
} // namespace zorvan
