/*
 * Runs a task nobody awaits: the wrapper coroutine takes the task and message by value, since
 * runDetached can return before the task ends.
 */
#include "app/services/task_helpers.h"

namespace zorvan {

namespace {
QCoro::Task<void> awaitAndLog(QCoro::Task<void> task, QString failureMessage, LogLevel level)
{
    try {
        co_await std::move(task);
    } catch (...) {
        appLogger().log(level, failureMessage, errorText(std::current_exception()));
    }
}
} // namespace

void runDetached(QCoro::Task<void> task, const QString &failureMessage, LogLevel level)
{
    awaitAndLog(std::move(task), failureMessage, level);
}

} // namespace zorvan
