#pragma once

#include <QCoroTask>

namespace zorvan::test {

// Runs a coroutine to completion inside a test, spinning the Qt event loop
// until it finishes, and returns its result (rethrowing its exception).
template <typename T>
T runTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

inline void runTask(QCoro::Task<void> &&task) { QCoro::waitFor(std::move(task)); }

} // namespace zorvan::test
