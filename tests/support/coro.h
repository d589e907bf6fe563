#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

namespace zorvan::test {

namespace detail {
// QCoro::waitFor never returns when the awaited task throws; catch inside a
// coroutine so the exception reaches the test instead.
template <typename T>
QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
        co_return std::nullopt;
    }
}

inline QCoro::Task<bool> catchingVoid(QCoro::Task<void> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

// Runs a coroutine to completion inside a test, spinning the Qt event loop
// until it finishes, and returns its result (rethrowing its exception).
// (QCoro::waitFor never returns when the task throws.)
template <typename T>
T runTask(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    auto result = QCoro::waitFor(detail::catching(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> &&task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::catchingVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

// The error a task failed with, or null when it succeeded.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> &&task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace zorvan::test
