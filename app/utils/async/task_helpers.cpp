#include "app/utils/async/task_helpers.h"

#include "app/utils/logging/utils_log.h"

namespace zorvan {

namespace {
QCoro::Task<void> awaitAndLog(QCoro::Task<void> task, QString failureMessage, LogLevel level)
{
    try {
        co_await std::move(task);
    } catch (...) {
        appLogger(lcTasks()).log(level, failureMessage, errorText(std::current_exception()));
    }
}
} // namespace

QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks)
{
    std::exception_ptr first;
    for (auto &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first)
                first = std::current_exception();
            else
                appLogger(lcTasks()).debug(QStringLiteral("A further awaited task failed"),
                                           errorText(std::current_exception()));
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void runDetached(QCoro::Task<void> task, const QString &failureMessage, LogLevel level)
{
    awaitAndLog(std::move(task), failureMessage, level);
}

} // namespace zorvan
