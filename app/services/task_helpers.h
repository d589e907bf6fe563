#pragma once

#include "app/utils/app_logger.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QString>

#include <coroutine>
#include <vector>

namespace zorvan {

// `co_await NextTurn{}` resumes the coroutine in a later turn of the event loop.
struct NextTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> h)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Waits for every task (started already, as tasks start eagerly), then
// rethrows the first failure; later failures are logged at debug level.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks);

// Lets `task` run on without anyone awaiting it; a failure is logged at
// `level` with `failureMessage` and the error instead of being lost.
void runDetached(QCoro::Task<void> task, const QString &failureMessage, LogLevel level = LogLevel::warning);

} // namespace zorvan
