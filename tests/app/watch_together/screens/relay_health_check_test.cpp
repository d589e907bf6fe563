/*
 * Runs checkRelayHealth against a scripted local HTTP server and compares its yes-or-no answer,
 * and the warning it logs, with what each kind of reply should give. The fixture's check() starts
 * the request as a coroutine, can move a manual clock through the timeouts, and turns the event
 * loop until an answer is stored. The in-memory log is cleared wherever an earlier entry could
 * satisfy or spoil a later expectation.
 */
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/screens/relay_health_check.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

const QString kFailed = QStringLiteral("Watch Together health check failed");

class RelayHealthCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { MemoryLogOutput::clearLogs(); }

    // Runs one health request against the server's /health, advancing the
    // clock past both limits once the request has reached the server.
    std::optional<bool> check(bool advanceClock = false)
    {
        // Stays empty until the coroutine finishes, which keeps "no answer yet" apart from an
        // answer of false.
        std::optional<bool> result;
        auto run = [](QUrl url, Clock &clock, std::optional<bool> *out) -> QCoro::Task<void> {
            *out = co_await checkRelayHealth(std::move(url), clock);
        };
        QCoro::Task<void> task = run(server.url(QStringLiteral("/health")), clock, &result);
        if (advanceClock) {
            // The timeouts are stepped one after the other, with the event loop drained between
            // them, so that code waiting on the first can run before the second passes.
            spinUntil([this] { return !server.requests().isEmpty(); });
            drainEvents();
            clock.advance(kRelayHealthConnectTimeoutMs);
            drainEvents();
            clock.advance(kRelayHealthResponseTimeoutMs);
        }
        spinUntil([&result] { return result.has_value(); });
        return result;
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    FakeHttpServer server;
};

} // namespace

TEST_F(RelayHealthCheckTest, OnlyStatus200WithOkIsHealthy)
{
    struct Case
    {
        int status;
        QByteArray body;
        bool healthy;
    };
    // Whitespace around the body is ignored, but "OK" and "okay" fail, and so does a correct body
    // with status 204.
    const Case cases[] = {
            {200, "ok\n", true},  {200, "  ok \r\n", true}, {200, "OK", false},
            {200, "okay", false}, {204, "ok", false},       {503, "ok", false},
    };
    for (const Case &c : cases) {
        MemoryLogOutput::clearLogs();
        server.on("GET", QStringLiteral("/health"), ScriptedResponse::text(c.body, c.status));
        EXPECT_EQ(check(), c.healthy) << c.status << " " << c.body.toStdString();
        // An answer that is not "ok" is no failure.
        EXPECT_FALSE(logged(kFailed));
    }
    const RecordedRequest request = server.requests().last();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.path, QStringLiteral("/health"));
}

TEST_F(RelayHealthCheckTest, NoAnswerOrABrokenOneIsUnhealthyAndLogged)
{
    server.on("GET", QStringLiteral("/health"), ScriptedResponse::hang());
    EXPECT_EQ(check(true), false);
    EXPECT_TRUE(logged(LogLevel::warning, kFailed));

    // Without this, the warning from the hanging request would satisfy the last expectation.
    MemoryLogOutput::clearLogs();
    server.on("GET", QStringLiteral("/health"), ScriptedResponse::closeConnection());
    EXPECT_EQ(check(), false);
    EXPECT_TRUE(logged(LogLevel::warning, kFailed));
}

TEST_F(RelayHealthCheckTest, ARefusedConnectionIsUnhealthy)
{
    // The server is destroyed when the lambda returns, leaving a URL whose port it no longer
    // listens on.
    const QUrl nobody = [] {
        FakeHttpServer gone;
        return gone.url(QStringLiteral("/health"));
    }();
    std::optional<bool> result;
    auto run = [](QUrl url, Clock &clock, std::optional<bool> *out) -> QCoro::Task<void> {
        *out = co_await checkRelayHealth(std::move(url), clock);
    };
    // The clock is not advanced here, so the answer has to come from the failed connection and not
    // from a timeout.
    QCoro::Task<void> task = run(nobody, clock, &result);
    spinUntil([&result] { return result.has_value(); });
    EXPECT_EQ(result, false);
    EXPECT_TRUE(logged(LogLevel::warning, kFailed));
}
