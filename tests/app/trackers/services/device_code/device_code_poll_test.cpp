/*
 * Checks when pollDeviceCode asks for an answer, what it passes to its listener and when it stops,
 * and then the text forms and equality of DevicePollEvent and DeviceCode. The fixture starts the
 * polling as a coroutine on a manual clock, and a scripted probe answers while the listener notes
 * what it hears. No real time passes: moving the clock fires the waits in turn, so poll times come
 * out as exact seconds. Cancelling has two sides, an AbortController that ends a wait at once and
 * a flag that the polling asks for.
 */
#include "app/trackers/services/device_code/device_code_poll.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/clock.h"
#include "app/utils/json/decoded_json.h"
#include "tests/app/trackers/services/http/started_call.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorvan;

namespace {

using Kind = DevicePollEvent::Kind;

DeviceCode codeOf(qint64 expiresIn, qint64 interval)
{
    return DeviceCode{.deviceCode = QStringLiteral("device"),
                      .userCode = QStringLiteral("USER"),
                      .verificationUrl = QStringLiteral("https://example.invalid/activate"),
                      .expiresIn = expiresIn,
                      .interval = interval};
}

// Success is made outside the switch because it alone carries a token answer, and the function
// then ends in a return on every path.
DevicePollEvent eventOf(Kind kind)
{
    switch (kind) {
    case Kind::pending:
        return DevicePollEvent::pending();
    case Kind::slowDown:
        return DevicePollEvent::slowDown();
    case Kind::denied:
        return DevicePollEvent::denied();
    case Kind::expired:
        return DevicePollEvent::expired();
    case Kind::success:
        break;
    }
    return DevicePollEvent::success(DecodedJson::parse(R"({"access_token":"a"})"));
}

// Polls a code against a script of answers on a manual clock, noting when
// each poll ran (seconds since the start) and which events were heard.
class DeviceCodePollTest : public ::testing::Test
{
protected:
    // Replaces the script but leaves `pollTimes` and `heard` as they are, so a test that starts
    // more than once has to clear them itself. Times count from `origin`, which lets several runs
    // share one clock.
    std::shared_ptr<test::StartedCall<bool>> start(const DeviceCode &code, std::vector<Kind> script)
    {
        m_script = std::move(script);
        m_next = 0;
        const qint64 origin = clock.steadyMs();
        DevicePollProbe probe = [this, origin]() -> QCoro::Task<DevicePollEvent> {
            pollTimes.push_back((clock.steadyMs() - origin) / 1000);
            // Once the script is used up each further poll answers pending. An empty script thus
            // polls until the code runs out.
            const Kind kind = m_next < m_script.size() ? m_script[m_next++] : Kind::pending;
            // Runs after the poll has been noted, so during the second poll the hook already finds
            // two entries in `pollTimes`.
            if (onPoll)
                onPoll();
            co_return eventOf(kind);
        };
        DevicePollListener listen = [this](const DevicePollEvent &event) {
            heard.push_back(event.kind());
            return true;
        };
        return test::startCall(runPoll(code, std::move(probe), std::move(listen)));
    }

    // Gives the polling a value to return, as StartedCall<bool> expects one. The parameters are
    // taken by value because the coroutine goes on after start() has returned.
    QCoro::Task<bool> runPoll(DeviceCode code, DevicePollProbe probe, DevicePollListener listen)
    {
        std::function<bool()> isCancelled = [this] { return cancelledFlag; };
        co_await pollDeviceCode(std::move(code), cancel, std::move(probe), std::move(isCancelled), std::move(listen));
        co_return true;
    }

    ManualClock clock;
    // Declared after `clock`, so it is destroyed first and the clock is uninstalled while it still
    // exists.
    ScopedClock scoped{clock};
    AbortController cancel;
    bool cancelledFlag = false;
    std::function<void()> onPoll;
    std::vector<qint64> pollTimes;
    std::vector<Kind> heard;

private:
    std::vector<Kind> m_script;
    std::size_t m_next = 0;
};

// The first poll comes after one full interval and not at 0. With an interval of 5, the first
// slow-down at 5 s makes the wait 10 s, the next at 15 s makes it 15 s, which gives the poll at 30
// s.
TEST_F(DeviceCodePollTest, PollsAtTheIntervalAndEachSlowDownAddsFiveSeconds)
{
    struct Case
    {
        const char *name;
        qint64 expiresIn;
        qint64 interval;
        std::vector<Kind> script;
        std::vector<qint64> pollTimes;
        std::vector<Kind> heard;
    };
    const Case cases[] = {
            {"two slow-downs in a row: waits of 5, 10 and 15 s",
             600,
             5,
             {Kind::slowDown, Kind::slowDown, Kind::success},
             {5, 15, 30},
             {Kind::slowDown, Kind::slowDown, Kind::success}},
            {"pending keeps the interval",
             600,
             5,
             {Kind::pending, Kind::pending, Kind::success},
             {5, 10, 15},
             {Kind::pending, Kind::pending, Kind::success}},
            {"denied ends the polling with time left",
             600,
             5,
             {Kind::pending, Kind::denied, Kind::success},
             {5, 10},
             {Kind::pending, Kind::denied}},
            {"the service's own expiry ends it", 600, 5, {Kind::expired}, {5}, {Kind::expired}},
            // The wait that began at 10 s, before the code ran out at 12 s, still polls.
            {"the code runs out: the poll already waiting runs, then expired",
             12,
             5,
             {},
             {5, 10, 15},
             {Kind::pending, Kind::pending, Kind::pending, Kind::expired}},
            {"a code that is already out of time gives expired without a poll", 0, 5, {}, {}, {Kind::expired}},
            {"an interval of 0 still waits a second between polls",
             600,
             0,
             {Kind::pending, Kind::success},
             {1, 2},
             {Kind::pending, Kind::success}},
    };
    for (const Case &c : cases) {
        pollTimes.clear();
        heard.clear();
        const auto call = start(codeOf(c.expiresIn, c.interval), c.script);
        // An hour outlasts the longest code here, 600 s, so one advance carries each case to its
        // end.
        clock.advance(3'600'000);
        EXPECT_TRUE(call->done) << c.name;
        EXPECT_EQ(pollTimes, c.pollTimes) << c.name;
        EXPECT_EQ(heard, c.heard) << c.name;
        // No wait may be left on the clock, or it could fire during the next case.
        EXPECT_EQ(clock.pendingTimers(), 0) << c.name;
    }
}

TEST_F(DeviceCodePollTest, ACancelDuringAWaitEndsAtOnceWithoutAnotherPoll)
{
    const auto call = start(codeOf(600, 5), {Kind::pending});
    // The first advance runs the poll at 5 s. The second stops at 7 s, inside the wait that would
    // end at 10 s.
    clock.advance(5'000);
    clock.advance(2'000);
    ASSERT_FALSE(call->done);

    cancelledFlag = true;
    cancel.abort();
    EXPECT_TRUE(call->done); // without the clock moving
    clock.advance(60'000);
    EXPECT_EQ(pollTimes, std::vector<qint64>({5}));
    // Being cancelled is not reported: the listener hears neither expired nor denied.
    EXPECT_EQ(heard, std::vector<Kind>({Kind::pending}));
}

// Only the flag is set here and the controller is not aborted. The answer of the running poll is
// still delivered, then the polling stops before it waits again, and the scripted success is never
// reached.
TEST_F(DeviceCodePollTest, APollUnderWayWhenCancelledIsHeardAndThenThePollingStops)
{
    onPoll = [this] {
        if (pollTimes.size() == 2)
            cancelledFlag = true; // the user cancels while the second poll runs
    };
    const auto call = start(codeOf(600, 5), {Kind::pending, Kind::pending, Kind::success});
    clock.advance(60'000);
    EXPECT_TRUE(call->done);
    EXPECT_EQ(pollTimes, std::vector<qint64>({5, 10}));
    EXPECT_EQ(heard, std::vector<Kind>({Kind::pending, Kind::pending}));
}

// An aborted controller is enough by itself; the flag is still false. The listener hears nothing,
// not even expired.
TEST_F(DeviceCodePollTest, ACancelBeforeTheFirstWaitSendsNothing)
{
    cancel.abort();
    const auto call = start(codeOf(600, 5), {Kind::success});
    clock.advance(60'000);
    EXPECT_TRUE(call->done);
    EXPECT_TRUE(pollTimes.empty());
    EXPECT_TRUE(heard.empty());
}

TEST(DevicePollEvent, TextFormsAndEquality)
{
    EXPECT_EQ(DevicePollEvent::pending().toString(), QStringLiteral("DevicePollEvent.pending()"));
    EXPECT_EQ(DevicePollEvent::slowDown().toString(), QStringLiteral("DevicePollEvent.slowDown()"));
    EXPECT_EQ(DevicePollEvent::denied().toString(), QStringLiteral("DevicePollEvent.denied()"));
    EXPECT_EQ(DevicePollEvent::expired().toString(), QStringLiteral("DevicePollEvent.expired()"));
    const DevicePollEvent success = DevicePollEvent::success(DecodedJson::parse(R"({"a":1,"b":[true]})"));
    EXPECT_EQ(success.toString(), QStringLiteral(R"(DevicePollEvent.success(tokenResponse: {"a":1,"b":[true]}))"));

    // The same members in another order are the same answer; another value is not.
    EXPECT_EQ(success, DevicePollEvent::success(DecodedJson::parse(R"({"b":[true],"a":1})")));
    EXPECT_FALSE(success == DevicePollEvent::success(DecodedJson::parse(R"({"a":2,"b":[true]})")));
    EXPECT_FALSE(success == DevicePollEvent::pending());
    EXPECT_EQ(DevicePollEvent::denied(), DevicePollEvent::denied());
    // A token answer has to be a JSON object, so a list is refused when the event is made.
    EXPECT_THROW(DevicePollEvent::success(DecodedJson::parse("[1]")), ArgumentError);

    DeviceCode code = codeOf(600, 5);
    EXPECT_EQ(code.toString(),
              QStringLiteral("DeviceCode(deviceCode: device, userCode: USER, verificationUrl: "
                             "https://example.invalid/activate, expiresIn: 600, interval: 5, "
                             "verificationUrlComplete: null)"));
    // Without a filled-in address the plain page is the one to open; once it is set, it takes
    // precedence.
    EXPECT_EQ(code.pageToOpen(), code.verificationUrl);
    code.verificationUrlComplete = QStringLiteral("https://example.invalid/activate/USER");
    EXPECT_EQ(code.pageToOpen(), QStringLiteral("https://example.invalid/activate/USER"));
}

} // namespace
