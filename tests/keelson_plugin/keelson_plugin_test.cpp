/*
 * Drives the plug-in from both ends with recording controls in place of the system's own. Method
 * calls go in over the messenger and are answered at once, while the work they post runs later on
 * the controls thread; the tests therefore wait for that thread before they compare the recorded
 * calls, which are plain strings in exact order. In the other direction a press made on a foreign
 * thread becomes an event that is delivered when the test runs its event loop. The recording state
 * is shared between the test and the controls, so it can still be read after the registrar, and
 * the plug-in with it, has gone.
 */
#include "keelson_plugin/keelson_plugin.h"

#include "tests/keelson_plugin/fake_transport_controls.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <limits>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace {

using namespace Qt::StringLiterals;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using keelson::KeelsonPlugin;
using keelson::PlaybackStatus;
using keelson::SystemButton;
using keelson::TimelineProperties;
using keelson::test::FakeControlsState;
using keelson::test::FakeTransportControls;

// The plug-in over recording controls, registered on a messenger whose app
// end the test calls through.
class KeelsonFake : public ::testing::Test
{
protected:
    void start()
    {
        // The registrar has to exist first, since registration hands the plug-in over to it. The
        // pointer kept here does not own anything and must not be used once the registrar is
        // reset.
        registrar = std::make_unique<engine::PluginRegistrar>(QStringLiteral("KeelsonPluginCApi"), pair.platform());
        plugin = KeelsonPlugin::RegisterWithRegistrar(*registrar, std::make_unique<FakeTransportControls>(fake));
    }
    void SetUp() override { start(); }

    engine::MethodResponse call(const char *method, const Value &argument = {})
    {
        // Blocks until the reply is in. The reply says nothing about the controls: the posted task
        // may not have started yet, so a check of recorded calls needs settle() in between.
        return zorvan::test::runTask(methods.invoke(QString::fromLatin1(method), argument));
    }
    // Waits until every task posted so far has run on the controls thread.
    void settle()
    {
        // Works because tasks run in posting order: once this marker has run, whatever was posted
        // before it has run too. The time limit turns a stuck thread into a failure instead of a
        // hang.
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        plugin->PostToSmtcThread([&done] { done.set_value(); });
        ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    // The calls recorded from `from` on.
    QStringList callsSince(qsizetype from) const { return fake->recorded().mid(from); }

    // The order of these members matters. Members are destroyed from last to first, so the
    // registrar shuts the plug-in down while the recording state and the messenger it uses are
    // still there.
    engine::MessengerPair pair;
    engine::MethodChannel methods{keelson::kMethodsChannel, pair.app()};
    // One state with two holders, the fixture and the fake controls, so the calls made during
    // shutdown remain readable.
    std::shared_ptr<FakeControlsState> fake = std::make_shared<FakeControlsState>();
    std::unique_ptr<engine::PluginRegistrar> registrar;
    KeelsonPlugin *plugin = nullptr;
};

// Despite its name it builds the argument map of any method here, playback states and queue
// information included.
ValueMap metadata(std::initializer_list<ValueMap::Entry> entries)
{
    return ValueMap(entries);
}

TEST(KeelsonRegistration, ChannelsLiveAsLongAsTheRegistrar)
{
    engine::MessengerPair pair;
    engine::MethodChannel methods(keelson::kMethodsChannel, pair.app());
    {
        // Lives only in this block while the channel outside goes on, so the same call can be made
        // with the plug-in present and with it gone.
        engine::PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
        KeelsonPluginCApiRegisterWithRegistrar(registrar);

        // An unknown method name tells the two situations apart: "not implemented" means a handler
        // is there and turned the name down, "missing handler" means nobody is registered on the
        // channel at all.
        const auto reply = zorvan::test::runTask(methods.invoke(QStringLiteral("updateState"), Value()));
        EXPECT_TRUE(reply.isNotImplemented());

        engine::EventStream events(keelson::kEventsChannel, pair.app());
        std::optional<engine::MethodError> refused;
        auto subscription =
                events.listen([](const Value &) {}, [&](const engine::MethodError &error) { refused = error; });
        // A refusal would arrive through the event loop, so the loop has to run before its absence
        // means anything.
        zorvan::test::drainEvents();
        EXPECT_FALSE(refused) << refused->code.toStdString();
    }
    // The registrar ended with the block above and took its handler off the messenger.
    const auto afterwards = zorvan::test::runTask(methods.invoke(QStringLiteral("updateState"), Value()));
    EXPECT_TRUE(afterwards.isMissingHandler());
}

// Each call is answered false at once; what it posts is read by the reading
// rules: strings or nothing, doubles or 0.0 (an integer too), lists of strings.
TEST_F(KeelsonFake, EachMethodPostsWhatItsArgumentHolds)
{
    // The controls thread records its initialisation calls too. They have to be in before the
    // first count is taken, or they would be counted as the first case's calls.
    settle();
    // The expected calls are compared as a whole and in order; an empty list says that the method
    // is answered but touches no control.
    struct Case
    {
        const char *method;
        Value argument;
        QStringList calls;
    };
    // A list where a map is wanted. The methods that read a map then make no call at all, rather
    // than calls with default values.
    const Value notAMap(ValueList{Value("title")});
    // The cases run in this order on one plug-in. A position of 2.0 becomes 20000000, ten million
    // units to the second, and a missing speed becomes rate 0. With the integers 3 and 4 as state
    // and position, the state counts as absent, so neither enabling nor status is touched, and the
    // position reads as 0. Button names have to match in case, so "Previous" is skipped. For the
    // queue, repeat "one" is 1 and "all" is 2; a volume of 7.0 is cut to 1, and an infinite one
    // falls back to 1.
    const Case cases[] = {
            {"setMetadata",
             metadata({{QStringLiteral("title"), Value("A")}, {QStringLiteral("duration"), Value(120)}}),
             {QStringLiteral("setDisplayTypeMusic"), QStringLiteral("setTitle A"), QStringLiteral("updateDisplay")}},
            // The integer duration was no duration: no end time.
            {"setPlaybackState",
             metadata({{QStringLiteral("state"), Value("playing")}, {QStringLiteral("position"), Value(2.0)}}),
             {QStringLiteral("setEnabled true"), QStringLiteral("setPlaybackStatus Playing"),
              QStringLiteral("updateTimelineProperties 20000000 0"), QStringLiteral("setPlaybackRate 0")}},
            {"setPlaybackState",
             metadata({{QStringLiteral("state"), Value(3)},
                       {QStringLiteral("position"), Value(4)},
                       {QStringLiteral("speed"), Value(1.5)}}),
             {QStringLiteral("updateTimelineProperties 0 0"), QStringLiteral("setPlaybackRate 1.5")}},
            {"enableControls",
             Value(ValueList{Value("play"), Value("seek"), Value(5)}),
             {QStringLiteral("setButtonEnabled play true")}},
            {"disableControls",
             Value(ValueList{Value("next"), Value("Previous"), Value("previous")}),
             {QStringLiteral("setButtonEnabled next false"), QStringLiteral("setButtonEnabled previous false")}},
            {"enableControls", Value("play"), {}},
            {"setMetadata", notAMap, {}},
            {"setPlaybackState", Value(), {}},
            // The play queue: shuffle, repeat and a volume within 0..1; what is
            // missing or unknown shows as no shuffle, no repeat, full volume.
            {"setQueueInfo",
             metadata({{QStringLiteral("title"), Value("Q")}}),
             {QStringLiteral("setQueueInfo false 0 1")}},
            {"setQueueInfo",
             metadata({{QStringLiteral("shuffle"), Value(true)},
                       {QStringLiteral("repeat"), Value("all")},
                       {QStringLiteral("volume"), Value(0.5)}}),
             {QStringLiteral("setQueueInfo true 2 0.5")}},
            {"setQueueInfo",
             metadata({{QStringLiteral("repeat"), Value("sideways")},
                       {QStringLiteral("volume"), Value(std::numeric_limits<double>::infinity())}}),
             {QStringLiteral("setQueueInfo false 0 1")}},
            {"setQueueInfo",
             metadata({{QStringLiteral("repeat"), Value("one")}, {QStringLiteral("volume"), Value(7.0)}}),
             {QStringLiteral("setQueueInfo false 1 1")}},
            {"setQueueInfo", notAMap, {}},
            {"setSkipIntervals", Value(10.0), {}},
            {"clear",
             Value("ignored"),
             {QStringLiteral("clearAll"), QStringLiteral("updateDisplay"), QStringLiteral("setPlaybackStatus Closed"),
              QStringLiteral("setEnabled false")}},
    };
    for (const Case &c : cases) {
        // The record grows over the whole test, so each case remembers where it began and compares
        // just what came after.
        const qsizetype before = fake->recorded().size();
        const engine::MethodResponse answer = call(c.method, c.argument);
        EXPECT_TRUE(answer.isSuccess()) << c.method;
        // The value is false for the cases that do something as well as for those that do nothing,
        // so a caller can't tell from it whether the controls changed.
        EXPECT_EQ(answer.value(), Value(false)) << c.method;
        settle();
        EXPECT_EQ(callsSince(before), c.calls) << c.method << " " << c.argument.debugText().toStdString();
    }
    // "Clear" and "setmetadata" differ from handled names in case alone, and the argument would be
    // good metadata, so it is the name that gets them refused.
    for (const char *method : {"Clear", "foo", "setmetadata"}) {
        const qsizetype before = fake->recorded().size();
        EXPECT_TRUE(call(method, metadata({{QStringLiteral("title"), Value("A")}})).isNotImplemented()) << method;
        settle();
        EXPECT_EQ(callsSince(before), QStringList()) << method;
    }
}

// What the controls show after a sequence of updates, step by step.
TEST_F(KeelsonFake, TimelineStatusAndDisplayFollowTheUpdates)
{
    // Passing std::nullopt leaves the "speed" key out of the map, which is not the same as the
    // default of 1.0: without the key the rate becomes 0.
    const auto state = [](const char *name, double position, std::optional<double> speed = 1.0) {
        ValueMap map{{QStringLiteral("state"), Value(name)}, {QStringLiteral("position"), Value(position)}};
        if (speed)
            map.insert(QStringLiteral("speed"), Value(*speed));
        return Value(map);
    };
    // The inner lambda returns by value, so the comparison works on a copy and not on state that
    // the controls thread may go on changing. The two readers below do the same.
    const auto timeline = [this] { return fake->read([](const FakeControlsState &s) { return s.timeline; }); };
    const auto status = [this] {
        return fake->read([](const FakeControlsState &s) { return std::pair{s.status, s.enabled}; });
    };
    const auto shown = [this] { return fake->read([](const FakeControlsState &s) { return s.shown; }); };

    // The duration comes with the metadata and the position with the playback state. The metadata
    // is sent first, so the 300 seconds are already known when the timeline is worked out. One
    // settle() covers both, as they run in posting order.
    call("setMetadata",
         metadata({{QStringLiteral("title"), Value("T")},
                   {QStringLiteral("artist"), Value("B")},
                   {QStringLiteral("album"), Value("X")},
                   {QStringLiteral("duration"), Value(300.0)}}));
    call("setPlaybackState", state("playing", 12.5));
    settle();
    // At ten million units to the second, 300.0 gives 3'000'000'000 for both end values and 12.5
    // gives 125'000'000 for the position.
    EXPECT_EQ(timeline(), (TimelineProperties{0, 3'000'000'000, 0, 3'000'000'000, 125'000'000}));
    EXPECT_EQ(status(), std::pair(PlaybackStatus::playing, true));
    EXPECT_EQ(shown().album, u"X"_s);
    EXPECT_TRUE(shown().music);
    EXPECT_EQ(shown().appMediaId, u"com.vexo212.keelson"_s);

    // An empty album leaves the one shown before.
    call("setMetadata", metadata({{QStringLiteral("title"), Value("U")}, {QStringLiteral("album"), Value("")}}));
    settle();
    EXPECT_EQ(shown().title, u"U"_s);
    EXPECT_EQ(shown().album, u"X"_s);

    // "none" closes and switches off; "paused" switches on again.
    call("setPlaybackState", state("none", 0.0));
    settle();
    EXPECT_EQ(status(), std::pair(PlaybackStatus::closed, false));
    call("setPlaybackState", state("paused", 7.0));
    settle();
    EXPECT_EQ(status(), std::pair(PlaybackStatus::paused, true));

    // An unknown state keeps the status but moves the timeline and the rate.
    call("setPlaybackState", state("buffering", 8.25, 2.0));
    settle();
    EXPECT_EQ(status(), std::pair(PlaybackStatus::paused, true));
    // 8.25 seconds times ten million.
    EXPECT_EQ(timeline()->position, 82'500'000);
    EXPECT_EQ(fake->read([](const FakeControlsState &s) { return s.rate; }), 2.0);

    // "clear" empties the display and forgets the duration.
    call("clear");
    // Leaves the speed out as well, so two fallbacks show at once: with no duration the ends are 0
    // while the position still moves to 10'000'000, and the rate is 0.0.
    call("setPlaybackState", state("playing", 1.0, std::nullopt));
    settle();
    EXPECT_EQ(shown().album, QString());
    EXPECT_EQ(timeline(), (TimelineProperties{0, 0, 0, 0, 10'000'000}));
    EXPECT_EQ(fake->read([](const FakeControlsState &s) { return s.rate; }), 0.0);
    // This map has no album either. If "clear" had emptied only the display and not what the
    // plug-in remembers, the old "X" could come back here.
    call("setMetadata", metadata({{QStringLiteral("title"), Value("V")}}));
    settle();
    EXPECT_EQ(shown().album, QString());
}

// A call that fails ends the task it belongs to; the next task runs whole.
TEST_F(KeelsonFake, AFailingCallEndsOnlyItsTask)
{
    // Initialisation has to be over, or its calls would shift the count that picks the failing
    // call.
    settle();
    const qsizetype before = fake->recorded().size();
    // setDisplayTypeMusic, then setTitle fails.
    {
        // The controls thread uses the same state, so the test takes its lock before writing to
        // it.
        std::lock_guard lock(fake->mutex);
        // Counts from one over everything recorded since the start. With 10 calls so far, the 11th
        // is setDisplayTypeMusic and the 12th, setTitle, fails.
        fake->failCall = int(before) + 2;
    }
    call("setMetadata", metadata({{QStringLiteral("title"), Value("B")}, {QStringLiteral("artist"), Value("C")}}));
    call("enableControls", Value(ValueList{Value("next")}));
    settle();
    // The failing call is itself recorded, but the artist and the updateDisplay that should follow
    // it in the same task are not. The button call belongs to the next task and goes through.
    EXPECT_EQ(callsSince(before),
              (QStringList{QStringLiteral("setDisplayTypeMusic"), QStringLiteral("setTitle B"),
                           QStringLiteral("setButtonEnabled next true")}));
    EXPECT_EQ(fake->read([](const FakeControlsState &s) { return s.shown.title; }), QString());
}

// Tasks posted while the thread is still initialising wait in its queue and
// run after the initialisation, in posting order.
TEST(KeelsonThreads, TasksPostedWhileStartingRunInOrderAfterInitialisation)
{
    engine::MessengerPair pair;
    engine::PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
    auto fake = std::make_shared<FakeControlsState>();
    // Holds the controls thread inside its initialisation until the test lets go. Without it the
    // thread might be ready before the first task is posted, and the waiting queue would not be
    // exercised.
    std::promise<void> release;
    // A shared future can be copied, so the hook keeps one of its own. The hook must be in place
    // before registration, which starts the thread.
    std::shared_future<void> released = release.get_future().share();
    fake->duringCreateMediaPlayer = [released] { released.wait(); };
    KeelsonPlugin *plugin =
            KeelsonPlugin::RegisterWithRegistrar(registrar, std::make_unique<FakeTransportControls>(fake));
    constexpr int count = 1000;
    for (int i = 0; i < count; ++i)
        plugin->PostToSmtcThread([fake, i] {
            // Writes to the record directly and not through a control call, so the lock has to be
            // taken here.
            std::lock_guard lock(fake->mutex);
            fake->calls.append(QStringLiteral("task %1").arg(i));
        });
    // Comes after the loop on purpose: by now all 1000 tasks are queued behind an initialisation
    // that has not finished.
    release.set_value();
    std::promise<void> done;
    plugin->PostToSmtcThread([&done] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    const QStringList calls = fake->recorded();
    const qsizetype firstTask = calls.indexOf(QStringLiteral("task 0"));
    // The first task follows directly on the last initialisation call, so no task ran early and
    // nothing came between.
    ASSERT_EQ(firstTask, calls.indexOf(QStringLiteral("addQueueChangeRequested")) + 1);
    // The marker task records nothing. If task 0 stood at index 12, the record would hold exactly
    // 1012 entries, which rules out lost and doubled tasks.
    ASSERT_EQ(calls.size(), firstTask + count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(calls[firstTask + i], QStringLiteral("task %1").arg(i));
    EXPECT_TRUE(zorvan::test::loggedContaining(QStringLiteral("SMTC initialized successfully with MediaPlayer")));
}

// Presses become event maps delivered on the platform thread while the
// application listens; a press before that is lost, not replayed.
TEST_F(KeelsonFake, PressesReachTheListenerInOrder)
{
    // The handlers are put on during initialisation; a press before that would have nobody to
    // receive it.
    settle();
    // Pressed from a foreign thread, so the event has to cross over to the platform thread.
    // Joining makes sure that the press is complete before the loop runs.
    std::thread([this] { fake->press(SystemButton::play); }).join();
    zorvan::test::drainEvents();

    engine::EventStream events(keelson::kEventsChannel, pair.app());
    QList<Value> received;
    auto subscription = events.listen([&](const Value &event) {
        received.append(event);
        // Queued while the events before it are being delivered: it comes
        // after them.
        if (event[u"type"] == Value("previous"))
            fake->press(SystemButton::stop);
    });
    // Lets the request to listen take effect before the presses, which would otherwise be lost
    // like the one above.
    zorvan::test::drainEvents();
    // The join returns before this thread delivers anything, so all of these requests are queued
    // when the listener first runs. The "stop" it adds on "previous" therefore lands behind
    // "pause".
    std::thread([this] {
        fake->press(SystemButton::rewind);
        fake->press(SystemButton::play);
        fake->press(SystemButton::fastForward);
        fake->press(SystemButton::previous);
        fake->requestPosition(905'000'000);
        fake->press(SystemButton::next);
        fake->press(SystemButton::record);
        fake->press(SystemButton::channelUp);
        fake->press(SystemButton::channelDown);
        fake->press(SystemButton::pause);
    }).join();
    // Rewind, fast forward, record and the two channel buttons have no event and leave no gap in
    // the order. The requested position of 905'000'000 units arrives as 90.5 seconds.
    const QList<Value> expected = {
            Value(ValueMap{{QStringLiteral("type"), Value("play")}}),
            Value(ValueMap{{QStringLiteral("type"), Value("previous")}}),
            Value(ValueMap{{QStringLiteral("type"), Value("seek")}, {QStringLiteral("position"), Value(90.5)}}),
            Value(ValueMap{{QStringLiteral("type"), Value("next")}}),
            Value(ValueMap{{QStringLiteral("type"), Value("pause")}}),
            Value(ValueMap{{QStringLiteral("type"), Value("stop")}}),
    };
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return received.size() >= expected.size(); }));
    // Once the expected number is reached, the loop runs again so that a surplus event would show
    // in the comparison.
    zorvan::test::drainEvents();
    EXPECT_EQ(received, expected);

    // Cancelled: later presses go nowhere.
    subscription.cancel();
    // The cancellation, too, needs a run of the loop before the next press can count as a later
    // one.
    zorvan::test::drainEvents();
    std::thread([this] { fake->press(SystemButton::play); }).join();
    zorvan::test::drainEvents();
    EXPECT_EQ(received.size(), expected.size());
}

// Without a thread set-up nothing runs: the calls are still answered, their
// tasks are dropped, and the plug-in goes without waiting on a queue.
TEST(KeelsonThreads, AFailedThreadSetUpLeavesEveryMethodAnswering)
{
    engine::MessengerPair pair;
    engine::MethodChannel methods(keelson::kMethodsChannel, pair.app());
    auto fake = std::make_shared<FakeControlsState>();
    // Set before registration, because the thread meets it as soon as it starts.
    fake->failThreadSetup = true;
    {
        engine::PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
        KeelsonPlugin *plugin =
                KeelsonPlugin::RegisterWithRegistrar(registrar, std::make_unique<FakeTransportControls>(fake));
        bool ran = false;
        plugin->PostToSmtcThread([&ran] { ran = true; });
        const auto answer = zorvan::test::runTask(methods.invoke(QStringLiteral("clear")));
        EXPECT_EQ(answer.value(), Value(false));
        EXPECT_FALSE(ran);
    }
    // Read after the registrar has gone. There is no "leaveThread", because entering failed and
    // there is nothing to leave; compare the failed initialisation below, where entering worked.
    EXPECT_EQ(fake->recorded(), QStringList{QStringLiteral("enterThread")});
    EXPECT_TRUE(zorvan::test::loggedContaining(QStringLiteral("Failed to initialize COM as STA on SMTC thread")));
}

// A failed initialisation leaves the tasks returning at once; the thread still
// runs its queue and stops cleanly.
TEST(KeelsonThreads, AFailedInitialisationLeavesTasksWithoutEffect)
{
    engine::MessengerPair pair;
    engine::MethodChannel methods(keelson::kMethodsChannel, pair.app());
    auto fake = std::make_shared<FakeControlsState>();
    fake->failCreateMediaPlayer = true;
    {
        engine::PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
        KeelsonPlugin *plugin =
                KeelsonPlugin::RegisterWithRegistrar(registrar, std::make_unique<FakeTransportControls>(fake));
        EXPECT_EQ(zorvan::test::runTask(methods.invoke(QStringLiteral("setMetadata"),
                                                       Value(ValueMap{{QStringLiteral("title"), Value("A")}})))
                          .value(),
                  Value(false));
        // That this marker runs shows that the queue is still served. The setMetadata task before
        // it was taken from the queue as well and returned without a call.
        std::promise<void> done;
        plugin->PostToSmtcThread([&done] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    // The failed attempt is recorded, but no handler removal or closing follows, since nothing had
    // been set up that would need undoing.
    EXPECT_EQ(fake->recorded(),
              (QStringList{QStringLiteral("enterThread"), QStringLiteral("createMediaPlayer"),
                           QStringLiteral("leaveThread")}));
    EXPECT_TRUE(zorvan::test::loggedContaining(QStringLiteral("SMTC initialization failed: no media player")));
}

// Shutting down takes the handlers off and clears the controls before the
// thread ends; events queued but not yet delivered are dropped.
TEST_F(KeelsonFake, ShutdownClearsTheControlsAndDropsUndeliveredEvents)
{
    engine::EventStream events(keelson::kEventsChannel, pair.app());
    int received = 0;
    auto subscription = events.listen([&](const Value &) { ++received; });
    // Listening has to be in effect before the press. Otherwise the event would be lost for want
    // of a listener and the count of 0 would prove nothing about shutdown.
    zorvan::test::drainEvents();
    settle();
    const qsizetype before = fake->recorded().size();
    std::thread([this] { fake->press(SystemButton::play); }).join();
    // The press is queued by now but the loop has not run since, so the event is still undelivered
    // when the plug-in goes.
    registrar.reset();
    zorvan::test::drainEvents();
    EXPECT_EQ(received, 0);
    // No settle() here: the plug-in pointer is dead. None is needed either, as the reset returns
    // after the controls thread has ended, with "leaveThread" as its last entry. The handlers come
    // off first, so no press can arrive while the controls are being cleared.
    EXPECT_EQ(
            callsSince(before),
            (QStringList{QStringLiteral("removeButtonPressed"), QStringLiteral("removePlaybackPositionChangeRequested"),
                         QStringLiteral("removeQueueChangeRequested"), QStringLiteral("clearAll"),
                         QStringLiteral("updateDisplay"), QStringLiteral("setEnabled false"),
                         QStringLiteral("releaseSystemControls"), QStringLiteral("closeMediaPlayer"),
                         QStringLiteral("leaveThread")}));
    EXPECT_TRUE(fake->read([](const FakeControlsState &s) { return s.buttonHandlers.empty(); }));
}

} // namespace
