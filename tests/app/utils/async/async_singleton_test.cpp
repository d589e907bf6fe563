/*
 * Checks that callers who ask an AsyncSingleton for its instance at the same time share one
 * initialisation, and that they end with null if the singleton is destroyed meanwhile. A gate
 * holds the initialisation open, so a test can act while both callers wait, then release it and
 * drain the event loop before looking at the results.
 */
#include "app/utils/async/async_singleton.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zorvan {
namespace {

struct SingletonValue
{
    int value = 0;
};

QCoro::Task<void> initialiseWhenReleased(SharedFuture<void> gate, SingletonValue &value)
{
    co_await gate;
    value.value = 7;
}

// The outer optional tells whether the call has returned at all, the pointer inside it whether it
// got an instance; a null pointer alone could not tell waiting from ended.
QCoro::Task<void> fetchInto(AsyncSingleton<SingletonValue> &singleton, SharedFuture<void> gate,
                            std::optional<std::shared_ptr<SingletonValue>> *out)
{
    auto create = [] { return std::make_shared<SingletonValue>(); };
    auto initialise = [gate](SingletonValue &value) { return initialiseWhenReleased(gate, value); };
    *out = co_await singleton.getInstance(create, initialise);
}

TEST(AsyncSingletonTest, CallersShareOneInitialisation)
{
    AsyncSingleton<SingletonValue> singleton;
    Promise<void> gate;
    std::optional<std::shared_ptr<SingletonValue>> first;
    std::optional<std::shared_ptr<SingletonValue>> second;
    auto a = fetchInto(singleton, gate.future(), &first);
    auto b = fetchInto(singleton, gate.future(), &second);
    EXPECT_FALSE(first);
    EXPECT_FALSE(singleton.isInitialized());
    gate.setValue();
    test::drainEvents();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ((*first)->value, 7);
    EXPECT_TRUE(singleton.isInitialized());
}

TEST(AsyncSingletonTest, AnInitialisationEndingAfterTheSingletonWentTouchesNothing)
{
    auto singleton = std::make_unique<AsyncSingleton<SingletonValue>>();
    Promise<void> gate;
    std::optional<std::shared_ptr<SingletonValue>> first;
    std::optional<std::shared_ptr<SingletonValue>> second;
    auto a = fetchInto(*singleton, gate.future(), &first);
    auto b = fetchInto(*singleton, gate.future(), &second);
    // Both callers are suspended inside getInstance here, so their coroutines outlive the object
    // they were called on.
    singleton.reset();
    gate.setValue();
    test::drainEvents();
    // Both callers end with none instead of reading the gone singleton.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, nullptr);
    EXPECT_EQ(*second, nullptr);
}

} // namespace
} // namespace zorvan
