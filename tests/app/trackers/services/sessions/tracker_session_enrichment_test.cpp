/*
 * Checks the step that asks a service for the account's user name and puts it into a connected
 * session. The function under test gets one callback that makes a client for the session, one that
 * fetches the name through it, and the text to log on failure. The tests supply both callbacks and
 * watch which session the client received, how often it was disposed and what was logged. A
 * failure in either callback must leave the session as it was and not reach the caller.
 */
#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/tracker_session_enrichment.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// A service client as the enrichment sees it: it answers the name it was
// given, or fails, and counts its disposals.
struct NameClient
{
    TrackerSession boundTo;
    // Points at a counter owned by the test, because the client is gone by the time the result is
    // checked. dispose() writes through it, so it must be set when the client is made.
    int *disposals = nullptr;
    void dispose() { ++*disposals; }
};

enum class NameAnswer { name, none, failure };

// This is a coroutine, so the exception is kept in the task and comes out where the task is
// awaited, not where answerName is called.
QCoro::Task<std::optional<QString>> answerName(NameAnswer answer)
{
    if (answer == NameAnswer::failure)
        throw TrackerApiException(TrackerService::mdblist, 502);
    if (answer == NameAnswer::none)
        co_return std::nullopt;
    co_return QStringLiteral("viewer");
}

TrackerSession connectedSession()
{
    TrackerSession session;
    session.service = TrackerService::mdblist;
    session.accessToken = QStringLiteral("a");
    session.refreshToken = QStringLiteral("r");
    session.expiresAt = 99;
    // Differs from the "viewer" that answerName gives, so a kept name can be told from a fetched
    // one.
    session.username = QStringLiteral("before");
    session.createdAt = 1;
    return session;
}

} // namespace

TEST(TrackerSessionEnrichment, FillsTheNameWhenReportedAndAlwaysDisposesTheClient)
{
    const struct
    {
        const char *name;
        NameAnswer answer;
        // The name expected afterwards. An answer without a name keeps the old one instead of
        // clearing it, and does not count as a failure to log.
        std::optional<QString> username;
        bool logged;
    } cases[] = {{"a name", NameAnswer::name, QStringLiteral("viewer"), false},
                 {"no name", NameAnswer::none, QStringLiteral("before"), false},
                 {"a failed fetch", NameAnswer::failure, QStringLiteral("before"), true}};
    for (const auto &c : cases) {
        // The captured log outlives a single case, so a message left from before could distort the
        // check on c.logged.
        MemoryLogOutput::clearLogs();
        int disposals = 0;
        std::optional<TrackerSession> bound;
        const std::function<std::unique_ptr<NameClient>(const TrackerSession &)> make =
                [&](const TrackerSession &session) {
                    bound = session;
                    return std::make_unique<NameClient>(NameClient{session, &disposals});
                };
        const NameAnswer answer = c.answer;
        // The lambda only passes on the task from answerName, which has its own copy of the
        // answer, so the task does not depend on the lambda's captures.
        const std::function<QCoro::Task<std::optional<QString>>(NameClient &)> fetch = [answer](NameClient &) {
            return answerName(answer);
        };
        const TrackerSession enriched = runTask(enrichTrackerSessionUsername<NameClient>(
                make, QStringLiteral("MDBList: getUser failed (non-fatal)"), fetch, connectedSession()));

        // Holds only if the client was made, and made from the session as it was before the name
        // was filled in.
        EXPECT_EQ(bound, connectedSession()) << c.name;
        EXPECT_EQ(enriched.username, c.username) << c.name;
        EXPECT_EQ(enriched.accessToken, QStringLiteral("a")) << c.name;
        EXPECT_EQ(disposals, 1) << c.name;
        EXPECT_EQ(test::logged(LogLevel::debug, QStringLiteral("MDBList: getUser failed (non-fatal)")), c.logged)
                << c.name;
    }
}

TEST(TrackerSessionEnrichment, AClientThatCannotBeMadeLeavesTheSessionAsItIs)
{
    MemoryLogOutput::clearLogs();
    const std::function<std::unique_ptr<NameClient>(const TrackerSession &)> make = [](const TrackerSession &) {
        throw TrackerAuthException(TrackerService::mal, TrackerAuthException::missingRefreshTokenMessage(),
                                   std::nullopt, true);
        // Never reached, but it gives the lambda its return type; without it the type would be
        // void and the lambda would not fit the std::function.
        return std::unique_ptr<NameClient>();
    };
    int fetches = 0;
    const std::function<QCoro::Task<std::optional<QString>>(NameClient &)> fetch = [&fetches](NameClient &) {
        ++fetches;
        return answerName(NameAnswer::name);
    };
    const TrackerSession enriched = runTask(enrichTrackerSessionUsername<NameClient>(
            make, QStringLiteral("MAL: getMyUser failed (non-fatal)"), fetch, connectedSession()));
    EXPECT_EQ(enriched, connectedSession());
    // Without a client there is nothing to fetch through, so the fetch callback must not be called
    // at all.
    EXPECT_EQ(fetches, 0);
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("MAL: getMyUser failed (non-fatal)")));
}
