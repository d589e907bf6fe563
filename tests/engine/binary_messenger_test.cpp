/*
 * Drives the two ends of a MessengerPair: most tests set a handler on the platform end, send on
 * the app end and spin the event loop until the response callback has run. They pin that a
 * response comes later than send, that a message still gets its one response when the handler
 * throws, drops its reply or is absent, and that handlers and response callbacks run on the right
 * thread. The fixture builds a fresh pair for each test, so no handler carries over.
 */
#include "engine/binary_messenger.h"

#include "tests/support/event_loop.h"

#include <QThread>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace engine;
using zorvan::test::drainEvents;
using zorvan::test::spinUntil;

namespace {

const QString kEchoChannel = QStringLiteral("test/echo");

class BinaryMessengerTest : public ::testing::Test
{
protected:
    // Must stay the first member: the two references below bind to what it returns, and members
    // are initialised in declaration order.
    MessengerPair pair;
    const BinaryMessenger &platform = pair.platform();
    const BinaryMessenger &app = pair.app();
};

TEST_F(BinaryMessengerTest, ReplyIsNeverDeliveredInsideSend)
{
    bool handled = false;
    platform.setMessageHandler(kEchoChannel, [&](const QByteArray &message, const BinaryReply &reply) {
        handled = true;
        reply.send(message + "!");
    });
    std::optional<BinaryResponse> response;
    app.send(kEchoChannel, "hi", [&](const BinaryResponse &r) { response = r; });
    // The event loop has not run since send, so the message is still waiting and neither callback
    // may have been entered.
    EXPECT_FALSE(handled);
    EXPECT_FALSE(response);

    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    EXPECT_TRUE(handled);
    EXPECT_EQ(response->status, BinaryResponse::Status::replied);
    EXPECT_EQ(response->message, "hi!");
}

TEST_F(BinaryMessengerTest, MissingHandlerIsItsOwnOutcome)
{
    std::vector<BinaryResponse> responses;
    auto record = [&](const BinaryResponse &r) { responses.push_back(r); };

    app.send(kEchoChannel, "x", record);
    EXPECT_TRUE(responses.empty()) << "not inside send either";

    // A handler on the sending end does not serve its own messages.
    app.setMessageHandler(kEchoChannel, [](const QByteArray &, const BinaryReply &reply) { reply.send("wrong end"); });
    app.send(kEchoChannel, "x", record);

    // A handler removed after the message was sent is not called.
    bool called = false;
    platform.setMessageHandler(kEchoChannel, [&](const QByteArray &, const BinaryReply &) { called = true; });
    app.send(kEchoChannel, "x", record);
    // Clearing the handler before the loop runs shows that the handler is looked up at delivery,
    // not at send.
    platform.setMessageHandler(kEchoChannel, {});

    // A handle of a messenger that is gone, and a detached one.
    BinaryMessenger orphan;
    {
        MessengerPair other;
        // The handle outlives its pair, which is destroyed at the closing brace.
        orphan = other.app();
    }
    orphan.send(kEchoChannel, "x", record);
    BinaryMessenger().send(kEchoChannel, "x", record);

    // Five sends without a usable handler: none set, wrong end, removed, pair gone, never
    // attached. Each must still answer, or its caller would wait forever.
    ASSERT_TRUE(spinUntil([&] { return responses.size() == 5; }));
    EXPECT_FALSE(called);
    for (const auto &r : responses) {
        EXPECT_EQ(r.status, BinaryResponse::Status::noHandler);
        EXPECT_FALSE(r.hasHandler());
    }
}

TEST_F(BinaryMessengerTest, ReplyIsGivenExactlyOnce)
{
    platform.setMessageHandler(kEchoChannel, [](const QByteArray &message, const BinaryReply &reply) {
        if (message == "twice") {
            // The first reply wins; the second must be ignored, not delivered or queued.
            reply.send("first");
            reply.send("second");
            EXPECT_FALSE(reply.isPending());
        }
        // "drop": the reply goes away unanswered.
    });
    std::vector<BinaryResponse> twice, dropped;
    app.send(kEchoChannel, "twice", [&](const BinaryResponse &r) { twice.push_back(r); });
    app.send(kEchoChannel, "drop", [&](const BinaryResponse &r) { dropped.push_back(r); });
    ASSERT_TRUE(spinUntil([&] { return !twice.empty() && !dropped.empty(); }));
    // Gives a surplus second response the chance to arrive before the sizes are checked.
    drainEvents();

    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].message, "first");
    ASSERT_EQ(dropped.size(), 1u);
    // A handler did receive this message, so the outcome is replied with an empty message, not
    // noHandler.
    EXPECT_EQ(dropped[0].status, BinaryResponse::Status::replied);
    EXPECT_TRUE(dropped[0].message.isEmpty());
}

TEST_F(BinaryMessengerTest, HandlerThatThrowsLeavesNoCallerHanging)
{
    // The exception must not escape into the event loop; the caller gets the same empty reply as
    // for a dropped one.
    platform.setMessageHandler(kEchoChannel,
                               [](const QByteArray &, const BinaryReply &) { throw std::runtime_error("boom"); });
    std::optional<BinaryResponse> response;
    app.send(kEchoChannel, "x", [&](const BinaryResponse &r) { response = r; });
    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    EXPECT_TRUE(response->hasHandler());
    EXPECT_TRUE(response->message.isEmpty());
}

TEST_F(BinaryMessengerTest, ReplyFromAnotherThreadArrivesOnTheSendersThread)
{
    std::thread worker;
    platform.setMessageHandler(kEchoChannel, [&](const QByteArray &message, const BinaryReply &reply) {
        // The thread takes its own copies of reply and message because it can outlive the handler
        // call that passed them by reference.
        worker = std::thread([reply, message] { reply.send(message.toUpper()); });
    });
    QThread *replyThread = nullptr;
    std::optional<BinaryResponse> response;
    app.send(kEchoChannel, "late", [&](const BinaryResponse &r) {
        replyThread = QThread::currentThread();
        response = r;
    });
    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    // A std::thread destroyed while still joinable ends the process, so it is joined before
    // leaving the test.
    worker.join();
    EXPECT_EQ(response->message, "LATE");
    EXPECT_EQ(replyThread, QThread::currentThread());
}

TEST_F(BinaryMessengerTest, HandlerRunsOnTheThreadThatSetIt)
{
    QThread thread;
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    // Written on the worker thread and read on the test's thread, hence atomic.
    std::atomic<QThread *> handlerThread{nullptr};
    std::atomic<bool> registered{false};
    // The context lives on the worker thread, so this lambda is queued there and the handler is
    // set from that thread.
    QMetaObject::invokeMethod(&context, [&] {
        platform.setMessageHandler(kEchoChannel, [&](const QByteArray &, const BinaryReply &reply) {
            handlerThread = QThread::currentThread();
            reply.send("from worker");
        });
        registered = true;
    });
    // Sending before the handler is set could give noHandler instead of a reply.
    ASSERT_TRUE(spinUntil([&] { return registered.load(); }));

    std::vector<QByteArray> replies;
    for (int i = 0; i < 3; ++i)
        app.send(kEchoChannel, QByteArray::number(i), [&](const BinaryResponse &r) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            replies.push_back(r.message);
        });
    ASSERT_TRUE(spinUntil([&] { return replies.size() == 3; }));
    EXPECT_EQ(handlerThread.load(), &thread);

    // The handler goes before its thread stops, and wait() must return before the QThread is
    // destroyed, since destroying a running one is fatal.
    platform.setMessageHandler(kEchoChannel, {});
    thread.quit();
    thread.wait();
}

} // namespace
