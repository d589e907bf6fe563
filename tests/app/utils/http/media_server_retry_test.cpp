/*
 * Drives retryTransientMediaServerCall with a scripted call whose attempts fail, succeed or hang,
 * and checks how many attempts run, what is logged and which controllers are aborted. The first
 * test plays whole scripts to their end; the second moves a manual clock to the edge of the time
 * budget. Each attempt takes the next outcome of its script and records the abort signal, so a
 * script must outlive the call that uses it.
 */
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/http/media_server_retry.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::loggedContainingCount;
using test::runTask;

namespace {

using AttemptOutcome = std::optional<MediaServerHttpErrorType>; // none: success

// A call whose attempts end as scripted; an attempt past the script never ends.
struct ScriptedCall
{
    std::vector<AttemptOutcome> outcomes;
    // Index of the next attempt; raised as an attempt starts, so it ends as the number started.
    int attempts = 0;
    // Whether each attempt's controller was aborted.
    std::shared_ptr<std::vector<bool>> aborted = std::make_shared<std::vector<bool>>();
    Promise<int> never;

    // Settles the future that attempts past the script wait on, so none is left waiting on a
    // promise that is gone.
    ~ScriptedCall() { never.setValue(0); }

    std::function<QCoro::Task<int>(qint64, AbortController &)> call()
    {
        return [this](qint64, AbortController &abort) -> QCoro::Task<int> {
            const int attempt = attempts++;
            aborted->push_back(false);
            // The slot holds its own share of the flags, so an abort that arrives after the script
            // is destroyed still writes to live memory.
            QObject::connect(&abort, &AbortController::aborted,
                             [flags = aborted, attempt] { (*flags)[attempt] = true; });
            if (attempt >= int(outcomes.size())) {
                const SharedFuture<int> pending = never.future();
                co_return co_await pending;
            }
            if (outcomes[attempt])
                throw MediaServerHttpException(*outcomes[attempt], QStringLiteral("attempt failed"));
            // The zero-based index tells the caller which attempt succeeded: success on the third
            // gives 2.
            co_return attempt;
        };
    }
};

} // namespace

TEST(MediaServerRetry, RetriesOnlyConnectionErrorsAtMostThreeTimes)
{
    using T = MediaServerHttpErrorType;
    struct Case
    {
        std::vector<AttemptOutcome> outcomes;
        int attempts;
        AttemptOutcome result;
    };
    const Case cases[] = {
            {{T::connectionError, T::connectionError, std::nullopt}, 3, std::nullopt},
            {{T::connectionError, T::connectionError, T::connectionError}, 3, T::connectionError},
            {{T::connectionTimeout}, 1, T::connectionTimeout},
            {{T::cancelled}, 1, T::cancelled},
            {{T::unknown}, 1, T::unknown},
    };
    for (const Case &c : cases) {
        MemoryLogOutput::clearLogs();
        ScriptedCall script{c.outcomes};
        try {
            const int value =
                    runTask(retryTransientMediaServerCall<int>(script.call(), 15'000, QStringLiteral("hubs")));
            EXPECT_FALSE(c.result);
            EXPECT_EQ(value, c.attempts - 1);
        } catch (const MediaServerHttpException &e) {
            EXPECT_EQ(e.type(), c.result);
        }
        EXPECT_EQ(script.attempts, c.attempts);
        // The last failure is not followed by a retry: three connection errors log 2 lines, as do
        // two errors and a success, while a lone timeout logs 0.
        EXPECT_EQ(loggedContainingCount(QStringLiteral("Retrying hubs after a connection error")),
                  std::min(c.attempts - 1, 2) * (c.outcomes[0] == T::connectionError));
        // Failed attempts end with their controller aborted and a successful one does not: 2 of 3
        // in the first case, 3 of 3 in the second.
        EXPECT_EQ(std::ranges::count(*script.aborted, true), c.result ? c.attempts : c.attempts - 1);
    }
    EXPECT_THROW(runTask(retryTransientMediaServerCall<int>(ScriptedCall{}.call(), 0, QStringLiteral("x"))),
                 ArgumentError);
}

TEST(MediaServerRetry, ACallOutlivingItsBudgetFailsWithTheBudgetMessageAndIsAborted)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    ScriptedCall script; // never ends
    auto call = test::start(retryTransientMediaServerCall<int>(script.call(), 15'500, QStringLiteral("hubs")));
    clock.advance(15'499);
    EXPECT_FALSE(call->done);
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    try {
        call->rethrow();
        FAIL();
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::connectionTimeout);
        // The message gives whole seconds, so 15,500 ms reads as 15s.
        EXPECT_EQ(e.message(), QStringLiteral("hubs exceeded its 15s budget"));
    }
    EXPECT_EQ(*script.aborted, std::vector<bool>{true});
}
