#include "app/iptv/store/refresh/refresh_coordinator.h"

#include "app/database/sqlite_connection.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/refresh/store_errors.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace zorvan {
namespace {

using test::q;
using test::runTask;
using test::spinUntil;

const QString kRefreshedPlaylist = QStringLiteral("5f0c6a8e-1b2d-4c3e-8f9a-0b1c2d3e4f5a");

// Refreshes that end when the test says so. A cancelled token ends the wait
// with the cancellation, as the playlist refresher's transfers do, unless the
// call was told to fail otherwise.
class FakeRefreshes
{
public:
    struct Call
    {
        QString playlistId;
        bool includeChannels = false;
        CancelToken token;
        RefreshCoordinator::ProgressCallback progress;
        Promise<RefreshProgress> outcome;
        std::exception_ptr onCancel = std::make_exception_ptr(RefreshCancelledException());
    };

    RefreshCoordinator::RefreshFunction function()
    {
        return [this](QString playlistId, bool includeChannels, CancelToken token,
                      RefreshCoordinator::ProgressCallback progress) {
            return refresh(playlistId, includeChannels, token, progress);
        };
    }

    std::vector<std::shared_ptr<Call>> calls;
    std::exception_ptr nextOnCancel;

private:
    QCoro::Task<RefreshProgress> refresh(QString playlistId, bool includeChannels, CancelToken token,
                                         RefreshCoordinator::ProgressCallback progress)
    {
        auto call = std::make_shared<Call>();
        call->playlistId = playlistId;
        call->includeChannels = includeChannels;
        call->token = token;
        call->progress = progress;
        if (nextOnCancel)
            call->onCancel = std::exchange(nextOnCancel, {});
        calls.push_back(call);
        const CancelToken::Registration cancelled =
                token.onCancelled([call] { call->outcome.setException(call->onCancel); });
        const SharedFuture<RefreshProgress> outcome = call->outcome.future();
        co_return co_await outcome;
    }
};

class RefreshCoordinatorTest : public ::testing::Test
{
protected:
    RefreshCoordinatorTest()
        : m_coordinator(
                [this](const QString &id, const RefreshProgress &state) {
                    m_states.push_back({id, state});
                },
                m_refreshes.function())
    {}

    std::vector<RefreshProgress> statesOf(const QString &playlistId) const
    {
        std::vector<RefreshProgress> out;
        for (const auto &[id, state] : m_states)
            if (id == playlistId)
                out.push_back(state);
        return out;
    }

    static RefreshProgress cancelled() { return RefreshFailed{q("Refresh cancelled")}; }

    std::vector<std::pair<QString, RefreshProgress>> m_states;
    FakeRefreshes m_refreshes;
    RefreshCoordinator m_coordinator;
};

TEST_F(RefreshCoordinatorTest, ASecondRequestJoinsUnlessAFullOneMeetsAGuideOnlyRun)
{
    struct Case
    {
        const char *name;
        bool firstFull;
        bool secondFull;
        bool supersedes;
    };
    const Case cases[] = {
            {"full, then full", true, true, false},
            {"full, then guide only", true, false, false},
            {"guide only, then guide only", false, false, false},
            {"guide only, then full", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_states.clear();
        m_refreshes.calls.clear();
        QCoro::Task<RefreshProgress> first = m_coordinator.run(kRefreshedPlaylist, c.firstFull);
        ASSERT_EQ(m_refreshes.calls.size(), 1u);
        const std::shared_ptr<FakeRefreshes::Call> firstCall = m_refreshes.calls[0];
        firstCall->progress(RefreshChannels{500});
        QCoro::Task<RefreshProgress> second = m_coordinator.run(kRefreshedPlaylist, c.secondFull);
        // Only the current run's reports reach the listener.
        firstCall->progress(RefreshGuide{0});

        const size_t expectedCalls = c.supersedes ? 2 : 1;
        ASSERT_TRUE(spinUntil([&] { return m_refreshes.calls.size() == expectedCalls; }));
        const std::shared_ptr<FakeRefreshes::Call> last = m_refreshes.calls.back();
        EXPECT_EQ(last->includeChannels, c.firstFull || c.secondFull);
        EXPECT_EQ(firstCall->token.isCancelled(), c.supersedes);
        EXPECT_TRUE(m_coordinator.isRunning(kRefreshedPlaylist));
        last->progress(RefreshChannels{1000});
        last->outcome.setValue(RefreshDone{1000, 20});

        const RefreshProgress done = RefreshDone{1000, 20};
        EXPECT_EQ(runTask(std::move(first)), done);
        EXPECT_EQ(runTask(std::move(second)), done);
        EXPECT_FALSE(m_coordinator.isRunning(kRefreshedPlaylist));
        std::vector<RefreshProgress> expected = {RefreshConnecting{}, RefreshChannels{500}};
        if (c.supersedes)
            expected.push_back(RefreshConnecting{});
        else
            expected.push_back(RefreshGuide{0});
        expected.insert(expected.end(), {RefreshChannels{1000}, done});
        EXPECT_EQ(statesOf(kRefreshedPlaylist), expected);
        // A late report of a finished run goes nowhere either.
        last->progress(RefreshGuide{5});
        EXPECT_EQ(statesOf(kRefreshedPlaylist).size(), expected.size());
    }
}

TEST_F(RefreshCoordinatorTest, CancelAndJoinEndsTheRunAsCancelledForEveryone)
{
    QCoro::Task<RefreshProgress> caller = m_coordinator.run(kRefreshedPlaylist, true);
    const std::shared_ptr<RefreshRun> joined = m_coordinator.start(kRefreshedPlaylist, false);
    QCoro::Task<void> join = m_coordinator.cancelAndJoin(kRefreshedPlaylist);
    EXPECT_FALSE(join.isReady());
    runTask(std::move(join));

    EXPECT_FALSE(m_coordinator.isRunning(kRefreshedPlaylist));
    EXPECT_EQ(statesOf(kRefreshedPlaylist).back(), cancelled());
    EXPECT_EQ(runTask(std::move(caller)), cancelled());
    EXPECT_EQ(joined->finalState(), std::optional<RefreshProgress>(cancelled()));

    QCoro::Task<void> nothingRuns = m_coordinator.cancelAndJoin(q("another"));
    EXPECT_TRUE(nothingRuns.isReady());
}

TEST_F(RefreshCoordinatorTest, ASupersedingRunCancelledBeforeItBeginsNeverRefreshes)
{
    QCoro::Task<RefreshProgress> guideOnly = m_coordinator.run(kRefreshedPlaylist, false);
    QCoro::Task<RefreshProgress> full = m_coordinator.run(kRefreshedPlaylist, true);
    runTask(m_coordinator.cancelAndJoin(kRefreshedPlaylist));

    EXPECT_EQ(m_refreshes.calls.size(), 1u);
    EXPECT_EQ(runTask(std::move(guideOnly)), cancelled());
    EXPECT_EQ(runTask(std::move(full)), cancelled());
    EXPECT_EQ(statesOf(kRefreshedPlaylist),
              (std::vector<RefreshProgress>{RefreshConnecting{}, RefreshConnecting{}, cancelled()}));
}

TEST_F(RefreshCoordinatorTest, WhatTheRefreshRaisesBecomesAFailedState)
{
    struct Case
    {
        const char *name;
        std::exception_ptr error;
        bool cancelFirst;
        const char *text;
    };
    const Case cases[] = {
            {"disk full", std::make_exception_ptr(db::SqlError(13, 13, "database or disk is full")), false,
             "Not enough storage space on this device"},
            {"extended disk full", std::make_exception_ptr(db::SqlError(13, 13 | (1 << 8), "full")), false,
             "Not enough storage space on this device"},
            {"constraint", std::make_exception_ptr(db::SqlError(19, 2067, "UNIQUE constraint failed")), false,
             "Couldn't save the playlist data"},
            {"no space for a file", std::make_exception_ptr(FileSystemError(ENOSPC, q("write"))), false,
             "Not enough storage space on this device"},
            {"file error", std::make_exception_ptr(FileSystemError(q("open"))), false,
             "Couldn't save the playlist data"},
            {"server", std::make_exception_ptr(IptvHttpError(500)), false, "Server returned HTTP 500"},
            {"unknown", std::make_exception_ptr(std::runtime_error("boom")), false,
             "Something went wrong loading this playlist"},
            {"cancellation", std::make_exception_ptr(RefreshCancelledException()), false, "Refresh cancelled"},
            {"a network error after cancelling", std::make_exception_ptr(IptvNetworkError(IptvNetworkProblem::other)),
             true, "Refresh cancelled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_states.clear();
        m_refreshes.nextOnCancel = c.error;
        QCoro::Task<RefreshProgress> caller = m_coordinator.run(kRefreshedPlaylist, true);
        if (c.cancelFirst)
            runTask(m_coordinator.cancelAndJoin(kRefreshedPlaylist));
        else
            m_refreshes.calls.back()->outcome.setException(c.error);
        const RefreshProgress failed = RefreshFailed{q(c.text)};
        EXPECT_EQ(runTask(std::move(caller)), failed);
        EXPECT_EQ(statesOf(kRefreshedPlaylist).back(), failed);
    }
}

TEST(StoreErrors, WrapLeavesWhatItDoesNotKnowAsItIs)
{
    const std::exception_ptr failure = std::make_exception_ptr(IptvFailure(q("Guide: Server returned HTTP 500")));
    EXPECT_EQ(iptv::wrapStoreError(failure), failure);
    EXPECT_EQ(iptv::describeStoreError(failure), q("Guide: Server returned HTTP 500"));
    const std::exception_ptr other = std::make_exception_ptr(IptvTooLarge());
    EXPECT_EQ(iptv::wrapStoreError(other), other);
    EXPECT_EQ(iptv::describeStoreError(other), q("This file is too large to load"));
}

} // namespace
} // namespace zorvan
