// The application's full-screen and display-mode services against the real
// main window and player plug-in, over simulated displays.

#include "app/services/platform/display_mode_service.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/platform/native_window_service.h"
#include "engine/engine_host.h"
#include "runner/display/display_environment.h"
#include "runner/window/main_window.h"
#include "tests/runner/display/display_fixture.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/event_loop.h"

#include <QQuickView>

using namespace zorvan::runner;
using namespace zorvan::runner::test;
using namespace std::chrono_literals;

namespace {

// Passes every call to the simulated displays and notes the changes in order.
class RecordingDisplays final : public DisplayBackend
{
public:
    // Holds a reference, so inner must outlive this object. The fixture declares sim before
    // recorded for that reason.
    explicit RecordingDisplays(DisplayBackend &inner) : m_inner(inner) {}
    QString monitorDeviceOfWindow(QWindow *w) override { return m_inner.monitorDeviceOfWindow(w); }
    std::vector<DisplayMode> enumerateModes(const QString &d) override { return m_inner.enumerateModes(d); }
    std::optional<DisplayMode> currentMode(const QString &d) override { return m_inner.currentMode(d); }
    std::optional<DisplayMode> storedMode(const QString &d) override { return m_inner.storedMode(d); }
    // Like the other changing calls, this is noted before it is passed on, so changes lists
    // attempts, including those the inner backend turns down. Queries are not noted.
    bool storeMode(const QString &d, const DisplayMode &m) override
    {
        changes.push_back(QStringLiteral("store %1").arg(m.refreshRate));
        return m_inner.storeMode(d, m);
    }
    bool applyStoredMode(const QString &d) override
    {
        changes.push_back(QStringLiteral("mode stored"));
        return m_inner.applyStoredMode(d);
    }
    bool applyMode(const QString &d, const DisplayMode &m) override
    {
        changes.push_back(QStringLiteral("mode %1").arg(m.refreshRate));
        return m_inner.applyMode(d, m);
    }
    std::optional<DisplayTarget> findDisplayTarget(const QString &d) override { return m_inner.findDisplayTarget(d); }
    std::optional<AdvancedColorInfo> advancedColorInfo(const DisplayTarget &t) override
    {
        return m_inner.advancedColorInfo(t);
    }
    bool setHdrState(const DisplayTarget &t, bool e) override
    {
        changes.push_back(e ? QStringLiteral("hdr on") : QStringLiteral("hdr off"));
        return m_inner.setHdrState(t, e);
    }

    // Entries such as "mode 24" or "hdr off", oldest first. They carry no device name, which is
    // enough for the single monitor used here.
    QStringList changes;

private:
    DisplayBackend &m_inner;
};

// Joins the application's services to the runner's window inside one process. The window service
// and the display service share one FullscreenStateManager, so entering full screen through it is
// what allows matching to switch anything. Display changes then pass through recorded into sim:
// tests read the order of steps from the first and the resulting state from the second.
class PlayerDisplayServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimulatedDisplays displays;
        SimulatedMonitor monitor = standardMonitor(); // 1920x1080 at 60 (current), 24, 50 and 120 among others
        monitor.hdrSwitchResetsMode = false;
        displays.monitors.push_back(monitor);
        sim.setState(displays);
        // Both setters keep a plain pointer to a fixture member for the whole process, so TearDown
        // has to put null back before the members are destroyed. They come before the window so
        // that it opens on the simulated displays.
        setDisplayBackend(&recorded);
        setUserKeyStore(&journal);

        window = std::make_unique<MainWindow>(*host, store, clock);
        window->setAppEntry([](engine::EngineHost &, const QStringList &) { return 0; });
        ASSERT_TRUE(window->open(QStringLiteral("Zorvan"), QPoint(10, 10), QSize(1280, 720), {}));
        windowService = std::make_unique<zorvan::NativeWindowService>(host->appMessenger(), fullscreen);
        windowService->initialize();
        // Settings come from a callback, not a fixed value. The 3 seconds given here are the 3s
        // that match() returns after a switch.
        display = std::make_unique<zorvan::DisplayModeService>(
                [] {
                    return zorvan::DisplayMatchingSettings{
                            .matchRefreshRate = true, .matchDynamicRange = true, .switchDelaySeconds = 3};
                },
                fullscreen, host->appMessenger());
    }
    // The services were given the host's messenger, so they go before the window and the host. The
    // backend and key store are withdrawn only after that, as closing may still use them.
    void TearDown() override
    {
        display.reset();
        windowService.reset();
        window.reset();
        host.reset();
        setDisplayBackend(nullptr);
        setUserKeyStore(nullptr);
        zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(10));
    }

    // Returns the wait the service asks for: zero if nothing was switched, the configured delay if
    // something was. The 23.976 fps video ends up on the 24 Hz mode. Without a transfer the video
    // does not count as HDR.
    std::chrono::milliseconds match(std::optional<QString> transfer)
    {
        zorvan::MediaDisplayCriteria criteria;
        criteria.fps = 23.976;
        criteria.width = 1920;
        criteria.height = 1080;
        criteria.transfer = std::move(transfer);
        return zorvan::test::runTask(display->applyDisplayMatching(criteria, std::nullopt, std::nullopt));
    }
    void setFullScreen(bool on)
    {
        if (on)
            zorvan::test::runTask(fullscreen.enterFullscreen());
        else
            zorvan::test::runTask(fullscreen.exitFullscreen());
        // Waits for the manager's own state and not just for the request to finish, since matching
        // goes by that state.
        ASSERT_TRUE(zorvan::test::spinUntil([&] { return fullscreen.isFullscreen() == on; }));
    }
    DisplayMode current() const { return sim.state().monitors.at(0).current; }
    bool hdrOn() const { return sim.state().monitors.at(0).hdrEnabled; }

    MemoryKeyStore store;
    MemoryKeyStore journal;
    SimulatedDisplayBackend sim;
    RecordingDisplays recorded{sim};
    zorvan::ManualClock clock;
    int argc = 1;
    char name[8] = "zorvan";
    char *argv[2] = {name, nullptr};
    std::unique_ptr<engine::EngineHost> host = std::make_unique<engine::EngineHost>(argc, argv);
    std::unique_ptr<MainWindow> window;
    zorvan::FullscreenStateManager fullscreen;
    std::unique_ptr<zorvan::NativeWindowService> windowService;
    std::unique_ptr<zorvan::DisplayModeService> display;
};

TEST_F(PlayerDisplayServicesTest, MatchesTheRateInFullScreenOnlyAndRestoresIt)
{
    // Zero wait and an empty change list together show that the service held back before reaching
    // the backend.
    EXPECT_EQ(match(std::nullopt), 0ms);
    EXPECT_TRUE(recorded.changes.isEmpty()) << "windowed: nothing is switched";

    setFullScreen(true);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(match(std::nullopt), 3s);
    EXPECT_EQ(current(), (DisplayMode{1920, 1080, 24}));
    // Dynamic range matching is on in the settings, yet HDR stays off because this video names no
    // transfer.
    EXPECT_FALSE(hdrOn());
    EXPECT_TRUE(display->modeChanged());
    EXPECT_FALSE(display->hdrChanged());

    // A second matching (the first frame after a full-screen entry) changes nothing new.
    const QStringList before = recorded.changes;
    // The display already runs at 24, so there is no switch to wait for and the delay is not asked
    // for again.
    EXPECT_EQ(match(std::nullopt), 0ms);
    EXPECT_EQ(recorded.changes, before);

    setFullScreen(false);
    // Leaving full screen is followed by an explicit restore, which brings back the 60 Hz that was
    // current at the start.
    zorvan::test::runTask(display->restoreAll());
    EXPECT_EQ(current(), (DisplayMode{1920, 1080, 60}));
    EXPECT_FALSE(display->modeChanged());
}

TEST_F(PlayerDisplayServicesTest, AnHdrVideoSwitchesHdrTooAndLeavingRestoresHdrBeforeTheMode)
{
    setFullScreen(true);
    // smpte2084 is the PQ transfer used by HDR video. Mode and HDR both switch, but the delay
    // counts once: 3 seconds, not 6.
    EXPECT_EQ(match(QStringLiteral("smpte2084")), 3s);
    EXPECT_EQ(current(), (DisplayMode{1920, 1080, 24}));
    EXPECT_TRUE(hdrOn());
    EXPECT_TRUE(display->hdrChanged());

    // A new screen taking over learns what is still in force.
    zorvan::DisplayModeService next([] { return zorvan::DisplayMatchingSettings{}; }, fullscreen, host->appMessenger());
    // The new service has switched nothing itself, so its two flags can only become true from what
    // the native side reports.
    zorvan::test::runTask(next.syncWithNative());
    EXPECT_TRUE(next.modeChanged());
    EXPECT_TRUE(next.hdrChanged());

    setFullScreen(false);
    // Cleared after leaving full screen, so that the first entry is the first step of restoreAll.
    recorded.changes.clear();
    zorvan::test::runTask(display->restoreAll());
    // Stops the test on an empty list, on which first() must not be called.
    ASSERT_FALSE(recorded.changes.isEmpty());
    EXPECT_EQ(recorded.changes.first(), QStringLiteral("hdr off")) << recorded.changes.join(u", ").toStdString();
    EXPECT_GT(recorded.changes.size(), 1) << "the mode follows";
    EXPECT_FALSE(hdrOn());
    // The list proves only that HDR went first; that the mode really came back to 60 is read from
    // the simulation.
    EXPECT_EQ(current(), (DisplayMode{1920, 1080, 60}));
    EXPECT_FALSE(display->modeChanged());
    EXPECT_FALSE(display->hdrChanged());
}

} // namespace
