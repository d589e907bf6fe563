/*
 * Runs an EventChannel on the platform end against an EventStream on the app end of one
 * MessengerPair. The fixture's stream handler counts listens and cancels and keeps the sink it is
 * given; a test listens, spins the loop until the sink or a counter shows that the listen has
 * arrived, then pushes events through the sink. Listen and cancel travel as messages, so each side
 * learns of the other's state only after the loop has run.
 */
#include "engine/event_channel.h"

#include "engine/method_channel.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

using namespace engine;
using zorvan::test::drainEvents;
using zorvan::test::spinUntil;

namespace {

const QString kEvents = QStringLiteral("com.quilby/mpv_player/events");

// The serving side as a player plug-in has it: one sink at a time, replaced on
// "listen", dropped on "cancel".
class EventChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The channel object is a temporary: the handler it sets stays registered on the messenger
        // after this statement.
        EventChannel(kEvents, pair.platform())
                .setStreamHandler(std::make_unique<StreamHandlerFunctions>(
                        [this](const Value &args, std::unique_ptr<EventSink> events) -> std::optional<MethodError> {
                            ++listens;
                            listenArgs = args;
                            // A returned error refuses the listen; the new sink is then destroyed
                            // with the parameter and never stored.
                            if (refuse)
                                return MethodError{"REFUSED", "no events today", {}};
                            sink = std::move(events);
                            return std::nullopt;
                        },
                        [this](const Value &) -> std::optional<MethodError> {
                            ++cancels;
                            return std::nullopt;
                        }));
    }

    // Members are destroyed in reverse order, so the sink goes before the pair it sends through.
    MessengerPair pair;
    std::unique_ptr<EventSink> sink;
    int listens = 0;
    int cancels = 0;
    bool refuse = false;
    Value listenArgs;
};

TEST_F(EventChannelTest, EventsReachTheAppOnlyBetweenListenAndCancel)
{
    EventStream stream(kEvents, pair.app(), ValueMap{{"player", "video"}});
    std::vector<Value> received;
    EXPECT_FALSE(stream.isListening());

    EventSubscription sub = stream.listen([&](const Value &e) { received.push_back(e); });
    ASSERT_TRUE(spinUntil([&] { return sink != nullptr; }));
    // The arguments given to the stream's constructor are the ones the serving side receives with
    // listen.
    EXPECT_EQ(listenArgs, Value(ValueMap{{"player", "video"}}));

    sink->success(ValueMap{{"type", "event"}, {"name", "file-loaded"}});
    sink->success(ValueList{3, 1.5});
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], Value(ValueList{3, 1.5}));

    // Sent after the app cancelled, before the serving side learnt of it: dropped.
    sub.cancel();
    EXPECT_FALSE(stream.isListening());
    // The cancel is still on its way, so the sink is active and the app end has to discard what it
    // sends.
    EXPECT_TRUE(sink->isActive());
    sink->success("late");
    ASSERT_TRUE(spinUntil([&] { return cancels == 1; }));
    EXPECT_FALSE(sink->isActive());
    // The sink has now been closed by the cancel, so success must have no effect.
    sink->success("after cancel");
    drainEvents();
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(EventChannelTest, ListenAgainReplacesTheSink)
{
    EventStream stream(kEvents, pair.app());
    std::vector<Value> received;
    auto first = stream.listen([&](const Value &e) { received.push_back(e); });
    ASSERT_TRUE(spinUntil([&] { return listens == 1; }));
    // Moved out so that the second listen does not destroy it when it stores its own sink; the
    // test can then send through the stale one.
    auto oldSink = std::move(sink);
    first.cancel();
    auto second = stream.listen([&](const Value &e) { received.push_back(e); });
    ASSERT_TRUE(spinUntil([&] { return listens == 2; }));
    // The first subscription's cancel arrived ahead of the second listen, so a late cancel cannot
    // close the new sink.
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(oldSink->isActive());
    oldSink->success("stale");
    sink->success("fresh");
    ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
    // Lets a stale event arrive, if one was sent, before the list is compared.
    drainEvents();
    EXPECT_EQ(received, std::vector<Value>{"fresh"});
}

TEST_F(EventChannelTest, BroadcastsToEverySubscriberAndCancelsWithTheLast)
{
    EventStream stream(kEvents, pair.app());
    int a = 0, b = 0, emitted = 0;
    QObject::connect(&stream, &EventStream::eventReceived, [&](const Value &) { ++emitted; });
    auto subA = stream.listen([&](const Value &) { ++a; });
    auto subB = stream.listen([&](const Value &) { ++b; });
    EXPECT_EQ(stream.subscriberCount(), 2);
    ASSERT_TRUE(spinUntil([&] { return sink != nullptr; }));
    sink->success(1);
    ASSERT_TRUE(spinUntil([&] { return a == 1 && b == 1; }));
    // The signal fires once for an event, not once for each subscriber.
    EXPECT_EQ(emitted, 1);
    // The second subscriber joined the running stream without another listen message.
    EXPECT_EQ(listens, 1);

    subA.cancel();
    sink->success(2);
    ASSERT_TRUE(spinUntil([&] { return b == 2; }));
    EXPECT_EQ(a, 1);
    // One subscriber is left, so the serving side must not be told to stop.
    EXPECT_EQ(cancels, 0);

    {
        // The moved subscription is destroyed at the end of this block, which cancels it; as it
        // was the last one, the cancel goes out.
        EventSubscription gone = std::move(subB);
    }
    ASSERT_TRUE(spinUntil([&] { return cancels == 1; }));
    EXPECT_FALSE(subB.isActive());
}

TEST_F(EventChannelTest, ErrorsAndEndOfStreamReachSubscribers)
{
    EventStream stream(kEvents, pair.app());
    std::vector<MethodError> errors;
    int done = 0, ended = 0;
    QObject::connect(&stream, &EventStream::streamEnded, [&] { ++ended; });
    auto sub = stream.listen([](const Value &) {}, [&](const MethodError &e) { errors.push_back(e); }, [&] { ++done; });
    ASSERT_TRUE(spinUntil([&] { return sink != nullptr; }));
    // An error does not close the stream: the sink can still send the end after it.
    sink->error("AUDIO_LOST", "output went away", 7);
    sink->endOfStream();
    // The sink closes at once, before the app has seen the end.
    EXPECT_FALSE(sink->isActive());
    ASSERT_TRUE(spinUntil([&] { return done == 1; }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (MethodError{"AUDIO_LOST", "output went away", 7}));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(sub.isActive());
    EXPECT_FALSE(stream.isListening());
    // The handler's cancel also runs after an end that the serving side itself sent, and only
    // once.
    ASSERT_TRUE(spinUntil([&] { return cancels == 1; }));
}

TEST_F(EventChannelTest, RefusedListenReachesSubscribersAsAnError)
{
    refuse = true;
    EventStream stream(kEvents, pair.app());
    std::vector<MethodError> errors;
    auto sub = stream.listen([](const Value &) {}, [&](const MethodError &e) { errors.push_back(e); });
    ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0].code, "REFUSED");
}

TEST_F(EventChannelTest, OtherMethodsAreNotImplemented)
{
    std::optional<MethodResponse> response;
    // Event channels are served through method calls, so a MethodChannel of the same name reaches
    // the same handler; a method that is neither listen nor cancel is answered as not implemented.
    MethodChannel(kEvents, pair.app()).invoke("pause", {}, [&](const MethodResponse &r) { response = r; });
    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    EXPECT_TRUE(response->isNotImplemented());
}

} // namespace
