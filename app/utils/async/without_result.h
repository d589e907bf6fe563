#pragma once

#include "app/utils/async/task_helpers.h"

#include <QCoroTask>
#include <QString>

#include <utility>

namespace zorvan {

// Awaits `task` and lets its result go.
template <typename T>
QCoro::Task<void> withoutResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// runDetached for a task whose result nobody needs.
template <typename T>
void runDetached(QCoro::Task<T> task, const QString &failureMessage, LogLevel level = LogLevel::warning)
{
    runDetached(withoutResult(std::move(task)), failureMessage, level);
}

} // namespace zorvan
