#include "app/utils/async/pool_run.h"
#include "app/widgets/artwork/resolved_local_file.h"
#include "tests/support/event_loop.h"

#include <QHash>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// A file test that answers from a table and counts its probes.
QHash<QString, bool> g_present;
int g_probes = 0;
int g_answers = 0;

// Answers later, as a disk would.
QCoro::Task<bool> tableExists(QString path)
{
    ++g_probes;
    const bool present = g_present.value(path);
    auto answerLater = [present] { return present; };
    const bool answer = co_await runInPool(answerLater);
    ++g_answers;
    co_return answer;
}

QCoro::Task<bool> otherTableExists(QString path)
{
    const bool answer = co_await tableExists(path);
    co_return answer;
}

class ResolvedLocalFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_present = {{QStringLiteral("/here.jpg"), true}, {QStringLiteral("/gone.jpg"), false}};
        g_probes = 0;
        g_answers = 0;
    }
    void TearDown() override { g_present.clear(); }

    int changes = 0;
    ResolvedLocalFile file{[this] { ++changes; }};
};

TEST_F(ResolvedLocalFileTest, PresentFilesAreRememberedAndMissingOnesOnlyWhenAsked)
{
    file.update(QStringLiteral("/here.jpg"), false, &tableExists);
    EXPECT_EQ(file.resolution(), LocalFileResolution::pending);
    file.update(QStringLiteral("/here.jpg"), false, &tableExists); // one check in flight
    ASSERT_TRUE(test::spinUntil([&] { return file.resolution() != LocalFileResolution::pending; }));
    EXPECT_EQ(file.resolution(), LocalFileResolution::present);
    EXPECT_EQ(file.file(), QStringLiteral("/here.jpg"));
    EXPECT_EQ(g_probes, 1);
    EXPECT_EQ(changes, 1);

    // A missing file without the memory is probed again on every update.
    file.update(QStringLiteral("/gone.jpg"), false, &tableExists);
    ASSERT_TRUE(test::spinUntil([&] { return file.resolution() == LocalFileResolution::missing; }));
    file.update(QStringLiteral("/gone.jpg"), false, &tableExists);
    EXPECT_EQ(file.resolution(), LocalFileResolution::pending);
    ASSERT_TRUE(test::spinUntil([&] { return file.resolution() == LocalFileResolution::missing; }));
    EXPECT_EQ(g_probes, 3);

    // With the memory: probed once more, then known missing.
    file.update(QStringLiteral("/gone.jpg"), true, &tableExists);
    ASSERT_TRUE(test::spinUntil([&] { return file.resolution() == LocalFileResolution::missing; }));
    file.update(QStringLiteral("/gone.jpg"), true, &tableExists);
    EXPECT_EQ(file.resolution(), LocalFileResolution::missing);
    EXPECT_EQ(g_probes, 4);

    // Back to the present file: from the cache, no check.
    file.update(QStringLiteral("/here.jpg"), true, &tableExists);
    EXPECT_EQ(file.resolution(), LocalFileResolution::present);
    EXPECT_EQ(g_probes, 4);

    // Another test function forgets everything.
    file.update(QStringLiteral("/here.jpg"), true, &otherTableExists);
    EXPECT_EQ(file.resolution(), LocalFileResolution::pending);
    ASSERT_TRUE(test::spinUntil([&] { return file.resolution() == LocalFileResolution::present; }));
    EXPECT_EQ(g_probes, 5);
}

TEST_F(ResolvedLocalFileTest, ALateAnswerForAnOldPathOnlyFillsTheCache)
{
    file.update(QStringLiteral("/here.jpg"), false, &tableExists);
    file.update(QStringLiteral("/gone.jpg"), false, &tableExists);
    // The two checks answer in either order; wait for both.
    ASSERT_TRUE(test::spinUntil([&] { return g_answers == 2; }));
    EXPECT_EQ(file.resolution(), LocalFileResolution::missing);
    EXPECT_EQ(changes, 1);
    file.update(QStringLiteral("/here.jpg"), false, &tableExists);
    EXPECT_EQ(file.resolution(), LocalFileResolution::present);
}

} // namespace
} // namespace zorvan
