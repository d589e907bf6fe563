/*
 * Lets a test start coroutines without awaiting them, and drives services by a manual clock. A
 * started task writes its result or exception into a shared record as it ends, so a test steps the
 * clock and then looks at the record. The fixture puts its services on one clock and one relay and
 * takes them down in a fixed order.
 */
#include "tests/app/watch_together/support/peer_test_support.h"

#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <algorithm>

namespace zorvan::test {

namespace {

// Both parameters are taken by value, so the coroutine's frame keeps the task and the record alive
// after the caller has returned.
QCoro::Task<void> recordValue(QCoro::Task<QString> task, std::shared_ptr<TaskOutcome> outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

QCoro::Task<void> recordVoid(QCoro::Task<void> task, std::shared_ptr<TaskOutcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

} // namespace

QString TaskOutcome::errorText() const
{
    return error ? describeError(error).text : QString();
}

std::shared_ptr<TaskOutcome> started(QCoro::Task<QString> task)
{
    auto outcome = std::make_shared<TaskOutcome>();
    runDetached(recordValue(std::move(task), outcome), QStringLiteral("test task"));
    return outcome;
}

std::shared_ptr<TaskOutcome> started(QCoro::Task<void> task)
{
    auto outcome = std::make_shared<TaskOutcome>();
    runDetached(recordVoid(std::move(task), outcome), QStringLiteral("test task"));
    return outcome;
}

WatchTogetherRelayEndpoint loopbackRelayEndpoint()
{
    return *WatchTogetherRelayEndpoint::tryParseCustom(QStringLiteral("http://127.0.0.1:9"));
}

void advanceInSteps(ManualClock &clock, qint64 ms, qint64 stepMs)
{
    while (ms > 0) {
        // The last step is cut short: 25 ms in steps of 10 move the clock by 10, 10 and 5.
        const qint64 step = std::min(ms, stepMs);
        clock.advance(step);
        drainEvents(10);
        ms -= step;
    }
}

void showItem(FakePlayer &player, std::chrono::milliseconds duration, std::chrono::milliseconds position)
{
    player.applyCommands = true;
    player.setSeekable(true);
    player.setDuration(duration);
    player.setPosition(position);
}

void PeerRelayTest::SetUp()
{
    MemoryLogOutput::clearLogs();
}

WatchTogetherPeerService &PeerRelayTest::makeService()
{
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    services.push_back(std::make_unique<WatchTogetherPeerService>(loopbackRelayEndpoint(), relay.channels(), clock));
    return *services.back();
}

void PeerRelayTest::endServices()
{
    for (auto &service : services)
        service->dispose();
    drainEvents(10);
    // Waits still suspended in a disposed service get 70 s of clock time to end while the object
    // exists; only then is it destroyed.
    advanceInSteps(clock, 70'000, 1000);
    services.clear();
    drainEvents(10);
}

} // namespace zorvan::test
