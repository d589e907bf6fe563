/*
 * Tests the race that finds a working server address among several candidates, first with scripted
 * probes and then over loopback HTTP. The race is an asynchronous stream: a first event names the
 * earliest acceptable endpoint, then a latency sweep may add a second event with the best one. The
 * fixture drives it on a manual clock, so decision times are exact. A listener coroutine collects
 * events, errors and the end of the stream, which the tests read after running the clock out. The
 * rest covers cleaning log fields and the single probe with its time-out and abort.
 */
#include "app/utils/clock.h"
#include "app/utils/http/endpoint_race.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <deque>
#include <map>

using namespace zorvan;

namespace {

struct Candidate
{
    QString url;
    // Lower tiers are preferred: 0 for direct addresses, 1 for relays.
    int tier = 0;
    QString type = QStringLiteral("Local");
};

struct Result
{
    QString url;
    bool ok = false;
};

// What one probe of a URL does: after `ms` on the clock it answers `ok`, or throws.
struct ProbeStep
{
    qint64 ms = 0;
    bool ok = true;
    // Wins over `ok`: the probe raises StateError instead of returning a result.
    bool throws = false;
};

struct ProbeCall
{
    QString url;
    qint64 timeoutMs;
    // Clock time at which the race asked for the probe, not when it answered.
    qint64 at;
};

ProbeStep okAt(qint64 ms)
{
    return {ms, true};
}
ProbeStep failAt(qint64 ms)
{
    return {ms, false};
}
ProbeStep throwAt(qint64 ms)
{
    return {ms, false, true};
}

// Scripted probes over a manual clock, and a listener that collects the race's events.
class EndpointRaceTest : public ::testing::Test
{
protected:
    ManualClock clock{0};
    ScopedClock scoped{clock};
    // Steps for successive probes of one URL. A URL without a script fails at once.
    std::map<QString, std::deque<ProbeStep>> scripts; // the last step repeats
    std::map<QString, ProbeStep> sweepSteps;
    QList<ProbeCall> calls;
    QStringList sweepCalls;
    QStringList firstSuccesses;

    QList<EndpointRaceSelection<Candidate, Result>> events;
    // Clock time of the first event; unset while there was none.
    std::optional<qint64> firstAt;
    std::exception_ptr failure;
    bool finished = false;
    // Keeps the listening coroutine alive after start() returns. Declared last, it is destroyed
    // first, while the clock and the lists it writes to still exist.
    std::optional<QCoro::Task<void>> listener;

    // Takes its arguments by value, because the coroutine runs on after the call that made it and
    // references could dangle. The sleep uses the manual clock, so it ends only when a test
    // advances the time.
    static QCoro::Task<Result> play(ProbeStep step, QString url)
    {
        co_await sleepFor(step.ms);
        if (step.throws)
            throw StateError(QStringLiteral("probe of ") + url + QStringLiteral(" broke"));
        co_return Result{url, step.ok};
    }

    EndpointRaceOptions<Candidate, Result> options(QList<Candidate> candidates,
                                                   std::optional<QString> preferred = std::nullopt)
    {
        EndpointRaceOptions<Candidate, Result> o;
        o.candidates = std::move(candidates);
        o.raceLabel = QStringLiteral("Test server");
        o.preferredUrl = std::move(preferred);
        o.isSuccess = [](const Result &r) { return r.ok; };
        o.urlOf = [](const Candidate &c) { return c.url; };
        o.displayTypeOf = [](const Candidate &c) { return c.type; };
        o.tierOf = [](const Candidate &c) { return c.tier; };
        o.failureFields = [](const Candidate &c, const Result &) { return LogFields{{QStringLiteral("uri"), c.url}}; };
        o.probe = [this](Candidate c, qint64 timeoutMs, QPointer<AbortController>) {
            calls.append({c.url, timeoutMs, clock.steadyMs()});
            auto &script = scripts[c.url];
            // Copied, since pop_front() below would leave a reference dangling. The last step is
            // not popped: with {failAt(50), okAt(100)} the first probe fails and every later one
            // succeeds.
            const ProbeStep step = script.empty() ? failAt(0) : script.front();
            if (script.size() > 1)
                script.pop_front();
            return play(step, c.url);
        };
        o.measureLatency = [this](Candidate c) {
            sweepCalls << c.url;
            // A candidate without a sweep step counts as failed after 10 ms.
            return play(sweepSteps.contains(c.url) ? sweepSteps[c.url] : failAt(10), c.url);
        };
        o.selectBest = [](const QList<std::pair<Candidate, Result>> &successes) -> std::optional<Candidate> {
            return successes.last().first; // the last success, so that "best" differs from "first"
        };
        o.onFirstSuccess = [this](const Candidate &c, const Result &) { firstSuccesses << c.url; };
        return o;
    }

    // Runs the stream to its end, or drops it after one event. Leaving the try block destroys the
    // stream while it is unfinished, which is how a listener that walks away is played.
    static QCoro::Task<void> listen(EndpointRaceOptions<Candidate, Result> o, EndpointRaceTest *self,
                                    bool stopAfterFirst)
    {
        try {
            auto stream = raceEndpointCandidates(std::move(o));
            auto it = co_await stream.begin();
            while (it != stream.end()) {
                // The time is taken before the event is appended, as the empty list is what marks
                // the first one.
                if (self->events.isEmpty())
                    self->firstAt = self->clock.steadyMs();
                self->events.append(*it);
                if (stopAfterFirst)
                    break;
                co_await ++it;
            }
        } catch (...) {
            self->failure = std::current_exception();
        }
        // Set after an error too, so that a test can tell a race that ended without events from
        // one still waiting.
        self->finished = true;
    }

    void start(EndpointRaceOptions<Candidate, Result> o, bool stopAfterFirst = false)
    {
        listener.emplace(listen(std::move(o), this, stopAfterFirst));
    }

    // Lets every probe reach its end.
    void runOut()
    {
        // Up to 100 steps of 100 ms, thus 10 seconds of clock time, and fewer once no timer is
        // pending. The bound keeps a race that goes on setting timers from hanging the test.
        for (int i = 0; i < 100 && clock.pendingTimers() > 0; ++i)
            clock.advance(100);
    }

    // Includes probes started at exactly `at`.
    QStringList urlsProbedBy(qint64 at) const
    {
        QStringList urls;
        for (const ProbeCall &call : calls)
            if (call.at <= at)
                urls << call.url;
        return urls;
    }
};

Candidate localCandidate(const QString &url)
{
    return {url, 0, QStringLiteral("Local")};
}
Candidate relay(const QString &url)
{
    return {url, 1, QStringLiteral("Relay")};
}

// The first phase as a table: who wins, when, and whether the cached endpoint won.
struct FirstCase
{
    const char *name;
    QList<Candidate> candidates;
    std::optional<QString> preferred;
    std::map<QString, std::deque<ProbeStep>> scripts;
    std::optional<QString> winner; // none: no event at all
    // Milliseconds since the start of the race, as the clock begins at 0. Not looked at when there
    // is no winner.
    qint64 decidedAt;
    QStringList probedBeforeDecision; // in call order
};

class EndpointRaceFirstTest : public EndpointRaceTest, public ::testing::WithParamInterface<FirstCase>
{};

TEST_P(EndpointRaceFirstTest, DecidesTheFirstPhase)
{
    const FirstCase &c = GetParam();
    scripts = c.scripts;
    // Stopping at the first event keeps the latency sweep out of these cases.
    start(options(c.candidates, c.preferred), /*stopAfterFirst=*/true);
    runOut();
    ASSERT_TRUE(finished);
    if (failure)
        FAIL() << describeError(failure).text.toStdString();
    // A race without a winner ends quietly: no event and no error, even if a probe threw.
    if (!c.winner) {
        EXPECT_TRUE(events.isEmpty());
        EXPECT_TRUE(firstSuccesses.isEmpty());
        return;
    }
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].phase, EndpointRacePhase::first);
    EXPECT_EQ(events[0].candidate.url, *c.winner);
    ASSERT_EQ(events[0].results.size(), 1);
    EXPECT_EQ(events[0].results[0].first.url, *c.winner);
    EXPECT_EQ(firstAt, c.decidedAt);
    EXPECT_EQ(firstSuccesses, QStringList{*c.winner}); // exactly one answer
    // Probes started after the decision are left out, but a URL probed twice before it is listed
    // twice.
    EXPECT_EQ(urlsProbedBy(c.decidedAt), c.probedBeforeDecision);
}

const QString A = QStringLiteral("http://10.0.0.1:32400");
const QString B = QStringLiteral("https://remote.example:443");
const QString R1 = QStringLiteral("https://relay1.example:8443");
const QString R2 = QStringLiteral("https://relay2.example:8443");

// A preferred endpoint of the best tier runs alone for 300 ms. If it is still silent then, the
// others join it: B answers at 300 + 200 = 500 in the dead-cache case. If it fails sooner, all
// start at once and it gets a second try: a failure at 50 and a success after 100 more decide at
// 150. A relay's success is held while a direct probe is open, so a relay at 100 loses to a direct
// answer at 200, but wins at 300 when the last direct one fails.
INSTANTIATE_TEST_SUITE_P(Cases, EndpointRaceFirstTest,
                         ::testing::Values(FirstCase{"CachedAnsweringWithinHeadStartWinsAlone",
                                                     {localCandidate(A), localCandidate(B)},
                                                     B,
                                                     {{A, {okAt(10)}}, {B, {okAt(100)}}},
                                                     B,
                                                     100,
                                                     {B}},
                                           FirstCase{"SlowCachedStillWinsWhenFirstToSucceed",
                                                     {localCandidate(A), localCandidate(B)},
                                                     B,
                                                     {{A, {failAt(100)}}, {B, {okAt(800)}}},
                                                     B,
                                                     800,
                                                     {B, A}},
                                           FirstCase{"FailedCachedIsRacedAgainWithTheOthers",
                                                     {localCandidate(A), localCandidate(B)},
                                                     B,
                                                     {{A, {okAt(200)}}, {B, {failAt(50), okAt(100)}}},
                                                     B,
                                                     150,
                                                     {B, A, B}},
                                           FirstCase{"DeadCachedLosesToTheBestParallelProbe",
                                                     {localCandidate(A), localCandidate(B), localCandidate(R1)},
                                                     R1,
                                                     {{A, {okAt(400)}}, {B, {okAt(200)}}, {R1, {failAt(1'500)}}},
                                                     B,
                                                     500,
                                                     {R1, A, B}},
                                           FirstCase{"CachedRelayGetsNoHeadStart",
                                                     {localCandidate(A), relay(R1)},
                                                     R1,
                                                     {{A, {okAt(100)}}, {R1, {okAt(10)}}},
                                                     A,
                                                     100,
                                                     {A, R1}},
                                           FirstCase{"RelayFirstLosesToLocalWithinItsWindow",
                                                     {localCandidate(A), relay(R1)},
                                                     std::nullopt,
                                                     {{A, {okAt(200)}}, {R1, {okAt(100)}}},
                                                     A,
                                                     200,
                                                     {A, R1}},
                                           FirstCase{"HeldRelayAcceptedWhenLastLocalFails",
                                                     {localCandidate(A), localCandidate(B), relay(R1)},
                                                     std::nullopt,
                                                     {{A, {failAt(150)}}, {B, {throwAt(300)}}, {R1, {okAt(100)}}},
                                                     R1,
                                                     300,
                                                     {A, B, R1}},
                                           FirstCase{"FirstHeldRelayIsNotReplacedBySameTier",
                                                     {localCandidate(A), relay(R1), relay(R2)},
                                                     std::nullopt,
                                                     {{A, {failAt(300)}}, {R1, {okAt(150)}}, {R2, {okAt(100)}}},
                                                     R2,
                                                     300,
                                                     {A, R1, R2}},
                                           FirstCase{"EveryProbeFailingGivesNoEvent",
                                                     {localCandidate(A), localCandidate(B)},
                                                     std::nullopt,
                                                     {{A, {failAt(100)}}, {B, {throwAt(50)}}},
                                                     std::nullopt,
                                                     0,
                                                     {}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EndpointRaceTest, ProbesGetTheirTimeOutsAndTheCachedOneIsNotProbedTwice)
{
    // The cached B is slow but alive, so A joins after the head start while B's first probe goes
    // on. Two calls in all show that B was not started again.
    scripts = {{A, {failAt(100)}}, {B, {okAt(800)}}};
    start(options({localCandidate(A), localCandidate(B)}, B), true);
    runOut();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].url, B);
    // The cached endpoint gets a shorter time-out than those probed in parallel.
    EXPECT_EQ(calls[0].timeoutMs, 1'500);
    EXPECT_EQ(calls[1].url, A);
    EXPECT_EQ(calls[1].timeoutMs, 2'000);
    // The head start ends here, at 300 ms.
    EXPECT_EQ(calls[1].at, 300);
    const auto logs = MemoryLogOutput::getLogs();
    const auto found = std::find_if(logs.begin(), logs.end(), [](const LogEntry &e) {
        return e.message.startsWith(QStringLiteral("Test server race found first working endpoint"));
    });
    ASSERT_NE(found, logs.end());
    // An info line: its fields are in its text, not given as an error.
    EXPECT_TRUE(found->message.contains(QStringLiteral("fromPreferred: true"))) << found->message.toStdString();
    EXPECT_FALSE(found->error) << found->error->toStdString();
}

TEST_F(EndpointRaceTest, SweepMeasuresEveryCandidateAndYieldsTheBest)
{
    scripts = {{A, {okAt(50)}}, {B, {okAt(100)}}};
    // B's 20 ms is shorter than A's 30 ms, so results sorted by finish or latency would put B
    // first. R1 fails and must be missing from the results, though it is measured.
    sweepSteps = {{A, okAt(30)}, {B, okAt(20)}, {R1, failAt(10)}};
    start(options({localCandidate(A), localCandidate(B), relay(R1)}));
    runOut();
    ASSERT_TRUE(finished);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].candidate.url, A);
    EXPECT_EQ(events[1].phase, EndpointRacePhase::best);
    // The fixture's selectBest takes the last success, B, while A won the first phase; the event
    // must follow that choice and not repeat the first winner.
    EXPECT_EQ(events[1].candidate.url, B);
    ASSERT_EQ(events[1].results.size(), 2); // the successes, in the candidates' order
    EXPECT_EQ(events[1].results[0].first.url, A);
    EXPECT_EQ(events[1].results[1].first.url, B);
    EXPECT_EQ(sweepCalls, (QStringList{A, B, R1}));
    EXPECT_EQ(endpointRacePhaseText(events[1].phase), QStringLiteral("EndpointRacePhase.best"));
}

TEST_F(EndpointRaceTest, NoBestEventWithoutAPickAmongTheSuccesses)
{
    struct Pick
    {
        const char *name;
        std::optional<Candidate> pick;
    };
    // R1 fails its sweep, so choosing it must count as choosing nothing.
    for (const Pick &p : {Pick{"none", std::nullopt}, Pick{"not a success", relay(R1)}}) {
        SCOPED_TRACE(p.name);
        events.clear();
        finished = false;
        // Events and the flag are reset for each round, but the clock runs on; steps are
        // durations, so this does no harm.
        scripts = {{A, {okAt(50)}}};
        sweepSteps = {{A, okAt(30)}, {R1, failAt(10)}};
        auto o = options({localCandidate(A), relay(R1)});
        o.selectBest = [pick = p.pick](const auto &) { return pick; };
        start(std::move(o));
        runOut();
        ASSERT_TRUE(finished);
        // Only the first-phase event is left, and the stream still ends normally.
        EXPECT_EQ(events.size(), 1);
    }
}

TEST_F(EndpointRaceTest, ListenerLeavingAfterTheFirstEventPreventsTheSweep)
{
    scripts = {{A, {okAt(50)}}};
    start(options({localCandidate(A), localCandidate(B)}), true);
    runOut();
    ASSERT_TRUE(finished);
    EXPECT_EQ(events.size(), 1);
    // The sweep belongs to the stream's own body, so it never starts once the listener has dropped
    // the stream.
    EXPECT_TRUE(sweepCalls.isEmpty());
}

TEST_F(EndpointRaceTest, ThrowingHeadStartOrSweepEndsTheStreamWithTheError)
{
    // B is the cached endpoint and throws at 100, inside its head start. That ends the race with
    // the error although A would answer, whereas a throw among parallel probes only counts as a
    // failure.
    scripts = {{A, {okAt(50)}}, {B, {throwAt(100)}}};
    start(options({localCandidate(A), localCandidate(B)}, B));
    runOut();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(describeError(failure).kind, QStringLiteral("StateError"));

    events.clear();
    failure = nullptr;
    finished = false;
    scripts = {{A, {okAt(50)}}};
    // Here the first phase succeeds and the sweep throws, so the listener gets one event and then
    // the error, even though B's measurement would succeed.
    sweepSteps = {{A, throwAt(10)}, {B, okAt(40)}};
    start(options({localCandidate(A), localCandidate(B)}));
    runOut();
    ASSERT_TRUE(finished);
    EXPECT_EQ(events.size(), 1);
    EXPECT_EQ(describeError(failure).kind, QStringLiteral("StateError"));
}

TEST_F(EndpointRaceTest, AbortEndsTheRaceAsCancelled)
{
    AbortController abort;
    QList<QPointer<AbortController>> handed;
    auto o = options({localCandidate(A), localCandidate(B)});
    o.abort = &abort;
    // These probes do not end on their own, only when the controller they were handed signals an
    // abort. They then return a plain failure, so the cancelled error must come from the race
    // itself.
    o.probe = [&handed](Candidate c, qint64, QPointer<AbortController> a) -> QCoro::Task<Result> {
        handed << a;
        Promise<void> aborted;
        QObject::connect(a.data(), &AbortController::aborted, [aborted]() mutable { aborted.setValue(); });
        co_await aborted.future();
        co_return Result{c.url, false};
    };
    start(std::move(o));
    // Both probes have begun by the time start() returns, without a turn of the event loop or the
    // clock.
    ASSERT_EQ(handed.size(), 2);
    // The caller's own controller is handed on, so one abort reaches the probes as well as the
    // race.
    EXPECT_EQ(handed[0].data(), &abort);
    abort.abort();
    ASSERT_TRUE(test::spinUntil([&] { return finished; }));
    EXPECT_TRUE(events.isEmpty());
    std::optional<MediaServerHttpErrorType> type;
    visitError<MediaServerHttpException>(failure, [&](const MediaServerHttpException &e) { type = e.type(); });
    EXPECT_EQ(type, MediaServerHttpErrorType::cancelled);
}

TEST_F(EndpointRaceTest, NoCandidatesGivesNoEventAndProbesNothing)
{
    start(options({}));
    // Nothing to wait for: the stream has ended before start() returns.
    ASSERT_TRUE(finished);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(calls.isEmpty());
}

TEST(EndpointRaceFields, FailureFieldsNeverShowTheEndpoint)
{
    const QString url = QStringLiteral("https://10.1.2.3:32400/media/server");
    struct Case
    {
        QVariant value;
        QVariant expected;
    };
    // The whole address goes first, then the host and the path wherever they stand alone. Numbers,
    // booleans and empty values pass unchanged. Any other type shows just its type name, as its
    // content could hold the address unseen.
    const QList<Case> cases{
            {url + QStringLiteral("/identity"), QStringLiteral("[endpoint]/identity")},
            {QStringLiteral("connect to 10.1.2.3 refused"), QStringLiteral("connect to [endpoint] refused")},
            {QStringLiteral("GET /media/server failed"), QStringLiteral("GET [endpoint] failed")},
            {42, 42},
            {true, true},
            {QVariant(), QVariant()},
            {QStringList{url}, QStringLiteral("QStringList")},
    };
    LogFields fields;
    for (const Case &c : cases)
        fields.append({QStringLiteral("f"), c.value});
    const LogFields safe = sanitizeEndpointFields(fields, url);
    ASSERT_EQ(safe.size(), cases.size());
    // All fields share the name "f", so they are matched by position, and none may be dropped or
    // moved.
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(safe[i].second, cases[i].expected) << i;

    // A path of three characters or fewer is common text, not a secret.
    const LogFields shortPath =
            sanitizeEndpointFields({{QStringLiteral("f"), QStringLiteral("GET /ab")}}, QStringLiteral("http://h:1/ab"));
    // "/ab" has three characters counting the slash, just within that limit.
    EXPECT_EQ(shortPath[0].second, QStringLiteral("GET /ab"));
}

// The reachability probe over real HTTP on the loopback.
class EndpointProbeHttpTest : public ::testing::Test
{
protected:
    // Listening briefly lets the system choose a free port; after close() nothing answers there
    // and a connection is refused.
    static QUrl deadUrl()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        const quint16 port = server.serverPort();
        server.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/identity").arg(port));
    }
    static HttpRequest get(QUrl url)
    {
        HttpRequest request;
        request.url = std::move(url);
        return request;
    }
};

TEST_F(EndpointProbeHttpTest, ReportsLiveRefusedAndFailingEndpoints)
{
    test::FakeHttpServer server;
    server.on("GET", QStringLiteral("/identity"), test::ScriptedResponse::json("{}"));
    server.on("GET", QStringLiteral("/busy"), test::ScriptedResponse::withStatus(503));
    struct Case
    {
        const char *name;
        QUrl url;
        bool success;
        int status;
    };
    // A status of 0 means that no HTTP answer came. The 503 server did answer, so its status is
    // kept although the probe failed.
    for (const Case &c :
         {Case{"live", server.url(QStringLiteral("/identity")), true, 200},
          Case{"503", server.url(QStringLiteral("/busy")), false, 503}, Case{"refused", deadUrl(), false, 0}}) {
        SCOPED_TRACE(c.name);
        const EndpointProbeResult r = test::runTask(probeEndpointUrl(get(c.url), 2'000, nullptr));
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.statusCode, c.status);
        // The error text is empty exactly when the probe succeeded, so a bad status must give one
        // as well.
        EXPECT_EQ(r.error.isEmpty(), c.success);
    }
}

TEST_F(EndpointProbeHttpTest, TimeOutAndAbortEndAStalledProbe)
{
    // The time-out runs on this clock, so it passes without a real wait of two seconds and cannot
    // strike before the test advances it.
    ManualClock clock;
    ScopedClock scoped(clock);
    test::FakeHttpServer server;
    server.on("GET", QStringLiteral("/identity"), test::ScriptedResponse::hang());
    for (const bool viaAbort : {false, true}) {
        SCOPED_TRACE(viaAbort ? "abort" : "time-out");
        // Otherwise the second round would see the first round's request and go on before its own
        // had arrived.
        server.clearRequests();
        AbortController abort;
        std::optional<EndpointProbeResult> result;
        // The captures live in the lambda object and not in the coroutine, so `run` has to stay
        // alive until the task is done.
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await probeEndpointUrl(get(server.url(QStringLiteral("/identity"))), 2'000, &abort);
        };
        auto task = run();
        // The probe must have reached the server first, so that a stalled answer is ended and not
        // a connection still being made.
        ASSERT_TRUE(test::spinUntil([&] { return !server.requests().isEmpty(); }));
        if (viaAbort)
            abort.abort();
        else
            clock.advance(2'000);
        ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(result->success);
        EXPECT_EQ(result->error, viaAbort ? QStringLiteral("cancelled") : QStringLiteral("timed out"));
    }
}

TEST_F(EndpointProbeHttpTest, RaceOverDeadAndLiveEndpointsAnswersTheLiveOne)
{
    test::FakeHttpServer server;
    server.on("GET", QStringLiteral("/identity"), test::ScriptedResponse::json("{}"));
    const QString live = server.url(QStringLiteral("/identity")).toString();
    EndpointRaceOptions<QString, EndpointProbeResult> o;
    // The dead endpoint comes first, so taking the candidates simply in order would give the wrong
    // answer.
    o.candidates = {deadUrl().toString(), live};
    o.raceLabel = QStringLiteral("Loopback");
    // The callbacks for tiers, labels, latency and choice are left out; the first phase has to
    // work without them.
    o.isSuccess = [](const EndpointProbeResult &r) { return r.success; };
    o.urlOf = [](const QString &url) { return url; };
    o.probe = [](QString url, qint64 timeoutMs, QPointer<AbortController> abort) {
        return probeEndpointUrl(get(QUrl(url)), timeoutMs, abort);
    };
    std::optional<EndpointRaceSelection<QString, EndpointProbeResult>> first;
    auto run = [&]() -> QCoro::Task<void> {
        auto stream = raceEndpointCandidates(std::move(o));
        auto it = co_await stream.begin();
        // One event is enough. Returning here drops the stream before any sweep.
        if (it != stream.end())
            first = *it;
    };
    test::runTask(run());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->candidate, live);
    EXPECT_EQ(first->result.statusCode, 200);
}

} // namespace
