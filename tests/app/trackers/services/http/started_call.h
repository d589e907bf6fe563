#pragma once

#include "app/utils/async/task_helpers.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace zorvan::test {

// A call left running while the test moves the clock or the fake server on;
// `done` once it gave its value or failed.
template <typename T>
struct StartedCall
{
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

namespace started_call_detail {
template <typename T>
QCoro::Task<void> follow(QCoro::Task<T> task, std::shared_ptr<StartedCall<T>> call)
{
    try {
        call->value.emplace(co_await std::move(task));
    } catch (...) {
        call->error = std::current_exception();
    }
    call->done = true;
}
} // namespace started_call_detail

template <typename T>
std::shared_ptr<StartedCall<T>> startCall(QCoro::Task<T> task)
{
    auto call = std::make_shared<StartedCall<T>>();
    runDetached(started_call_detail::follow<T>(std::move(task), call), QStringLiteral("started call"));
    return call;
}

} // namespace zorvan::test
