/*
 * Drives the display matching service against a fake monitor that answers on the other end of an
 * in-memory messenger pair. A test writes settings, calls `match`, and then checks three things:
 * the delay returned, the service's two changed flags, and the exact list of platform calls the
 * fake recorded. The fake also keeps a current rate and an HDR state, so a switch made by one call
 * is seen by the next query. Restoring goes by the changed flags, which stay set until the
 * platform accepts the restore. The rate choice is a static function and is tested by itself, with
 * no fixture.
 */
#include "app/services/platform/display_mode_service.h"

#include "app/services/platform/fullscreen_state_manager.h"
#include "app/utils/logging/app_logger.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/memory_log.h"

using namespace zorvan;
using namespace zorvan::test;
using namespace std::chrono_literals;

namespace {

using zorvan::test::logged;

// Serves both as the fake's answer and as the argument expected from `setDisplayMode`, so the keys
// here have to match what the service reads and what it sends.
engine::Value modeValue(int width, int height, int rate)
{
    return engine::ValueMap({{QStringLiteral("width"), width},
                             {QStringLiteral("height"), height},
                             {QStringLiteral("refreshRate"), rate}});
}

// The runner's display methods over a monitor held in fields; every call is
// recorded, a method named in `failing` answers an error and one in
// `refusing` answers false.
class FakeDisplays
{
public:
    explicit FakeDisplays(engine::BinaryMessenger platform) : m_channel(DisplayModeService::kChannel, platform)
    {
        // Recording comes before the `failing` and `refusing` checks, so a call that errors or is
        // refused still appears in `calls`. Both checks return before any state changes: a refused
        // `setSystemHDR` leaves `hdrOn` false. The lambda holds `this`, so the object has to stay
        // where it was built.
        m_channel.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            calls.push_back(call.method);
            arguments.push_back(call.arguments);
            if (failing.contains(call.method))
                return r->error(QStringLiteral("DISPLAY_FAILED"), QStringLiteral("the display is gone"));
            if (refusing.contains(call.method))
                return r->success(false);
            const QString &m = call.method;
            if (m == u"getCurrentDisplayMode")
                return r->success(modeValue(1920, 1080, current));
            if (m == u"getDisplayModes") {
                engine::ValueList list;
                for (int rate : rates)
                    list.append(modeValue(1920, 1080, rate));
                // The list ends with a mode of another size whatever `rates` holds, so 24 Hz is on
                // offer at 3840x2160 even when a test leaves it out of `rates`.
                list.append(modeValue(3840, 2160, 24));
                return r->success(list);
            }
            if (m == u"setDisplayMode") {
                // Only the rate is taken over; the current mode is reported as 1920x1080 whatever
                // size was asked for.
                current = call.arguments[u"refreshRate"].toInt32();
                return r->success(true);
            }
            if (m == u"isHDRSupported")
                return r->success(hdrSupported);
            if (m == u"isHDREnabled")
                return r->success(hdrOn);
            if (m == u"setSystemHDR") {
                hdrOn = true;
                return r->success(true);
            }
            if (m == u"restoreSystemHDR") {
                hdrOn = false;
                return r->success(true);
            }
            if (m == u"restoreDisplayMode") {
                current = 60;
                return r->success(true);
            }
            // Answered true even if nothing was switched, which lets the sync test start from a
            // record the service did not make itself.
            if (m == u"isModeChanged" || m == u"isHDRChanged")
                return r->success(true);
            r->notImplemented();
        });
    }

    // Back to the monitor every test starts with.
    void reset()
    {
        // Repeats the field initialisers below, so a changed default has to be changed in both
        // places. The service's own changed flags are not touched by this.
        current = 60;
        rates = {60, 24, 120};
        hdrSupported = true;
        hdrOn = false;
        failing.clear();
        refusing.clear();
        calls.clear();
        arguments.clear();
    }

    int current = 60;
    std::vector<int> rates = {60, 24, 120};
    bool hdrSupported = true;
    bool hdrOn = false;
    // Checked before `refusing`, so a method named in both lists answers an error.
    QStringList failing;
    QStringList refusing;
    QStringList calls;
    // Runs parallel to `calls`, index by index, until a test clears `calls` alone; after that the
    // positions no longer match.
    std::vector<engine::Value> arguments;

private:
    // Declared last, so it is destroyed before the fields its handler uses.
    engine::MethodChannel m_channel;
};

// The size equals that of the fake's current mode, so the modes built from `rates` are candidates.
// Without a transfer the criteria do not ask for HDR, which lets a test exercise the rate alone.
MediaDisplayCriteria criteria(std::optional<double> fps, std::optional<QString> transfer = std::nullopt)
{
    MediaDisplayCriteria c;
    c.fps = fps;
    c.width = 1920;
    c.height = 1080;
    c.transfer = std::move(transfer);
    return c;
}

class DisplayModeServiceTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        // The `logged` checks would otherwise be met by messages from an earlier test.
        MemoryLogOutput::clearLogs();
        s = settings();
        set(SettingsService::matchRefreshRate, true);
        set(SettingsService::matchDynamicRange, true);
        // Outside full screen the service skips matching altogether, so the tests start inside it.
        fullscreen.setFullscreen(true);
    }
    template <typename T>
    void set(const Pref<T> &pref, T value)
    {
        runTask(s->write(pref, std::move(value)));
    }
    // Runs the matching to its end and returns the delay it yields: the configured one after a
    // switch, 0 ms if nothing was switched or no delay is set.
    std::chrono::milliseconds match(std::optional<MediaDisplayCriteria> c, std::optional<double> containerFps = {},
                                    std::optional<double> peak = {})
    {
        return runTask(service.applyDisplayMatching(std::move(c), containerFps, peak));
    }

    std::shared_ptr<SettingsService> s;
    engine::MessengerPair messengers;
    FakeDisplays displays{messengers.platform()};
    FullscreenStateManager fullscreen;
    // Built from the members above, so it has to stay below them. It is constructed before `SetUp`
    // runs, yet sees the preferences written there because settings are read at each use.
    DisplayModeService service{displayMatchingSettingsOf(*settings()), fullscreen, messengers.app()};
};

TEST(DisplayModeServiceRates, BestRefreshRate)
{
    struct Case
    {
        double fps;
        std::vector<int> rates;
        int best;
    };
    // A result of 0 means that no rate fits, as for a zero or negative frame rate or an empty
    // list. Multiples count: 25 fps gets 50 Hz, and 29.97 fps gets 60 rather than 59, since twice
    // the rate is 59.94. The plain rate beats its double even when listed later, so 24 fps gets 24
    // and not 48. Being one hertz off is too much: 24 fps accepts neither 23 nor 25.
    const std::vector<Case> cases = {
            {23.976, {60, 24, 120}, 24},
            {25, {50, 100}, 50},
            {29.97, {59, 60}, 60},
            {24, {48, 24, 60}, 24},
            {119.5, {119, 120}, 120},
            {50, {60}, 0},
            {0, {60, 24}, 0},
            {-24, {24}, 0},
            {60, {}, 0},
            {24, {23, 25}, 0},
    };
    for (const Case &c : cases) {
        std::vector<DisplayModeInfo> modes;
        for (int rate : c.rates)
            modes.push_back({1920, 1080, rate});
        // Its rate is twice 24, so ignoring the size would turn the expected 0 for 24 fps with 23
        // and 25 Hz into 48.
        modes.push_back({3840, 2160, 48}); // another size never counts
        EXPECT_EQ(DisplayModeService::findBestRefreshRate(modes, 1920, 1080, c.fps), c.best) << c.fps;
    }
}

TEST_F(DisplayModeServiceTest, SwitchesTheRateAndHdrAndRestoresHdrFirst)
{
    set(SettingsService::displaySwitchDelay, qint64(3));
    EXPECT_EQ(match(criteria(23.976)), 3s);
    EXPECT_EQ(displays.current, 24);
    const engine::Value wanted = modeValue(1920, 1080, 24);
    // The lookup relies on `calls` not having been cleared yet. If the call were missing, the
    // index of -1 would make `at` throw.
    EXPECT_EQ(displays.arguments.at(displays.calls.indexOf(QStringLiteral("setDisplayMode"))), wanted);
    EXPECT_TRUE(service.modeChanged());
    EXPECT_TRUE(logged(QStringLiteral("Matched refresh rate: 23.976fps -> 24Hz")));

    // An HDR video (by its colour, or by the player's signal peak) also switches HDR.
    displays.calls.clear();
    // The display already runs at 24 Hz from the first match, so the 3 s here come from the HDR
    // switch alone.
    EXPECT_EQ(match(criteria(23.976, QStringLiteral("smpte2084"))), 3s);
    EXPECT_TRUE(displays.hdrOn);
    EXPECT_FALSE(displays.calls.contains(QStringLiteral("setDisplayMode"))) << "the rate already fits";
    EXPECT_TRUE(service.hdrChanged());

    displays.calls.clear();
    runTask(service.restoreAll());
    // The rate flag set by the first match outlived the second one, which did not switch the rate;
    // that is why both restores are sent.
    EXPECT_EQ(displays.calls, (QStringList{QStringLiteral("restoreSystemHDR"), QStringLiteral("restoreDisplayMode")}));
    EXPECT_FALSE(service.modeChanged());
    EXPECT_FALSE(service.hdrChanged());
    displays.calls.clear();
    runTask(service.restoreAll());
    EXPECT_TRUE(displays.calls.isEmpty()) << "nothing left to restore";
}

TEST_F(DisplayModeServiceTest, WhenNothingIsToBeDone)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeDisplays &, FullscreenStateManager &)> setUp;
        std::optional<MediaDisplayCriteria> criteria;
        std::optional<double> containerFps;
        std::optional<double> peak;
        QStringList calls;
    };
    // The order is part of the check, because the lists are compared whole. When `getDisplayModes`
    // fails, both names are still expected, as the fake records a call before answering it.
    const QStringList rateQuestions = {QStringLiteral("getCurrentDisplayMode"), QStringLiteral("getDisplayModes")};
    const QStringList hdrQuestions = {QStringLiteral("isHDRSupported"), QStringLiteral("isHDREnabled")};
    // The HDR cases carry no frame rate, so no rate queries mix into their lists. A peak of 1.5
    // without criteria is enough to start the HDR questions, and a container rate of 23.976 stands
    // in when the criteria have none.
    const std::vector<Case> cases = {
            {"not in full screen",
             [](FakeDisplays &, FullscreenStateManager &f) { f.setFullscreen(false); },
             criteria(23.976, QStringLiteral("smpte2084")),
             {},
             2.0,
             {}},
            {"no frame rate anywhere", {}, criteria(std::nullopt), std::nullopt, {}, {}},
            {"the best rate is the current one",
             [](FakeDisplays &d, FullscreenStateManager &) { d.current = 24; },
             criteria(std::nullopt),
             23.976,
             {},
             rateQuestions},
            {"no rate fits", {}, criteria(50), {}, {}, rateQuestions},
            {"HDR already on",
             [](FakeDisplays &d, FullscreenStateManager &) { d.hdrOn = true; },
             criteria(std::nullopt, QStringLiteral("arib-std-b67")),
             {},
             {},
             hdrQuestions},
            {"HDR not supported",
             [](FakeDisplays &d, FullscreenStateManager &) { d.hdrSupported = false; },
             std::nullopt,
             {},
             1.5,
             {QStringLiteral("isHDRSupported")}},
            {"HDR switch refused",
             [](FakeDisplays &d, FullscreenStateManager &) { d.refusing = {QStringLiteral("setSystemHDR")}; },
             std::nullopt,
             {},
             1.5,
             hdrQuestions + QStringList{QStringLiteral("setSystemHDR")}},
            {"the mode query fails",
             [](FakeDisplays &d, FullscreenStateManager &) { d.failing = {QStringLiteral("getDisplayModes")}; },
             criteria(23.976),
             {},
             {},
             rateQuestions},
    };
    set(SettingsService::displaySwitchDelay, qint64(3));
    // With a 3 s delay set, a result of 0 ms shows that nothing was switched, not merely that no
    // delay was configured. The cases share one service, so each has to leave both changed flags
    // clear for the next.
    for (const Case &c : cases) {
        FakeDisplays &d = displays;
        d.reset();
        fullscreen.setFullscreen(true);
        if (c.setUp)
            c.setUp(d, fullscreen);
        // Taken after the case's own set-up, since one case starts with HDR already on.
        const int hdrBefore = d.hdrOn;
        EXPECT_EQ(match(c.criteria, c.containerFps, c.peak), 0ms) << c.name;
        EXPECT_EQ(d.calls, c.calls) << c.name;
        EXPECT_EQ(d.hdrOn, bool(hdrBefore)) << c.name;
        EXPECT_FALSE(service.modeChanged()) << c.name;
        EXPECT_FALSE(service.hdrChanged()) << c.name;
        runTask(service.restoreAll());
        EXPECT_EQ(d.calls, c.calls) << c.name << ": nothing is restored";
    }
    // The log is not cleared between cases, so messages from different cases can be checked
    // together here.
    EXPECT_TRUE(logged(QStringLiteral("Display matching skipped: not in fullscreen")));
    EXPECT_TRUE(logged(QStringLiteral("Failed to match refresh rate")));
}

TEST_F(DisplayModeServiceTest, ARefusedOrFailedRestoreKeepsItsFlagForTheNextTry)
{
    EXPECT_EQ(match(criteria(23.976, QStringLiteral("smpte2084"))), 0ms) << "no delay set";
    // Since the delay is 0 ms even after a switch, the flags have to prove that both switches
    // happened before the restore is tested.
    ASSERT_TRUE(service.modeChanged());
    ASSERT_TRUE(service.hdrChanged());

    // Covers both ways a restore can go wrong: an answer of false and an error. HDR is restored
    // first, and the second log message shows that its error does not stop the display mode
    // restore.
    displays.refusing = {QStringLiteral("restoreDisplayMode")};
    displays.failing = {QStringLiteral("restoreSystemHDR")};
    runTask(service.restoreAll());
    EXPECT_TRUE(service.modeChanged());
    EXPECT_TRUE(service.hdrChanged());
    EXPECT_TRUE(logged(QStringLiteral("Native display mode restore was not accepted; retaining retry state")));
    EXPECT_TRUE(logged(QStringLiteral("Failed to restore system HDR")));

    displays.refusing.clear();
    displays.failing.clear();
    runTask(service.restoreAll());
    EXPECT_FALSE(service.modeChanged());
    EXPECT_FALSE(service.hdrChanged());
    EXPECT_EQ(displays.current, 60);
    EXPECT_FALSE(displays.hdrOn);
}

TEST_F(DisplayModeServiceTest, SyncTakesOverTheRunnersRecordAndSettingsAreReadAtEachUse)
{
    // No match has run yet, so both flags can only come from the platform's answers.
    runTask(service.syncWithNative());
    EXPECT_TRUE(service.modeChanged());
    EXPECT_TRUE(service.hdrChanged());

    set(SettingsService::matchRefreshRate, false);
    set(SettingsService::matchDynamicRange, false);
    displays.calls.clear();
    EXPECT_EQ(match(criteria(23.976, QStringLiteral("smpte2084"))), 0ms);
    EXPECT_TRUE(displays.calls.isEmpty());

    // The delay is clamped to 10 s.
    set(SettingsService::matchRefreshRate, true);
    runTask(s->writeInt(SettingsService::displaySwitchDelay.key(), 60));
    EXPECT_EQ(match(criteria(25)), 0ms) << "50 Hz is not offered";
    // 50 Hz is twice 25 fps, so the switch now happens, and the stored 60 comes back as 10 s.
    displays.rates = {60, 50};
    EXPECT_EQ(match(criteria(25)), 10s);
}

} // namespace
