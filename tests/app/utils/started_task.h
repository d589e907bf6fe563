#pragma once

#include "app/utils/async/task_helpers.h"
#include "tests/support/event_loop.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace zorvan::test {

// A coroutine started by a test that keeps driving the event loop and the
// clock meanwhile; its outcome is read once done.
template <typename T>
struct Started
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;

    // The outcome's error rethrown, for EXPECT_THROW-style checks.
    void rethrow() const
    {
        if (error)
            std::rethrow_exception(error);
    }
};

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<Started<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value.emplace(true);
        } else
            out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template <typename T>
std::shared_ptr<Started<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Started<T>>();
    runDetached(runInto(std::move(task), out), QStringLiteral("test task"));
    return out;
}

} // namespace zorvan::test
