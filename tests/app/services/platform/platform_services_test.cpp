/*
 * Tests small platform services against the platform end of a messenger pair: screen brightness
 * and volume, the system shelf, Apple TV menu handling and car restrictions. A recording fake or a
 * raw message handler plays the platform, and each test chooses its replies. Several tests start
 * more than one request before waiting for the first, which shows how overlapping requests are
 * merged. The services keep state between calls, such as the overridden flag, the profile session
 * and the last applied value, so the order of steps inside a test matters.
 */
#include "app/services/platform/platform_services.h"

#include "app/services/platform/system_shelf_service.h"
#include "app/utils/errors.h"
#include "engine/method_channel.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvan {
namespace {

using test::runTask;

// The platform side of a channel: records the calls and answers each with `answer`.
struct FakePlatformChannel
{
    // The handler captures `this` and looks up `answer` at each call, so a test can change the
    // reply between requests, but the object must not move.
    FakePlatformChannel(const engine::MessengerPair &pair, const char *name)
        : channel(QString::fromLatin1(name), pair.platform())
    {
        channel.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            calls.push_back(call);
            answer(call, *r);
        });
    }
    engine::MethodChannel channel;
    std::vector<engine::MethodCall> calls;
    std::function<void(const engine::MethodCall &, engine::MethodResult &)> answer =
            [](const engine::MethodCall &, engine::MethodResult &r) { r.success(); };

    // Gives the names in order of arrival, for tests that check the sequence of calls and not
    // their arguments.
    QStringList methods() const
    {
        QStringList names;
        for (const auto &call : calls)
            names << call.method;
        return names;
    }
};

TEST(DeviceAdjustmentService, WithoutAPlatformSideGettersAnswerNoneAndSettersLeaveNothingOverridden)
{
    DeviceAdjustmentService service; // a detached messenger: no plug-in
    EXPECT_EQ(runTask(service.getBrightness()), std::nullopt);
    EXPECT_EQ(runTask(service.getMediaVolume()), std::nullopt);
    // The setters swallow the failure: an exception would leave `runTask` and fail the test.
    runTask(service.setMediaVolume(0.5));
    runTask(service.setBrightness(0.3));
    EXPECT_FALSE(service.brightnessOverridden()) << "the failed request clears the flag";
    runTask(service.restoreBrightness());
    EXPECT_FALSE(service.brightnessOverridden());
}

TEST(DeviceAdjustmentService, GettersClampNumbersAndAnswerNoneForAnythingElse)
{
    engine::MessengerPair pair;
    FakePlatformChannel platform(pair, DeviceAdjustmentService::channelName);
    DeviceAdjustmentService service(pair.app());
    struct Case
    {
        const char *name;
        std::function<void(engine::MethodResult &)> answer;
        std::optional<double> expected;
    };
    // Numbers are accepted as double or integer and limited to 0 to 1, so 1.7 reads as 1.0 and
    // -0.2 as 0.0. A null success, a platform error and a missing implementation all give none, so
    // a caller cannot tell them apart.
    const std::vector<Case> cases = {
            {"a double", [](auto &r) { r.success(engine::Value(0.25)); }, 0.25},
            {"an integer", [](auto &r) { r.success(engine::Value(qint32(1))); }, 1.0},
            {"above one", [](auto &r) { r.success(engine::Value(1.7)); }, 1.0},
            {"below zero", [](auto &r) { r.success(engine::Value(-0.2)); }, 0.0},
            {"no answer", [](auto &r) { r.success(); }, std::nullopt},
            {"a platform error", [](auto &r) { r.error(QStringLiteral("DENIED")); }, std::nullopt},
            {"not implemented", [](auto &r) { r.notImplemented(); }, std::nullopt},
    };
    for (const Case &c : cases) {
        // Refers to the case of this turn, so it must not be called after the turn ends; the next
        // turn replaces it.
        platform.answer = [&c](const engine::MethodCall &, engine::MethodResult &r) { c.answer(r); };
        EXPECT_EQ(runTask(service.getBrightness()), c.expected) << c.name;
        EXPECT_EQ(runTask(service.getMediaVolume()), c.expected) << c.name;
    }
}

TEST(DeviceAdjustmentService, OnlyTheLastOfQuickBrightnessRequestsReachesThePlatform)
{
    engine::MessengerPair pair;
    FakePlatformChannel platform(pair, DeviceAdjustmentService::channelName);
    DeviceAdjustmentService service(pair.app());
    // All three requests are started before one is waited for, so the first two are outdated by
    // the time a call goes out. Only the third is sent, with 1.5 limited to 1.0.
    auto first = service.setBrightness(0.1);
    auto second = service.setBrightness(0.2);
    auto third = service.setBrightness(1.5);
    // The outdated requests have to finish as well, since waiting for one that never ended would
    // hang the test.
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(std::move(third));
    ASSERT_EQ(platform.methods(), QStringList{"setBrightness"});
    EXPECT_EQ(platform.calls.front().arguments, engine::Value(1.0)) << "clamped";
    EXPECT_TRUE(service.brightnessOverridden());

    runTask(service.restoreBrightness());
    EXPECT_EQ(platform.methods(), (QStringList{"setBrightness", "restoreBrightness"}));
    EXPECT_FALSE(service.brightnessOverridden());
    runTask(service.restoreBrightness());
    EXPECT_EQ(platform.calls.size(), 2u) << "nothing to restore any more";
}

TEST(DeviceAdjustmentService, APlatformErrorOnRestoreKeepsTheBrightnessOverridden)
{
    engine::MessengerPair pair;
    FakePlatformChannel platform(pair, DeviceAdjustmentService::channelName);
    DeviceAdjustmentService service(pair.app());
    runTask(service.setBrightness(0.4));
    // Switched to errors only now, so that the request above succeeded and set the flag.
    platform.answer = [](const engine::MethodCall &, engine::MethodResult &r) { r.error(QStringLiteral("BUSY")); };
    runTask(service.restoreBrightness());
    // A failed restore leaves the flag on, whereas a failed `setBrightness` below turns it off.
    EXPECT_TRUE(service.brightnessOverridden());
    runTask(service.setBrightness(0.5));
    EXPECT_FALSE(service.brightnessOverridden()) << "a failed request clears the flag";
}

TEST(DeviceAdjustmentService, NonFiniteValuesChangeNothingButStartTheLifecycleListener)
{
    engine::MessengerPair pair;
    FakePlatformChannel platform(pair, DeviceAdjustmentService::channelName);
    // Infinity is dropped like NaN and not limited to 1.0, as a finite 1.5 would be.
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // A new service for each value, so that the listener seen below was started by this one
        // request.
        DeviceAdjustmentService service(pair.app());
        runTask(service.setBrightness(value));
        // Gives a call that was sent by mistake the time to arrive before the checks.
        test::drainEvents();
        EXPECT_FALSE(service.brightnessOverridden());
        EXPECT_TRUE(service.hasLifecycleListener());
    }
    // The fake outlives both turns, so an empty list covers both values.
    EXPECT_TRUE(platform.calls.empty());
}

TEST(DeviceAdjustmentService, HidingRestoresTheBrightnessUnlessPictureInPictureIsOn)
{
    struct Case
    {
        AppLifecycleEvent event;
        bool pictureInPicture;
        bool restored;
    };
    // Hide, pause and detach give the brightness back. With picture-in-picture on, hide and pause
    // leave it alone, and inactive does so even without it.
    const std::vector<Case> cases = {
            {AppLifecycleEvent::hide, false, true},   {AppLifecycleEvent::pause, false, true},
            {AppLifecycleEvent::detach, false, true}, {AppLifecycleEvent::hide, true, false},
            {AppLifecycleEvent::pause, true, false},  {AppLifecycleEvent::inactive, false, false},
    };
    for (const Case &c : cases) {
        engine::MessengerPair pair;
        FakePlatformChannel platform(pair, DeviceAdjustmentService::channelName);
        DeviceAdjustmentService service(pair.app());
        int resumed = 0;
        service.setResumeCallback([&resumed] { ++resumed; });
        runTask(service.setBrightness(0.4));
        service.setPictureInPicture(c.pictureInPicture);
        service.onLifecycleEvent(c.event);
        // A restoring case waits for the second call, the first being `setBrightness`. For the
        // others the condition is true at once, and the drain below lets an unwanted restore show
        // up.
        ASSERT_TRUE(test::spinUntil([&] { return !c.restored || platform.calls.size() == 2; }));
        test::drainEvents();
        EXPECT_EQ(platform.methods().contains("restoreBrightness"), c.restored) << int(c.event);
        service.onLifecycleEvent(AppLifecycleEvent::resume);
        service.onLifecycleEvent(AppLifecycleEvent::show);
        // Resume and show each run the callback, whatever event came before them.
        EXPECT_EQ(resumed, 2);
    }
}

TEST(SystemShelfService, ContentIdsNameAServerAndAnItemKeyThatMayHoldUnderscores)
{
    using Parsed = std::optional<std::pair<ServerId, QString>>;
    struct Case
    {
        QString contentId;
        Parsed expected;
    };
    // After the prefix, the server ends at the next underscore and the rest is the key, so
    // "quilby_server1_key_part" gives "server1" and "key_part". An id without the prefix or
    // without a key gives none.
    const std::vector<Case> cases = {
            {"quilby_server1_key_part", std::pair{ServerId("server1"), QString("key_part")}},
            {"quilby_server1_42", std::pair{ServerId("server1"), QString("42")}},
            {"quilby_server1", std::nullopt},
            {"server1_key", std::nullopt},
            {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SystemShelfService::parseContentId(c.contentId), c.expected) << c.contentId.toStdString();
    // The shape is right here but the server part is a lone space, which is an error and not none.
    EXPECT_THROW(SystemShelfService::parseContentId(QStringLiteral("quilby_ _key")), ArgumentError);
}

TEST(SystemShelfService, FollowsTheProfileSessionAndSyncsNothingHere)
{
    SystemShelfService shelf;
    EXPECT_THROW(shelf.beginProfileSession(QString()), ArgumentError);
    shelf.beginProfileSession(QStringLiteral("a"));
    // Beginning the profile that is already current does not start a new session, so the counter
    // stays at 1. The refused empty id above did not count either.
    shelf.beginProfileSession(QStringLiteral("a"));
    EXPECT_EQ(shelf.sessionCounter(), 1);
    // Ending a profile that is not the current one changes nothing. The matching end below clears
    // the id and moves the counter to 2, so it counts ends as well as begins.
    runTask(shelf.endProfileSession(QStringLiteral("b")));
    EXPECT_EQ(shelf.currentProfileId(), QStringLiteral("a"));
    EXPECT_EQ(shelf.sessionCounter(), 1);
    runTask(shelf.endProfileSession(QStringLiteral("a")));
    EXPECT_TRUE(shelf.currentProfileId().isEmpty());
    EXPECT_EQ(shelf.sessionCounter(), 2);

    EXPECT_FALSE(runTask(shelf.syncFromContinueWatching()));
    EXPECT_FALSE(runTask(shelf.syncServerSources()));
    EXPECT_EQ(runTask(shelf.getInitialDeepLink()), std::nullopt);
}

TEST(SystemShelfService, ShelfTapsReachTheTapHandlerOnEitherChannel)
{
    engine::MessengerPair pair;
    SystemShelfService shelf(pair.app());
    QStringList tapped;
    // Plays the platform for one call: opens a channel on the platform end, invokes the method and
    // waits for the response while that channel still exists.
    const auto call = [&pair](const char *channel, const QString &method, engine::Value arguments) {
        const engine::MethodChannel platform(QString::fromLatin1(channel), pair.platform());
        return runTask(platform.invoke(method, std::move(arguments)));
    };
    const engine::Value tap(
            engine::ValueMap{{QStringLiteral("contentId"), engine::Value(QStringLiteral("quilby_s_k"))}});

    EXPECT_EQ(call(SystemShelfService::shelfChannel, "onShelfItemTap", tap).value(), engine::Value(false))
            << "no tap handler yet";
    shelf.setTapHandler([&tapped](const QString &id) { tapped << id; });
    EXPECT_EQ(call(SystemShelfService::watchNextChannel, "onWatchNextTap", tap).value(), engine::Value(true));
    EXPECT_EQ(call(SystemShelfService::shelfChannel, "onShelfItemTap", tap).value(), engine::Value(true));
    // A tap without a content id is answered with false and is not handed to the handler.
    EXPECT_EQ(call(SystemShelfService::shelfChannel, "onShelfItemTap", engine::Value(engine::ValueMap{})).value(),
              engine::Value(false));
    // An unknown method gets a successful null answer and not an error.
    const engine::MethodResponse other = call(SystemShelfService::shelfChannel, "somethingElse", tap);
    EXPECT_TRUE(other.isSuccess());
    EXPECT_TRUE(other.value().isNull());
    // One tap from each channel. The tap made before the handler was set is not delivered later.
    EXPECT_EQ(tapped, (QStringList{"quilby_s_k", "quilby_s_k"}));
}

TEST(TvosSystemNavigationService, SendsNothingOffAppleTv)
{
    engine::MessengerPair pair;
    int received = 0;
    // Counts raw messages below the method channel level, so a message of whatever form would be
    // noticed.
    pair.platform().setMessageHandler(QString::fromLatin1(TvosSystemNavigationService::channelName),
                                      [&received](const QByteArray &, const engine::BinaryReply &reply) {
                                          ++received;
                                          reply.send("true");
                                      });
    // With false as the first argument the service sends nothing, and `applied` stays none because
    // no value was ever confirmed.
    TvosSystemNavigationService service(false, pair.app());
    runTask(service.setMenuPassthroughEnabled(true));
    test::drainEvents();
    EXPECT_EQ(received, 0);
    EXPECT_EQ(service.applied(), std::nullopt);
}

TEST(TvosSystemNavigationService, UpdatesWhileOneRunsEndWithTheLastDesiredValueApplied)
{
    engine::MessengerPair pair;
    QList<QByteArray> received;
    pair.platform().setMessageHandler(QString::fromLatin1(TvosSystemNavigationService::channelName),
                                      [&received](const QByteArray &message, const engine::BinaryReply &reply) {
                                          received << message;
                                          reply.send("true");
                                      });
    TvosSystemNavigationService service(true, pair.app());
    auto first = service.setMenuPassthroughEnabled(true);
    auto second = service.setMenuPassthroughEnabled(true);
    runTask(std::move(first));
    runTask(std::move(second));
    // The second request asks for the same value while the first may still be running, so one
    // message is enough and a repeat is tolerated.
    EXPECT_LE(received.size(), 2);
    // `value(0)` gives an empty array when nothing was received, so the check fails without
    // reading past the end.
    EXPECT_EQ(received.value(0), R"({"menuPassthroughEnabled":true})");
    EXPECT_EQ(service.applied(), true);

    auto on = service.setMenuPassthroughEnabled(false);
    auto off = service.setMenuPassthroughEnabled(true);
    runTask(std::move(on));
    // Only the final state is checked, not how many messages it took: the false in between may or
    // may not have been sent.
    runTask(std::move(off));
    EXPECT_EQ(service.applied(), true) << "the last desired value wins";
}

TEST(CarUxRestrictions, StayUnknownAndPlaybackIsAllowed)
{
    CarUxRestrictionsService service;
    EXPECT_EQ(service.state(), CarUxRestrictionState::unknown);
    EXPECT_EQ(carUxRestrictionStateText(service.state()), QStringLiteral("CarUxRestrictionState.unknown"));
    // Takes no service object; playback is allowed here while the state is still unknown.
    EXPECT_TRUE(automotivePlaybackAllowedNow());
}

} // namespace
} // namespace zorvan
