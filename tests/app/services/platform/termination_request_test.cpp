#include "app/services/platform/termination_request.h"

#include "tests/support/event_loop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>

namespace zorvan {
namespace {

// A SIGTERM becomes a request on the event loop instead of ending the
// process; once the listener goes, the signal's default comes back.
TEST(TerminationRequestTest, ASigtermIsARequestOnTheLoop)
{
    {
        TerminationRequest termination;
        ASSERT_TRUE(termination.isListening());
        TerminationRequest second;
        EXPECT_FALSE(second.isListening()) << "one listener at a time";
        QSignalSpy requested(&termination, &TerminationRequest::requested);
        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_TRUE(test::spinUntil([&] { return requested.count() > 0; }));
        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_TRUE(test::spinUntil([&] { return requested.count() > 1; }));
    }
    struct sigaction now = {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

} // namespace
} // namespace zorvan
