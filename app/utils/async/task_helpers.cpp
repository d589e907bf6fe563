#include "app/utils/async/task_helpers.h"

#include "app/utils/async/await_logged.h"
#include "app/utils/logging/utils_log.h"

namespace zorvan {

void logLetGoFailure(LogLevel level, const QString &failureMessage, std::exception_ptr failure)
{
    appLogger(lcTasks()).log(level, failureMessage, errorText(failure));
}

namespace {
// Awaits `task` at once. A coroutine that ends quietly through its LifeGuard
// resumes only those awaiting it by then; this one awaits it from the start
// and itself ends as a coroutine does, so it can be awaited any time later.
QCoro::Task<void> awaitFromNow(QCoro::Task<void> task)
{
    co_await std::move(task);
}
} // namespace

QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks)
{
    // The later tasks are awaited only once the earlier ones are done.
    std::vector<QCoro::Task<void>> awaited;
    awaited.reserve(tasks.size());
    for (auto &task : tasks)
        awaited.push_back(awaitFromNow(std::move(task)));
    tasks.clear();
    std::exception_ptr first;
    for (auto &task : awaited) {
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
    awaitLogged(std::move(task), failureMessage, level);
}

} // namespace zorvan
