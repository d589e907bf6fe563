#include "app/utils/async/shared_future.h"

#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <deque>

namespace zorvan::detail {

namespace {
struct ContinuationQueue
{
    std::deque<std::function<void()>> pending;
    bool draining = false;
};
// Per thread, because a chain crosses futures: a continuation of one future
// completes the next, whose continuations must wait for the running one to
// return instead of nesting. No one future's state sees the whole chain, and
// the continuations are plain calls, not event-loop turns. The queue is empty
// between drains, so it carries nothing from one call, screen or test to the next.
thread_local ContinuationQueue t_queue;
} // namespace

void runContinuation(std::function<void()> continuation)
{
    ContinuationQueue &q = t_queue;
    q.pending.push_back(std::move(continuation));
    if (q.draining)
        return;
    q.draining = true;
    while (!q.pending.empty()) {
        auto next = std::move(q.pending.front());
        q.pending.pop_front();
        try {
            next();
        } catch (...) {
            appLogger(lcCore()).error(QStringLiteral("A future continuation failed"),
                                      errorText(std::current_exception()));
        }
    }
    q.draining = false;
}

} // namespace zorvan::detail
