/*
 * Drives a failover HTTP client against loopback servers and checks when it changes endpoint, what
 * it tells its owner and what the caller receives. The fixture plays the owner: the client asks it
 * to validate a candidate, to switch the base URL and to take note of exhaustion, and each
 * callback leaves a trace in a fixture member. Tests run a request to its end and then compare
 * those traces with the endpoint manager's position. The last test exercises the endpoint manager
 * directly, without servers.
 */
#include "app/utils/http/failover_http_client.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

using namespace zorvan;
using test::FakeHttpServer;
using test::runTask;
using test::ScriptedResponse;

namespace {

// Three endpoints of one server: dead, answering 503, live; the owner's
// callbacks recorded.
class Failover : public ::testing::Test
{
protected:
    Failover()
    {
        // Both servers get the same routes and differ only in status, so whether validation or a
        // request succeeds depends on which endpoint was reached.
        for (FakeHttpServer *s : {&busy, &live}) {
            s->on("GET", QStringLiteral("/identity"), ScriptedResponse::json("{}", s == &busy ? 503 : 200));
            s->on("GET", QStringLiteral("/library"), ScriptedResponse::json(R"({"ok":true})", s == &busy ? 503 : 200));
        }
        // Its /identity still answers 200, so this server passes validation and then refuses the
        // retried request.
        live.on("GET", QStringLiteral("/private"), ScriptedResponse::json("{}", 401));
        // The order matters to the tests: index 0 refuses connections, index 1 answers but fails
        // validation, index 2 works.
        endpoints = {dead, busy.baseUrl().toString(), live.baseUrl().toString()};
    }

    // The callbacks capture the fixture, and switchTo acts on the client made last. A test that
    // makes a second client must therefore be finished with switches of the first.
    std::unique_ptr<FailoverHttpClient> makeClient(QStringList list)
    {
        auto client = std::make_unique<FailoverHttpClient>(FailoverHttpClientOptions{
                .baseUrl = list.value(0),
                .serverLabel = QStringLiteral("Plex"),
                .onAllEndpointsExhausted = [this] { ++exhaustedCalls; },
                .switchEndpoint = [this](QString endpoint, bool persist) { return switchTo(endpoint, persist); },
                .endpoints = list,
                .validateCandidate = [this](QString endpoint,
                                            QPointer<AbortController> abort) { return validate(endpoint, abort); },
        });
        // Set once the client exists, so a switch callback can reach it; the pointer does not own
        // the client.
        current = client.get();
        return client;
    }

    // Records the call before applying it, so the list keeps the order of switches. The persist
    // flag is only recorded; the base URL changes either way.
    QCoro::Task<void> switchTo(QString endpoint, bool persist)
    {
        switches.append({endpoint, persist});
        current->setBaseUrl(endpoint);
        co_return;
    }

    // Probes with a plain client of its own, so the check neither starts another failover nor
    // touches the base URL of the client under test. A transport error from the probe is not
    // caught here and passes to the awaiting caller.
    QCoro::Task<bool> validate(QString endpoint, QPointer<AbortController> abort)
    {
        validated.append(endpoint);
        MediaServerHttpClient probe({.baseUrl = endpoint});
        MediaServerRequestOptions options;
        // Handing on the abort controller ties the probe to the cancellation the failover client
        // passes in.
        options.abort = abort;
        const MediaServerResponse r = co_await probe.get(QStringLiteral("/identity"), options);
        co_return r.statusCode == 200;
    }

    FakeHttpServer busy;
    FakeHttpServer live;
    QString dead = test::refusedLoopbackUrl();
    QStringList endpoints;
    FailoverHttpClient *current = nullptr;
    // Endpoint and persist flag of each switch, oldest first.
    QList<std::pair<QString, bool>> switches;
    QStringList validated;
    int exhaustedCalls = 0;
};

TEST_F(Failover, AFailedGetLandsOnTheNextWorkingEndpointAndKeepsIt)
{
    auto client = makeClient(endpoints);
    // The dead endpoint refuses, the busy one answers /identity with 503 and is passed over, the
    // live one answers 200, and the GET is repeated there.
    const MediaServerResponse r = runTask(client->get(QStringLiteral("/library")));
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(r.requestUri.port(), live.port());
    EXPECT_EQ(validated, (QStringList{endpoints[1], endpoints[2]}));
    // Tried without persisting, kept once the retry succeeded: the endpoint is stored once.
    EXPECT_EQ(switches, (QList<std::pair<QString, bool>>{{endpoints[2], false}, {endpoints[2], true}}));
    EXPECT_EQ(client->manager()->currentIndex(), 2);
    EXPECT_EQ(client->manager()->generation(), 2u);
    EXPECT_EQ(client->baseUrl(), endpoints[2]);
    EXPECT_EQ(exhaustedCalls, 0);
    EXPECT_FALSE(client->failoverInProgress());
}

// Each row pairs a first endpoint with the live one as second, so a failover shows as index 1 and
// a 200, and its absence as index 0 and the first endpoint's own outcome.
TEST_F(Failover, OnlyTransportFailuresAndServerErrorsOfAGetFailOver)
{
    struct Case
    {
        const char *name;
        int status; // the first endpoint's answer, 0: it is dead
        bool post;
        // Third argument of get; it has no effect on a row that posts.
        bool allow;
        bool cancelled;
        bool failsOver;
        bool reported = false; // told to the owner, which checks the server
    };
    // 499 and 600 sit just outside the 5xx range, which pins both of its ends. The cancelled row
    // has a dead endpoint too, yet expects no report, since the caller ended that request.
    const Case cases[] = {
            {"503 get", 503, false, true, false, true},
            {"404 get", 404, false, true, false, false},
            {"499 get", 499, false, true, false, false},
            {"600 get", 600, false, true, false, false},
            {"dead post", 0, true, true, false, false, true},
            {"dead get, failover off", 0, false, false, false, false, true},
            {"cancelled get", 0, false, true, true, false},
    };
    for (const Case &c : cases) {
        // The fixture lives through the whole loop, so the traces of the previous row have to be
        // cleared.
        exhaustedCalls = 0;
        FakeHttpServer first;
        first.on("", QStringLiteral("/library"), ScriptedResponse::json("{}", c.status));
        switches.clear();
        validated.clear();
        // Status 0 selects the refusing URL, and the server made above is then not contacted.
        auto client = makeClient({c.status ? first.baseUrl().toString() : dead, live.baseUrl().toString()});
        AbortController abort;
        // Aborted before the request starts, so the outcome does not depend on timing.
        if (c.cancelled)
            abort.abort();
        try {
            const MediaServerResponse r = c.post
                    ? runTask(client->post(QStringLiteral("/library")))
                    : runTask(client->get(QStringLiteral("/library"), {.abort = &abort}, c.allow));
            EXPECT_EQ(r.statusCode, c.failsOver ? 200 : c.status) << c.name;
        } catch (const MediaServerHttpException &e) {
            // An exception is acceptable only where no failover is expected; a failed-over request
            // has to return the live answer.
            EXPECT_FALSE(c.failsOver) << c.name;
            EXPECT_EQ(e.type(),
                      c.cancelled ? MediaServerHttpErrorType::cancelled : MediaServerHttpErrorType::connectionError)
                    << c.name;
        }
        // A validation call is the first visible step of a failover, so an empty list shows that
        // none was attempted.
        EXPECT_EQ(!validated.isEmpty(), c.failsOver) << c.name;
        EXPECT_EQ(client->manager()->currentIndex(), c.failsOver ? 1 : 0) << c.name;
        EXPECT_EQ(exhaustedCalls, c.reported ? 1 : 0) << c.name;
    }
}

// Whatever a request is, the owner learns at once that its server does not
// answer, and a refused connection fails as refused, not as a time-out.
TEST_F(Failover, EveryRequestToARefusingServerIsReportedAsRefused)
{
    // One client serves all the rows, so a failure already reported must not silence the report of
    // the next request.
    auto client = makeClient({dead});
    using Call = std::function<QCoro::Task<void>(FailoverHttpClient &)>;
    const struct
    {
        const char *name;
        Call call;
        int reports;
    } cases[] = {
            {"get without failover",
             [](FailoverHttpClient &c) -> QCoro::Task<void> {
                 const MediaServerRequestOptions options;
                 co_await c.get(QStringLiteral("/a"), options, false);
             },
             1},
            {"get with failover (no other endpoint)",
             [](FailoverHttpClient &c) -> QCoro::Task<void> { co_await c.get(QStringLiteral("/a")); }, 1},
            {"put", [](FailoverHttpClient &c) -> QCoro::Task<void> { co_await c.put(QStringLiteral("/a")); }, 1},
            {"delete", [](FailoverHttpClient &c) -> QCoro::Task<void> { co_await c.del(QStringLiteral("/a")); }, 1},
            {"bytes", [](FailoverHttpClient &c) -> QCoro::Task<void> { co_await c.getBytes(QStringLiteral("/a")); }, 1},
            {"another origin",
             [](FailoverHttpClient &c) -> QCoro::Task<void> {
                 // An absolute URL outside the client's base URL: its refusal says nothing about
                 // the client's own server, hence no report.
                 co_await c.getBytes(test::refusedLoopbackUrl() + QStringLiteral("/a"));
             },
             0},
    };
    for (const auto &c : cases) {
        exhaustedCalls = 0;
        QElapsedTimer timer;
        timer.start();
        try {
            runTask(c.call(*client));
            // Reached only if the call returns normally, which would otherwise let the row pass
            // unnoticed.
            ADD_FAILURE() << c.name << ": answered";
        } catch (const MediaServerHttpException &e) {
            EXPECT_EQ(e.type(), MediaServerHttpErrorType::connectionError)
                    << c.name << ": " << e.message().toStdString();
        }
        // The bound in milliseconds catches a refusal that is waited out instead of being passed
        // on at once.
        EXPECT_LT(timer.elapsed(), 5'000) << c.name;
        EXPECT_EQ(exhaustedCalls, c.reports) << c.name;
    }
}

// Validation passes on /identity, but the retry gets 401, so the switch is undone. The caller
// receives that 401, not the first connection error.
TEST_F(Failover, ARetryAnsweringUnauthorizedReturnsToTheFirstEndpointAndReportsExhaustionOnce)
{
    auto client = makeClient({dead, live.baseUrl().toString()});
    const MediaServerResponse r = runTask(client->get(QStringLiteral("/private")));
    EXPECT_EQ(r.statusCode, 401);
    // Neither entry persists: the move to the live endpoint was a trial, and the way back restores
    // what was in use before.
    EXPECT_EQ(switches, (QList<std::pair<QString, bool>>{{endpoints[2], false}, {dead, false}}));
    EXPECT_EQ(client->manager()->currentIndex(), 0);
    EXPECT_EQ(client->baseUrl(), dead);
    EXPECT_EQ(exhaustedCalls, 1);
}

TEST_F(Failover, RequestsFailingTogetherSwitchOnceAndNoValidEndpointKeepsThePosition)
{
    auto client = makeClient(endpoints);
    // Both requests are started before either is awaited, so they meet the dead endpoint while
    // sharing one client and one position.
    auto a = test::start(client->get(QStringLiteral("/library")));
    auto b = test::start(client->get(QStringLiteral("/library")));
    ASSERT_TRUE(test::spinUntil([&] { return a->done && b->done; }));
    EXPECT_EQ(int(a->value.has_value()) + int(b->value.has_value()), 1); // the other gets its own error
    // Counts the persisted switches through the pair's second member; two would mean that both
    // requests had run a failover of their own.
    EXPECT_EQ(std::ranges::count(switches, true, &std::pair<QString, bool>::second), 1);

    // Nothing after the current endpoint validates: the first error stands, the position stays.
    auto lone = makeClient({dead, busy.baseUrl().toString()});
    EXPECT_THROW(runTask(lone->get(QStringLiteral("/library"))), MediaServerHttpException);
    EXPECT_EQ(lone->manager()->currentIndex(), 0);
    // The counter runs through both halves of the test, so this is the total for the two joint
    // requests and the lone client.
    EXPECT_EQ(exhaustedCalls, 1);
}

TEST(EndpointFailoverManager, KeepsAnOrderedListWithoutRepeatsAndMovesOnlyForward)
{
    // The empty string and the second "a" are dropped, which leaves "a" at index 0 and "b" at
    // index 1.
    EndpointFailoverManager manager({QStringLiteral("a"), QString(), QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(manager.endpoints(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Already at the first endpoint, so there is nothing to return to and no endpoint is given
    // back.
    EXPECT_EQ(manager.resetToFirst(), std::nullopt);
    EXPECT_TRUE(manager.advance());
    // The end of the list is a stop, not a wrap to "a"; the position stays on "b".
    EXPECT_FALSE(manager.advance());
    EXPECT_EQ(manager.current(), QStringLiteral("b"));
    manager.reset({QStringLiteral("c"), QStringLiteral("d")}, QStringLiteral("b")); // not in the list: first
    EXPECT_EQ(manager.current(), QStringLiteral("c"));
    EXPECT_EQ(manager.generation(), 2u);
    // Dropping the empty strings leaves no endpoint at all, which the constructor rejects.
    EXPECT_THROW(EndpointFailoverManager({QString(), QString()}), ArgumentError);

    // Without an endpoint list the client has no manager, and a later resetEndpoints does not
    // create one.
    FailoverHttpClient plain({.baseUrl = QStringLiteral("http://127.0.0.1:1")});
    EXPECT_TRUE(plain.endpoints().isEmpty());
    plain.resetEndpoints({QStringLiteral("x")}, QStringLiteral("x"));
    EXPECT_EQ(plain.manager(), nullptr);
}

} // namespace
