#pragma once

#include "app/utils/async/abort_controller.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <optional>

namespace zorvan {

// Thrown by a poll step to end the polling without a result.
class PollTerminatedSignal : public Error
{
public:
    PollTerminatedSignal() : Error(QStringLiteral("Polling terminated")) {}
    ZORVAN_ERROR_KIND(PollTerminatedSignal)
};

namespace poll_backoff {
inline constexpr qint64 firstDelayMs = 1'000;
inline constexpr qint64 maxDelayMs = 5'000;
} // namespace poll_backoff

// Runs `step` until it gives a result, waiting 1 s after the first empty
// answer and doubling the wait after each further one, up to 5 s (polls at
// 0, 1, 3, 7, 12, 17 ... s). Gives none once the app clock's steady time has
// reached `deadlineSteadyMs`, once `stop` is aborted or gone (before a poll,
// or during the wait between two polls, which then ends at once), or when
// the step throws PollTerminatedSignal; any other failure is passed on.
template <typename T>
QCoro::Task<std::optional<T>> pollWithBackoff(qint64 deadlineSteadyMs,
                                              std::function<QCoro::Task<std::optional<T>>()> step,
                                              QPointer<const AbortController> stop)
{
    qint64 delayMs = poll_backoff::firstDelayMs;
    while (true) {
        if (appClock().steadyMs() >= deadlineSteadyMs)
            co_return std::nullopt;
        if (!stop || stop->isAborted())
            co_return std::nullopt;
        std::optional<T> result;
        try {
            result = co_await step();
        } catch (const PollTerminatedSignal &) {
            co_return std::nullopt;
        }
        if (result)
            co_return result;
        co_await sleepFor(delayMs, stop);
        delayMs = std::min(delayMs * 2, poll_backoff::maxDelayMs);
    }
}

} // namespace zorvan
