#include "app/trackers/services/device_code/device_code_poll.h"

#include "app/utils/async/abort_controller.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"

namespace zorvan {

namespace {

// A slowDown answer lengthens the wait between polls by this much.
constexpr qint64 kDevicePollSlowDownStepMs = 5'000;

// Waits `ms` on the app clock; ends at once when `stop` fires.
QCoro::Task<void> waitForPollUnlessStopped(qint64 ms, AbortController &stop)
{
    if (stop.isAborted())
        co_return;
    Promise<void> done;
    ClockTimer timer;
    const auto finish = [done]() mutable { done.setValue(); };
    timer.start(ms, finish);
    const QMetaObject::Connection link = QObject::connect(&stop, &AbortController::aborted, finish);
    const SharedFuture<void> waited = done.future();
    co_await waited;
    QObject::disconnect(link);
}

} // namespace

QCoro::Task<void> pollDeviceCode(DeviceCode code, AbortController &cancelSignal, DevicePollProbe probe,
                                 std::function<bool()> isCancelled, DevicePollListener onEvent)
{
    // An interval below one second (a broken answer) would poll the service back to back.
    qint64 intervalMs = std::max<qint64>(code.interval, 1) * 1000;
    const qint64 deadline = appClock().steadyMs() + std::max<qint64>(code.expiresIn, 0) * 1000;
    const auto cancelled = [&] { return cancelSignal.isAborted() || (isCancelled && isCancelled()); };

    while (appClock().steadyMs() < deadline) {
        if (cancelled())
            co_return;
        co_await waitForPollUnlessStopped(intervalMs, cancelSignal);
        if (cancelled())
            co_return;
        const DevicePollEvent event = co_await probe();
        if (!onEvent(event) || event.isFinal())
            co_return;
        if (event.kind() == DevicePollEvent::Kind::slowDown)
            intervalMs += kDevicePollSlowDownStepMs;
    }
    onEvent(DevicePollEvent::expired());
}

} // namespace zorvan
