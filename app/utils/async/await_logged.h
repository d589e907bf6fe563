#pragma once

#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <utility>

namespace zorvan {

// Logs a failure that an awaiting step lets go no further.
void logLetGoFailure(LogLevel level, const QString &failureMessage, std::exception_ptr failure);

// Awaits `awaitable` (a task or a shared future) to its end, whatever its
// outcome: a failure is logged at `level` with `failureMessage` and the error,
// and goes no further. For steps whose failure changes nothing that follows.
template <typename Awaitable>
QCoro::Task<void> awaitLogged(Awaitable awaitable, QString failureMessage, LogLevel level = LogLevel::debug)
{
    try {
        co_await awaitable;
    } catch (...) {
        logLetGoFailure(level, failureMessage, std::current_exception());
    }
}

// Lets `awaitable` run on with no one awaiting it; a failure is logged as
// awaitLogged logs it.
template <typename Awaitable>
void runLogged(Awaitable awaitable, QString failureMessage, LogLevel level = LogLevel::debug)
{
    awaitLogged(std::move(awaitable), std::move(failureMessage), level);
}

} // namespace zorvan
