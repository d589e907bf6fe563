#include "runner/window/single_instance.h"
#include "tests/support/temp_data_root.h"

#include <QLocalSocket>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using zorvan::runner::decodeHandover;
using zorvan::runner::encodeHandover;
using zorvan::runner::Handover;
using zorvan::runner::SingleInstance;

namespace {

// The first copy, holding the guard and taking requests.
class SingleInstanceHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(first.acquire(), SingleInstance::Outcome::acquired);
        ASSERT_TRUE(first.startListening());
        QObject::connect(&first, &SingleInstance::activationRequested,
                         [this](const Handover &handover) { received.push_back(handover); });
    }

    zorvan::test::TempDataRoot root;
    SingleInstance first{root.path()};
    std::vector<Handover> received;
};

TEST_F(SingleInstanceHolderTest, SecondCopyIsToldAndHandsItsArgumentsAndTokenToTheFirst)
{
    SingleInstance second(root.path());
    EXPECT_EQ(second.acquire(), SingleInstance::Outcome::otherRunning);

    // Empty and non-ASCII arguments keep their places; a long one arrives whole.
    const Handover sent{{QStringLiteral("--open"), QString(), QStringLiteral("Ünïcode ✓"), QString(70000, u'x')},
                        QStringLiteral("kwin-token_1234")};
    // The second copy blocks while it asks, so it runs on a thread of its own
    // and the first copy's event loop takes the request.
    bool delivered = false;
    QThread *asker = QThread::create([&] { delivered = second.requestActivation(sent, 5000); });
    asker->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 6000));
    asker->wait();
    delete asker;
    EXPECT_TRUE(delivered);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), sent);
}

TEST_F(SingleInstanceHolderTest, UnreadableRequestStillAsksForTheWindow)
{
    QLocalSocket peer;
    peer.connectToServer(first.socketName());
    ASSERT_TRUE(peer.waitForConnected(2000));
    peer.write("activate\n");
    peer.flush();
    peer.disconnectFromServer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 3000));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), Handover{});
}

TEST(SingleInstanceHandover, ReadsOnlyWholeHandoversAndDropsUnprintableTokens)
{
    const Handover full{{QStringLiteral("a"), QString(), QStringLiteral("b c")}, QStringLiteral("tok")};
    EXPECT_EQ(decodeHandover(encodeHandover(full)), full);
    EXPECT_EQ(decodeHandover(encodeHandover(Handover{})), Handover{});

    const QByteArray whole = encodeHandover(full);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<Handover> expected;
    };
    const Case cases[] = {
            {"cut short", whole.left(whole.size() - 1), std::nullopt},
            {"another header", QByteArrayLiteral("activate\n"), std::nullopt},
            {"empty", QByteArray(), std::nullopt},
            {"header alone", whole.left(whole.indexOf('\n') + 1), std::nullopt},
            {"token with a space", whole.left(whole.indexOf('\n') + 1) + QByteArray("a b\0x\0", 6),
             Handover{{QStringLiteral("x")}, QString()}},
            {"token with a control", whole.left(whole.indexOf('\n') + 1) + QByteArray("a\x1b\0", 3), Handover{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeHandover(c.bytes), c.expected) << c.name;
}

TEST(SingleInstanceGuard, GuardIsFreedWithItsHolder)
{
    zorvan::test::TempDataRoot root;
    {
        SingleInstance first(root.path());
        ASSERT_EQ(first.acquire(), SingleInstance::Outcome::acquired);
    }
    SingleInstance next(root.path());
    EXPECT_EQ(next.acquire(), SingleInstance::Outcome::acquired);
}

TEST(SingleInstanceGuard, NoRunningCopyToAskWhileItIsStillStarting)
{
    zorvan::test::TempDataRoot root;
    SingleInstance nobody(root.path());
    EXPECT_FALSE(nobody.requestActivation(Handover{}, 100));
}

TEST(SingleInstanceGuard, UnusableFolderStartsWithoutTheGuard)
{
    SingleInstance guard(QStringLiteral("/proc/zorvan-no-such-folder"));
    EXPECT_EQ(guard.acquire(), SingleInstance::Outcome::unguarded);
}

} // namespace
