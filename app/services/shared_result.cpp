/*
 * Runs a task nobody awaits and turns its failure into a log entry.
 */
#include "app/services/shared_result.h"

namespace zorvan {

namespace {
// The message is taken by value because this coroutine can outlive the caller's string.
QCoro::Task<void> awaitAndLog(QCoro::Task<void> task, QString failureMessage, LogLevel level)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        appLogger().log(level, failureMessage, QString::fromUtf8(e.what()));
    } catch (...) {
        appLogger().log(level, failureMessage, QStringLiteral("unknown error"));
    }
}
} // namespace

void runDetached(QCoro::Task<void> task, const QString &failureMessage, LogLevel level)
{
    awaitAndLog(std::move(task), failureMessage, level);
}

} // namespace zorvan
