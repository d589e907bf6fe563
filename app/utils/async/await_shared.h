#pragma once

#include "app/utils/async/shared_future.h"

#include <QCoroTask>

#include <type_traits>

namespace zorvan {

// One waiter's task over a shared result: where a QCoro::Task is asked for (a
// task list, a detached run, an interface) but several wait for the result.
template <typename T>
QCoro::Task<T> awaitShared(SharedFuture<T> future)
{
    if constexpr (std::is_void_v<T>)
        co_await future;
    else
        co_return co_await future;
}

} // namespace zorvan
