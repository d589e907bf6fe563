/*
 * Exercises the media control binding at three levels: the map and text forms of its values, the
 * decoding of control events, and the traffic over a method channel and an event channel. A
 * recording native side sits on the platform end of a messenger pair. Outgoing calls are compared
 * by name and arguments, and the errors it answers come back as exceptions with a prefix. Incoming
 * events pass through its sink into one stream shared by the listeners. Delivery is asynchronous,
 * so the event test spins the loop until the sink exists and the events are in.
 */
#include "app/services/platform/keelson.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <vector>

namespace zorvan::keelson {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// The native side of both channels: records the method calls, answers each
// with `answer`, and keeps the event sink of the current subscription.
struct RecordingNativeSide
{
    // The handlers set here capture `this`, so the object has to stay where it was built for as
    // long as the channels can call it.
    explicit RecordingNativeSide(const engine::MessengerPair &pair)
        : methods(kMethodsChannel, pair.platform()), events(kEventsChannel, pair.platform())
    {
        methods.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            calls.push_back(call);
            // The result object is destroyed when this handler returns, so `answer` has to reply
            // before it returns and must not keep the reference.
            answer(call, *r);
        });
        auto listen = [this](const engine::Value &, std::unique_ptr<engine::EventSink> sink) {
            ++listens;
            // `this->` is needed because the parameter has the same name as the member. A new
            // subscription replaces the sink of the one before.
            this->sink = std::move(sink);
            // An empty optional means no error, so the subscription is accepted.
            return std::optional<engine::MethodError>();
        };
        // No cancel handler is given, so the sink stays here after a cancel and a test can still
        // ask it whether it is active.
        events.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(listen, nullptr));
    }

    engine::MethodChannel methods;
    engine::EventChannel events;
    std::vector<engine::MethodCall> calls;
    // The default reply is a success without a value, which lets a call finish when a test does
    // not care about the answer.
    std::function<void(const engine::MethodCall &, engine::MethodResult &)> answer =
            [](const engine::MethodCall &, engine::MethodResult &r) { r.success(); };
    std::unique_ptr<engine::EventSink> sink;
    int listens = 0;
};

// Flattens an exception into "kind: message" so that type and text are compared in one go. An
// exception of another type gives "?", which then shows up as a mismatch.
QString keelsonErrorMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.kind() + QStringLiteral(": ") + e.message();
    } catch (...) {
        return QStringLiteral("?");
    }
}

TEST(KeelsonValues, mapAndTextFormsCarryOnlyWhatIsPresentInSecondsOfWholeMilliseconds)
{
    // The optional fields are unset here: the map leaves them out, while the text form prints
    // album and duration as null.
    const MediaMetadata bare{.title = "Heat", .artist = "1995"};
    EXPECT_EQ(bare.toMap(), (engine::ValueMap{{"title", "Heat"}, {"artist", "1995"}}));
    EXPECT_EQ(bare.toString(), "MediaMetadata(title: Heat, artist: 1995, album: null, duration: null)");

    // The duration is in microseconds. The text keeps all of it as 0:00:01.234567, but the map
    // cuts it to 1234 whole milliseconds and sends 1.234 seconds. The artwork address goes into
    // the map and is not part of the text.
    const MediaMetadata full{.title = "Song",
                             .artist = "Band",
                             .album = QString("Record"),
                             .duration = Duration(1'234'567),
                             .artworkUrl = QString("http://h/a.jpg")};
    EXPECT_EQ(full.toMap(),
              (engine::ValueMap{{"title", "Song"},
                                {"artist", "Band"},
                                {"album", "Record"},
                                {"duration", 1.234},
                                {"artworkUrl", "http://h/a.jpg"}}));
    EXPECT_EQ(full.toString(), "MediaMetadata(title: Song, artist: Band, album: Record, duration: 0:00:01.234567)");
    EXPECT_NE(qHash(full), qHash(bare));
    EXPECT_EQ(full, MediaMetadata(full));

    const MediaPlaybackState state{.state = PlaybackState::paused, .position = Duration(1'234'567), .speed = 1.5};
    EXPECT_EQ(state.toMap(), (engine::ValueMap{{"state", "paused"}, {"position", 1.234}, {"speed", 1.5}}));
    EXPECT_EQ(state.toString(),
              "MediaPlaybackState(state: PlaybackState.paused, position: 0:00:01.234567, speed: 1.5)");
    EXPECT_EQ(toString(MediaControl::skipForward), "MediaControl.skipForward");
    // The sign is written once in front and the parts come from the magnitude: 3723 seconds are 1
    // hour, 2 minutes and 3 seconds, and the odd microsecond fills the fraction.
    EXPECT_EQ(durationText(Duration(-3'723'000'001)), "-1:02:03.000001");
}

TEST(KeelsonEvents, fromMapReadsTheTableInOrderAndRefusesWhatItDoesNotKnow)
{
    struct Case
    {
        engine::ValueMap map;
        // None means that `fromMap` must throw, and `text` is then the expected error.
        std::optional<MediaControlEvent> expected;
        QString text; // the event's text form, or the error
    };
    // Positions and intervals arrive in seconds, as a double or an integer, and become whole
    // milliseconds: 12.5 gives 12500 ms, 7 gives 7000 ms, and 0.0004 is under one millisecond and
    // gives 0. A missing interval is allowed and printed as null, but a missing position is an
    // error. `shouldResume` is lenient in another way: the text "true" is not a bool and reads as
    // false instead of being refused.
    const std::vector<Case> cases = {
            {{{"type", "play"}}, PlayEvent{}, "PlayEvent()"},
            {{{"type", "next"}}, NextTrackEvent{}, "NextTrackEvent()"},
            {{{"type", "seek"}, {"position", 12.5}}, SeekEvent{12500ms}, "SeekEvent(position: 0:00:12.500000)"},
            {{{"type", "seek"}, {"position", 7}}, SeekEvent{7000ms}, "SeekEvent(position: 0:00:07.000000)"},
            {{{"type", "seek"}, {"position", 0.0004}}, SeekEvent{0ms}, "SeekEvent(position: 0:00:00.000000)"},
            {{{"type", "skipForward"}}, SkipForwardEvent{}, "SkipForwardEvent(interval: null)"},
            {{{"type", "skipBackward"}, {"interval", 10}},
             SkipBackwardEvent{10000ms},
             "SkipBackwardEvent(interval: 0:00:10.000000)"},
            {{{"type", "setSpeed"}, {"speed", 1.25}}, SetSpeedEvent{1.25}, "SetSpeedEvent(speed: 1.25)"},
            {{{"type", "audioInterruptionEnded"}, {"shouldResume", true}},
             AudioInterruptionEndedEvent{true},
             "AudioInterruptionEndedEvent(shouldResume: true)"},
            {{{"type", "audioInterruptionEnded"}, {"shouldResume", "true"}},
             AudioInterruptionEndedEvent{false},
             "AudioInterruptionEndedEvent(shouldResume: false)"},
            {{{"type", "setShuffle"}, {"shuffle", true}}, SetShuffleEvent{true}, "SetShuffleEvent(shuffle: true)"},
            {{{"type", "setRepeat"}, {"repeat", "one"}},
             SetRepeatEvent{RepeatMode::one},
             "SetRepeatEvent(repeat: RepeatMode.one)"},
            {{{"type", "setVolume"}, {"volume", 0.5}}, SetVolumeEvent{0.5}, "SetVolumeEvent(volume: 0.5)"},
            // A volume past full is full; what is no shuffle flag, repeat mode or number is refused.
            {{{"type", "setVolume"}, {"volume", 7}}, SetVolumeEvent{1.0}, "SetVolumeEvent(volume: 1.0)"},
            {{{"type", "setShuffle"}, {"shuffle", "yes"}},
             std::nullopt,
             "ArgumentError: Missing or invalid \"shuffle\" in setShuffle event"},
            {{{"type", "setRepeat"}, {"repeat", "sideways"}},
             std::nullopt,
             "ArgumentError: Missing or invalid \"repeat\" in setRepeat event"},
            {{{"type", "setVolume"}, {"volume", std::numeric_limits<double>::quiet_NaN()}},
             std::nullopt,
             "ArgumentError: Missing or invalid \"volume\" in setVolume event"},
            {{{"type", "bogus"}}, std::nullopt, "ArgumentError: Unknown event type: bogus"},
            {{{"kind", "play"}}, std::nullopt, "ArgumentError: Unknown event type: null"},
            {{{"type", "seek"}}, std::nullopt, "ArgumentError: Missing or invalid \"position\" in seek event"},
            {{{"type", "setSpeed"}, {"speed", "fast"}},
             std::nullopt,
             "ArgumentError: Missing or invalid \"speed\" in setSpeed event"},
    };
    for (const Case &c : cases) {
        // The cases share one loop, so the map's text is added to each message to tell which one
        // failed.
        const QString label = engine::Value(c.map).debugText();
        try {
            const MediaControlEvent event = MediaControlEvent::fromMap(c.map);
            // An assertion and not an expectation, because the next line dereferences `expected`.
            ASSERT_TRUE(c.expected) << label.toStdString();
            EXPECT_EQ(event, *c.expected) << label.toStdString();
            EXPECT_EQ(event.toString(), c.text) << label.toStdString();
        } catch (const ArgumentError &e) {
            // Reached when `fromMap` threw, so a case that names an event fails here. Another type
            // of exception is not caught and fails the test.
            EXPECT_FALSE(c.expected) << label.toStdString();
            EXPECT_EQ(QStringLiteral("ArgumentError: ") + e.message(), c.text) << label.toStdString();
        }
    }
}

TEST(MethodChannelKeelson, sendsEachOperationByNameAndTurnsNativeErrorsIntoPrefixedOnes)
{
    engine::MessengerPair pair;
    RecordingNativeSide native(pair);
    // Talks over the app end while the recorder holds the platform end. The recorder is built
    // first, so its handlers are in place before the first call.
    const Keelson keelson = Keelson::overChannels(pair.app());

    runTask(keelson.setMetadata({.title = "Heat", .artist = "1995"}));
    runTask(keelson.setPlaybackState({.state = PlaybackState::playing, .position = 90s, .speed = 1.0}));
    runTask(keelson.enableControls({MediaControl::play, MediaControl::pause, MediaControl::stop}));
    runTask(keelson.disableControls({MediaControl::next}));
    runTask(keelson.setBackgroundMode(true));
    runTask(keelson.clear());
    // The comparison covers names, arguments and order. The position of 90s travels as 90.0
    // seconds, the controls keep the order in which they were given, and `clear` carries a null
    // value.
    const std::vector<engine::MethodCall> expected = {
            {"setMetadata", engine::ValueMap{{"title", "Heat"}, {"artist", "1995"}}},
            {"setPlaybackState", engine::ValueMap{{"state", "playing"}, {"position", 90.0}, {"speed", 1.0}}},
            {"enableControls", engine::ValueList{"play", "pause", "stop"}},
            {"disableControls", engine::ValueList{"next"}},
            {"clear", engine::Value()},
    };
    EXPECT_EQ(native.calls, expected) << "the background mode never reaches the channel";

    struct Case
    {
        // Holds a function and not a task, so each request starts only when the loop below runs
        // it, after `answer` has been switched to fail.
        std::function<QCoro::Task<void>()> call;
        QString error;
    };
    const std::vector<Case> cases = {
            {[&] { return keelson.setMetadata({}); }, "KeelsonException: Failed to set metadata: boom"},
            {[&] { return keelson.setPlaybackState({}); }, "KeelsonException: Failed to set playback state: boom"},
            {[&] { return keelson.enableControls({MediaControl::seek}); },
             "KeelsonException: Failed to enable controls: boom"},
            {[&] { return keelson.disableControls({MediaControl::seek}); },
             "KeelsonException: Failed to disable controls: boom"},
            {[&] { return keelson.clear(); }, "KeelsonException: Failed to clear media controls: boom"},
    };
    // Each operation puts its own prefix before the native message "boom"; the code "E" does not
    // show up in the text.
    native.answer = [](const engine::MethodCall &, engine::MethodResult &r) { r.error("E", "boom"); };
    for (const Case &c : cases)
        EXPECT_EQ(keelsonErrorMessage(test::failureOf(c.call())), c.error);

    // A missing implementation is a different kind of error from a failed call: it gets no "Failed
    // to" prefix and names the method and the channel instead.
    native.answer = [](const engine::MethodCall &, engine::MethodResult &r) { r.notImplemented(); };
    EXPECT_EQ(keelsonErrorMessage(test::failureOf(keelson.clear())),
              "KeelsonPluginMissing: No implementation found for method clear on channel "
              "com.vexo212.keelson/methods");
}

TEST(MethodChannelKeelson, controlEventsShareOneStreamAndOutliveABadEvent)
{
    engine::MessengerPair pair;
    RecordingNativeSide native(pair);
    const Keelson keelson = Keelson::overChannels(pair.app());

    std::vector<MediaControlEvent> first;
    std::vector<MediaControlEvent> second;
    QStringList errors;
    NotifierSubscription a =
            keelson.listenControlEvents([&](const MediaControlEvent &e) { first.push_back(e); },
                                        [&](std::exception_ptr e) { errors << keelsonErrorMessage(e); });
    // This listener has no error handler. The bad events below must still not end its
    // subscription, so its events are counted as well.
    NotifierSubscription b = keelson.listenControlEvents([&](const MediaControlEvent &e) { second.push_back(e); });
    // The subscription reaches the native side through the event loop. Until then the sink is
    // null, and the next lines dereference it.
    ASSERT_TRUE(test::spinUntil([&] { return native.sink != nullptr; }));

    // Two good events surround three bad ones: a text that is not a map, an unknown type and an
    // error from the native side. The last event arriving shows that the stream goes on after
    // them.
    native.sink->success(engine::ValueMap{{"type", "seek"}, {"position", 12.5}});
    native.sink->success("pause");
    native.sink->success(engine::ValueMap{{"type", "shuffle"}});
    native.sink->error("NATIVE", "lost the session");
    native.sink->success(engine::ValueMap{{"type", "play"}});
    // `play` was sent last, so with events kept in order its arrival means that the three errors
    // sent before it are in too.
    ASSERT_TRUE(test::spinUntil([&] { return first.size() == 2 && second.size() == 2; }));

    const std::vector<MediaControlEvent> expected = {SeekEvent{12500ms}, PlayEvent{}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    // Events that cannot be decoded give an ArgumentError, while an error sent by the native side
    // has its own kind and keeps its message without the code "NATIVE".
    EXPECT_EQ(errors,
              (QStringList{"ArgumentError: Invalid event format", "ArgumentError: Unknown event type: shuffle",
                           "KeelsonEventError: lost the session"}));
    EXPECT_EQ(native.listens, 1) << "one stream serves every listener";

    a.cancel();
    b.cancel();
    // The cancel has to travel to the native side before the sink goes inactive, so the loop is
    // spun here too.
    ASSERT_TRUE(test::spinUntil([&] { return !native.sink->isActive(); }));
}

} // namespace
} // namespace zorvan::keelson
