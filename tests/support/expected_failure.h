#pragma once

#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <exception>

namespace zorvan::test {

// The error a task that should fail failed with; a test failure when it
// succeeded.
template <typename T>
std::exception_ptr expectedFailure(QCoro::Task<T> task)
{
    std::exception_ptr failure = failureOf(std::move(task));
    if (!failure)
        ADD_FAILURE() << "the call did not fail";
    return failure;
}

} // namespace zorvan::test
