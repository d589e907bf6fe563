/*
 * Tests method calls from a MethodChannel on the app end to one of the same name on the platform
 * end. A call is encoded, delivered by the event loop, answered through a MethodResult and decoded
 * into a MethodResponse, which the caller gets from a task or a callback. The tests keep the
 * outcomes apart (success, error, not implemented, no handler) and check that dropped results,
 * values that cannot be encoded and malformed bytes still end in an answer.
 */
#include "engine/method_channel.h"

#include "engine/standard_codec.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <optional>

using namespace engine;
using zorvan::test::runTask;
using zorvan::test::spinUntil;

namespace {

const QString kPlayerChannel = QStringLiteral("com.quilby/mpv_player");

class MethodChannelTest : public ::testing::Test
{
protected:
    MessengerPair pair;
    // Both channels are built from the pair, so it has to be declared before them.
    MethodChannel served{kPlayerChannel, pair.platform()};
    MethodChannel caller{kPlayerChannel, pair.app()};

    // Gives one method name for each outcome a handler can choose; names it does not know end as
    // not implemented.
    void serveSample()
    {
        served.setMethodCallHandler([](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            if (call.method == "isInitialized")
                result->success(true);
            else if (call.method == "command")
                result->error("NOT_INITIALIZED", "Player not initialized");
            else if (call.method == "echo")
                result->success(call.arguments);
            else
                result->notImplemented();
        });
    }
};

TEST_F(MethodChannelTest, CallerSeesEachOutcome)
{
    serveSample();
    const MethodResponse ok = runTask(caller.invoke("isInitialized"));
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value(), Value(true));

    // 1 << 40 does not fit an int32, so the echo also proves that the int64 kind survives both
    // directions.
    const Value args = ValueMap{{"id", 3}, {"pos", Value(qint64(1) << 40)}, {"list", ValueList{1.5, "x"}}};
    EXPECT_EQ(runTask(caller.invoke("echo", args)).value(), args);

    const MethodResponse err = runTask(caller.invoke("command", ValueMap{{"args", ValueList{"loadfile"}}}));
    ASSERT_TRUE(err.isError());
    EXPECT_EQ(*err.error(), (MethodError{"NOT_INITIALIZED", "Player not initialized", {}}));

    EXPECT_TRUE(runTask(caller.invoke("updateFrame")).isNotImplemented());

    // An empty function removes the handler. The caller can then tell that nobody serves the
    // channel from a handler that does not know the method.
    served.setMethodCallHandler({});
    const MethodResponse missing = runTask(caller.invoke("isInitialized"));
    EXPECT_TRUE(missing.isMissingHandler());
    EXPECT_FALSE(missing.isNotImplemented());
    EXPECT_FALSE(missing.isError());
}

TEST_F(MethodChannelTest, CallbackFormIsNeverCalledInsideInvoke)
{
    serveSample();
    std::optional<MethodResponse> response;
    caller.invoke("isInitialized", {}, [&](const MethodResponse &r) { response = r; });
    EXPECT_FALSE(response);
    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    EXPECT_EQ(response->value(), Value(true));
}

TEST_F(MethodChannelTest, AnAnswerThatCannotBeEncodedReachesTheCallerAsAnError)
{
    served.setMethodCallHandler([](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        Value deep;
        // The loop runs once more than the limit: with the 64 levels named in the message below,
        // it builds 65 nested lists around a null.
        for (int i = 0; i <= StandardMessageCodec::kMaxDepth; ++i)
            deep = ValueList{deep};
        if (call.method == "success")
            result->success(deep);
        else
            result->error("FAILED", "with details", deep);
    });
    for (const char *method : {"success", "error"}) {
        const MethodResponse response = runTask(caller.invoke(method));
        ASSERT_TRUE(response.isError()) << method;
        // The handler's own answer is lost, even the FAILED code, because its details cannot be
        // written; the caller gets the codec's error instead of waiting.
        EXPECT_EQ(response.error()->code, QString::fromLatin1(kMalformedMessageCode));
        EXPECT_EQ(response.error()->message,
                  QStringLiteral("lists and maps nested deeper than 64 levels cannot be encoded"));
    }
}

TEST_F(MethodChannelTest, ResultIsAnsweredExactlyOnce)
{
    std::unique_ptr<MethodResult> kept;
    served.setMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        if (call.method == "twice") {
            result->success(1);
            // Only the first answer counts; this one and the next are ignored.
            result->error("LATE");
            result->notImplemented();
            EXPECT_FALSE(result->isPending());
        } else if (call.method == "keep") {
            kept = std::move(result);
        }
        // "drop": the result goes away unanswered.
    });
    EXPECT_EQ(runTask(caller.invoke("twice")).value(), Value(1));
    // An unanswered result must not leave the caller waiting; it reads as not implemented.
    EXPECT_TRUE(runTask(caller.invoke("drop")).isNotImplemented());

    // A result kept for later answers when it is ready, from another thread too.
    std::optional<MethodResponse> later;
    caller.invoke("keep", {}, [&](const MethodResponse &r) { later = r; });
    ASSERT_TRUE(spinUntil([&] { return kept != nullptr; }));
    // The thread owns the result and has finished before the loop is spun, so the answer must wait
    // in the queue for the caller's thread.
    std::thread([result = std::move(kept)] { result->success("done"); }).join();
    ASSERT_TRUE(spinUntil([&] { return later.has_value(); }));
    EXPECT_EQ(later->value(), Value("done"));
}

TEST_F(MethodChannelTest, MalformedMessagesGiveClearErrors)
{
    bool called = false;
    served.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> r) {
        called = true;
        r->success();
    });
    // A call whose method name is an int32.
    std::optional<BinaryResponse> raw;
    // Sent as raw bytes because MethodCall cannot express it: 03 01000000 is the int32 1 where the
    // name belongs, and 00 is null arguments. The channel answers by itself without calling the
    // handler.
    pair.app().send(kPlayerChannel, QByteArray::fromHex("030100000000"), [&](const BinaryResponse &r) { raw = r; });
    ASSERT_TRUE(spinUntil([&] { return raw.has_value(); }));
    EXPECT_FALSE(called);
    const MethodResponse refused = MethodChannel::responseFrom(*raw);
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.error()->code, kMalformedMessageCode);
    EXPECT_FALSE(refused.error()->message.isEmpty());

    // A reply that is not a valid envelope.
    pair.platform().setMessageHandler(kPlayerChannel, [](const QByteArray &, const BinaryReply &reply) {
        // 00 opens a success envelope, but ff is no value type. The caller's side has to turn the
        // decoding failure into a response, not let the exception out of invoke.
        reply.send(QByteArray::fromHex("00ff"));
    });
    const MethodResponse bad = runTask(caller.invoke("anything"));
    ASSERT_TRUE(bad.isError());
    EXPECT_EQ(bad.error()->code, kMalformedMessageCode);
}

} // namespace
