#pragma once

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace zorvan::test {

// Runs a coroutine to completion inside a test, spinning the Qt event loop
// until it finishes, and returns its result (rethrowing its exception).
// (QCoro::waitFor never returns when the task throws.)
template <typename T>
T runTask(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&](QCoro::Task<T> awaited) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await awaited;
                result.emplace(true);
            } else {
                result.emplace(co_await awaited);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner(std::move(task));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace zorvan::test
