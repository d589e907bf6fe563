#include "app/services/base_peer_service.h"
#include "app/utils/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorvan;

namespace {

// A transport that only counts what its keepalive asks of it.
class CountingTransport : public KeepaliveMixin
{
public:
    CountingTransport(Clock &clock, qint64 intervalMs, qint64 timeoutMs)
        : KeepaliveMixin(clock), m_intervalMs(intervalMs), m_timeoutMs(timeoutMs)
    {}

    using KeepaliveMixin::resetPongTimer;
    using KeepaliveMixin::startKeepalive;
    using KeepaliveMixin::stopKeepalive;

    int pings = 0;
    int timeouts = 0;

protected:
    qint64 pingIntervalMs() const override { return m_intervalMs; }
    qint64 pongTimeoutMs() const override { return m_timeoutMs; }
    void sendPing() override { ++pings; }
    void onPongTimeout() override { ++timeouts; }

private:
    qint64 m_intervalMs;
    qint64 m_timeoutMs;
};

} // namespace

TEST(KeepaliveTest, PingsEveryIntervalAfterAFullOne)
{
    ManualClock clock;
    CountingTransport transport(clock, 15'000, 30'000);
    transport.startKeepalive();
    clock.advance(14'999);
    EXPECT_EQ(transport.pings, 0);
    clock.advance(1);
    EXPECT_EQ(transport.pings, 1);
    // Restarting while running restarts the period.
    clock.advance(10'000);
    transport.startKeepalive();
    clock.advance(14'999);
    EXPECT_EQ(transport.pings, 1);
    clock.advance(1);
    EXPECT_EQ(transport.pings, 2);
    transport.stopKeepalive();
    clock.advance(120'000);
    EXPECT_EQ(transport.pings, 2);
    EXPECT_EQ(transport.timeouts, 0) << "the watchdog stopped with the pings";
}

TEST(KeepaliveTest, WatchdogRearmsAtMostOncePerFiveSeconds)
{
    ManualClock clock;
    CountingTransport transport(clock, 15'000, 30'000);
    transport.startKeepalive(); // armed at 0: due at 30 s
    // A frame every second up to 7 s: only the one at 5 s re-arms (due at 35 s).
    for (int second = 1; second <= 7; ++second) {
        clock.advance(1000);
        transport.resetPongTimer();
    }
    // Re-armed at 5 s; the frames at 6 s and 7 s changed nothing.
    clock.advance(27'999); // now 34.999 s
    EXPECT_EQ(transport.timeouts, 0);
    clock.advance(1); // 35 s: 30 s after the re-arm at 5 s, 28 s after the last frame
    EXPECT_EQ(transport.timeouts, 1);
    clock.advance(120'000);
    EXPECT_EQ(transport.timeouts, 1) << "one firing per arming";

    // A frame after the firing arms it again at once.
    transport.resetPongTimer();
    clock.advance(30'000);
    EXPECT_EQ(transport.timeouts, 2);
}

TEST(KeepaliveTest, StopThenStartArmsAtOnceWhateverTheLastRearm)
{
    ManualClock clock;
    CountingTransport transport(clock, 15'000, 30'000);
    transport.stopKeepalive(); // nothing running: harmless
    transport.startKeepalive();
    clock.advance(1000);
    transport.stopKeepalive();
    transport.startKeepalive(); // 1 s after the last re-arm, yet armed afresh
    clock.advance(29'999);
    EXPECT_EQ(transport.timeouts, 0);
    clock.advance(1);
    EXPECT_EQ(transport.timeouts, 1);
}

TEST(KeepaliveTest, ZeroTimeoutMeansNoWatchdog)
{
    ManualClock clock;
    CountingTransport transport(clock, 5000, 0);
    transport.startKeepalive();
    transport.resetPongTimer();
    clock.advance(60'000);
    EXPECT_EQ(transport.timeouts, 0);
    EXPECT_EQ(transport.pings, 12);
    transport.stopKeepalive();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(PeerErrorTest, CarriesItsFieldsAndTextForm)
{
    const PeerError timeout(PeerErrorType::timeout, QStringLiteral("Timed out creating session"));
    EXPECT_EQ(timeout.toString(), QStringLiteral("PeerError(PeerErrorType.timeout): Timed out creating session"));
    EXPECT_EQ(timeout.kind(), QStringLiteral("PeerError"));
    EXPECT_FALSE(timeout.code());
    EXPECT_FALSE(timeout.cause());

    const PeerError relay(PeerErrorType::serverError, QStringLiteral("No such room"),
                          std::make_exception_ptr(std::runtime_error("socket")), QStringLiteral("room_not_found"));
    const PeerError copy = relay; // errors travel by value on the error stream
    EXPECT_EQ(copy.type(), PeerErrorType::serverError);
    EXPECT_EQ(copy.message(), QStringLiteral("No such room"));
    EXPECT_EQ(copy.code(), QStringLiteral("room_not_found"));
    EXPECT_TRUE(copy.cause());
    try {
        throw copy;
    } catch (const Error &caught) {
        EXPECT_EQ(caught.toString(), QStringLiteral("PeerError(PeerErrorType.serverError): No such room"));
    }
}
