#pragma once

#include "app/utils/clock.h"
#include "app/watch_together/services/watch_together_peer_service.h"
#include "app/watch_together/watch_together_relay_endpoint.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/watch_together/support/in_memory_relay.h"

#include <QCoroTask>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <vector>

namespace zorvan::test {

// What an operation ended with, once it ended.
struct TaskOutcome
{
    bool done = false;
    QString value;
    std::exception_ptr error;
    QString errorText() const;
};

// Runs `task` detached; the outcome fills in when it ends.
std::shared_ptr<TaskOutcome> started(QCoro::Task<QString> task);
std::shared_ptr<TaskOutcome> started(QCoro::Task<void> task);

// The relay address the services of a test are given; the in-memory relay
// answers in its place, nothing listens there.
WatchTogetherRelayEndpoint loopbackRelayEndpoint();

// Moves `clock` on by `ms` in steps of `stepMs`, letting the event loop run
// after each step.
void advanceInSteps(ManualClock &clock, qint64 ms, qint64 stepMs = 10);

// A fake player that shows a seekable item of `duration` at `position` and
// carries out the commands it is given.
void showItem(FakePlayer &player, std::chrono::milliseconds duration, std::chrono::milliseconds position);

// A test whose peer services meet on one in-memory relay, on a manual clock
// that is also the app's clock.
class PeerRelayTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override { endServices(); }

    WatchTogetherPeerService &makeService();

    // Moves the clock on in small steps, letting the event loop run between them.
    void advance(qint64 ms, qint64 stepMs = 10) { advanceInSteps(clock, ms, stepMs); }

    // Disposes every service, lets the waits still running end on their
    // timers and forgets the services.
    void endServices();

    ManualClock clock;
    ScopedClock scopedClock{clock};
    InMemoryRelay relay;
    std::vector<std::unique_ptr<WatchTogetherPeerService>> services;
};

} // namespace zorvan::test
