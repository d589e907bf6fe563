#pragma once

#include "app/utils/async/abort_controller.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace zorvan {

inline constexpr int kTransientCallAttempts = 3;

namespace detail {
template <typename T>
QCoro::Task<T> retryAttempts(std::function<QCoro::Task<T>(qint64, AbortController &)> call, qint64 deadlineMs,
                             QString label, std::shared_ptr<std::unique_ptr<AbortController>> current)
{
    for (int attempt = 1;; ++attempt) {
        *current = std::make_unique<AbortController>();
        AbortController &controller = **current;
        try {
            co_return co_await call(deadlineMs, controller);
        } catch (const MediaServerHttpException &e) {
            controller.abort();
            if (e.type() != MediaServerHttpErrorType::connectionError || attempt >= kTransientCallAttempts)
                throw;
            appLogger(lcHttp()).warning(QStringLiteral("Retrying ") + label
                                                + QStringLiteral(" after a connection error"),
                                        QStringLiteral("attempt: %1, maxAttempts: %2, type: connectionError")
                                                .arg(attempt)
                                                .arg(kTransientCallAttempts));
        } catch (...) {
            controller.abort();
            throw;
        }
    }
}
} // namespace detail

// Runs one logical server call, retrying it at once after a connection error
// (at most kTransientCallAttempts attempts, no pause), with every attempt and
// retry inside one deadline. Each attempt gets the whole deadline as its
// time-out and a fresh AbortController. When the deadline passes first, the
// running attempt is aborted and the call fails as connectionTimeout
// "<label> exceeded its <whole seconds>s budget". Any other failure ends the
// call at once. A deadline under one millisecond is an ArgumentError.
template <typename T>
QCoro::Task<T> retryTransientMediaServerCall(std::function<QCoro::Task<T>(qint64 timeoutMs, AbortController &)> call,
                                             qint64 deadlineMs, QString label)
{
    if (deadlineMs < 1)
        throw ArgumentError(QStringLiteral("must be positive"), QStringLiteral("deadline"),
                            QString::number(deadlineMs));
    auto current = std::make_shared<std::unique_ptr<AbortController>>();
    QCoro::Task<T> attempts = detail::retryAttempts<T>(std::move(call), deadlineMs, label, current);
    const qint64 startedMs = appClock().steadyMs();
    try {
        co_return co_await namedTimeout(std::move(attempts), deadlineMs, label);
    } catch (const TimeoutException &) {
        if (appClock().steadyMs() - startedMs < deadlineMs)
            throw; // an attempt's own time-out, not the budget
        if (*current)
            (*current)->abort();
        throw MediaServerHttpException(MediaServerHttpErrorType::connectionTimeout,
                                       label + QStringLiteral(" exceeded its %1s budget").arg(deadlineMs / 1000));
    }
}

} // namespace zorvan
