/*
 * Exercises the functions that list, change and revert display modes and HDR, against a simulated
 * monitor and a journal in a file. One context ties the process state, the backend and the journal
 * together, while a separate state remembers which changes are still to be reverted. A change has
 * to show in the simulated display, in the flags of both states and in the journal, and a
 * successful revert has to clear it from all of them.
 */
#include "tests/runner/display/display_fixture.h"

#include <QFile>

using namespace zorvan::runner;
using namespace zorvan::runner::test;

namespace {

class DisplaySwitching : public DisplayFixture
{
protected:
    // The order of these members matters: the context is built from the process state and the
    // journal, which must exist before it.
    zorvan::runner::DisplayProcessState process;
    zorvan::runner::DisplayModeState state;
    zorvan::runner::SystemDisplayRecoveryBackend journal{store, sim};
    zorvan::runner::DisplayContext ctx{process, sim, journal};

    bool setMode(DisplayMode m)
    {
        return zorvan::runner::changeDisplayMode(ctx, state, &window, m.width, m.height, m.refreshRate);
    }
};

TEST_F(DisplaySwitching, ModesAreSortedWithoutDuplicates)
{
    const auto modes = zorvan::runner::listDisplayModes(sim, &window);
    // Seven modes become six because 1920x1080 at 60 is listed twice. They are ordered by width,
    // then height, then refresh rate.
    const std::vector<DisplayMode> expected{{1280, 720, 60},  {1920, 1080, 24},  {1920, 1080, 50},
                                            {1920, 1080, 60}, {1920, 1080, 120}, {3840, 2160, 60}};
    EXPECT_EQ(modes, expected);
    EXPECT_EQ(zorvan::runner::currentDisplayMode(sim, &window), (DisplayMode{1920, 1080, 60}));
    // Without a window there is no monitor to ask, which gives an empty list and a default mode,
    // not a fallback to the first display.
    EXPECT_TRUE(zorvan::runner::listDisplayModes(sim, nullptr).empty());
    EXPECT_EQ(zorvan::runner::currentDisplayMode(sim, nullptr), DisplayMode{});
}

TEST_F(DisplaySwitching, WindowUsesTheMonitorHoldingItsCentre)
{
    editSim([](SimulatedDisplays &s) {
        auto second = standardMonitor(kDisplay2, {1920, 0, 1920, 1080});
        second.modes = {{2560, 1440, 144}};
        second.current = second.stored = {2560, 1440, 144};
        s.monitors.push_back(second);
    });
    // The left edge at 1500 is still on the first monitor, so choosing by the window's corner
    // would give 1920x1080.
    window.setGeometry(1500, 100, 1000, 500); // centre at x 2000: second monitor
    EXPECT_EQ(zorvan::runner::currentDisplayMode(sim, &window), (DisplayMode{2560, 1440, 144}));
}

TEST_F(DisplaySwitching, HdrQueriesNeedATarget)
{
    EXPECT_TRUE(zorvan::runner::isHdrSupported(sim, &window));
    EXPECT_FALSE(zorvan::runner::isHdrEnabled(sim, &window));
    // The monitor still claims HDR support, so the false answer below comes from the missing
    // target.
    editSim([](SimulatedDisplays &s) { s.monitors[0].hasTarget = false; });
    EXPECT_FALSE(zorvan::runner::isHdrSupported(sim, &window));
}

TEST_F(DisplaySwitching, RefusedFirstChangeLeavesNoRecord)
{
    // The mode is added to the monitor's list as well, so it exists and only the fault refuses it.
    editSim([](SimulatedDisplays &s) {
        s.faults.refusedModes = {{1280, 720, 50}};
        s.monitors[0].modes.push_back({1280, 720, 50});
    });
    EXPECT_FALSE(setMode({1280, 720, 50}));
    EXPECT_FALSE(state.modeChanged);
    EXPECT_FALSE(process.modeHeldByProcess);
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplaySwitching, TwoChangesThenRestoreReturnsToTheFirstBeforeState)
{
    EXPECT_TRUE(setMode({1280, 720, 50 + 10}));
    EXPECT_TRUE(setMode({3840, 2160, 60}));
    EXPECT_EQ(currentMode(), (DisplayMode{3840, 2160, 60}));
    EXPECT_TRUE(process.modeHeldByProcess);
    EXPECT_EQ(journalDword(QStringLiteral("ModeChanged")), 1u);
    EXPECT_TRUE(zorvan::runner::revertDisplayMode(ctx, state));
    // The record keeps the state before the first change. Had the second change replaced it, this
    // would end at 1280x720.
    EXPECT_EQ(currentMode(), (DisplayMode{1920, 1080, 60}));
    EXPECT_FALSE(state.modeChanged);
    EXPECT_FALSE(process.modeHeldByProcess);
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplaySwitching, RestoreWithoutChangeWritesNothing)
{
    EXPECT_FALSE(zorvan::runner::revertDisplayMode(ctx, state));
    EXPECT_FALSE(zorvan::runner::revertSystemHdr(ctx, state, &window));
    // Checks the file itself, because an empty journal would look the same after a write followed
    // by a delete.
    EXPECT_FALSE(QFile::exists(store.file()));
}

TEST_F(DisplaySwitching, StandardRatesGoThroughTheLastingSettingAndPutItBack)
{
    EXPECT_TRUE(setMode({1920, 1080, 24}));
    EXPECT_EQ(currentMode(), (DisplayMode{1920, 1080, 24}));
    // The stored mode was borrowed for the switch and put back, so it reads 60 while the display
    // runs at 24.
    EXPECT_EQ(simState().monitors[0].stored, (DisplayMode{1920, 1080, 60}));

    // When the lasting setting cannot be written, the mode is applied directly.
    editSim([](SimulatedDisplays &s) { s.faults.refuseStore = true; });
    EXPECT_TRUE(setMode({1280, 720, 60}));
    EXPECT_EQ(currentMode(), (DisplayMode{1280, 720, 60}));
}

TEST_F(DisplaySwitching, FailedRestoreKeepsTheChangeAndFreesTheRecord)
{
    EXPECT_TRUE(setMode({1280, 720, 60}));
    editSim([](SimulatedDisplays &s) { s.faults.refuseApply = true; });
    EXPECT_FALSE(zorvan::runner::revertDisplayMode(ctx, state));
    // The change stays noted so that a second revert can try again, but the process gives up its
    // hold and the record becomes eligible for others.
    EXPECT_TRUE(state.modeChanged);
    EXPECT_FALSE(process.modeHeldByProcess);
    EXPECT_EQ(journalDword(QStringLiteral("ModeTakeoverEligible")), 1u);
    editSim([](SimulatedDisplays &s) { s.faults.refuseApply = false; });
    EXPECT_TRUE(zorvan::runner::revertDisplayMode(ctx, state));
    EXPECT_EQ(currentMode(), (DisplayMode{1920, 1080, 60}));
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplaySwitching, HdrSwitchKeepsTheModeTheDisplayHad)
{
    // Makes the current mode differ from the stored 60 Hz, so a fall back to the stored mode
    // during the HDR switch would be seen.
    editSim([](SimulatedDisplays &s) { s.monitors[0].current = {1920, 1080, 120}; });
    EXPECT_TRUE(zorvan::runner::changeSystemHdr(ctx, state, &window, true));
    EXPECT_TRUE(hdrOn());
    EXPECT_EQ(currentMode(), (DisplayMode{1920, 1080, 120}));
    EXPECT_TRUE(state.hdrChanged);
    EXPECT_TRUE(zorvan::runner::revertSystemHdr(ctx, state, &window));
    EXPECT_FALSE(hdrOn());
    EXPECT_EQ(currentMode(), (DisplayMode{1920, 1080, 120}));
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplaySwitching, FailedFirstHdrSwitchWithdrawsItsRecord)
{
    editSim([](SimulatedDisplays &s) { s.faults.refuseHdr = true; });
    EXPECT_FALSE(zorvan::runner::changeSystemHdr(ctx, state, &window, true));
    EXPECT_FALSE(state.hdrChanged);
    EXPECT_FALSE(process.hdrHeldByProcess);
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplaySwitching, NoticeDuringAHeldChangeRestoresNothing)
{
    EXPECT_TRUE(setMode({1280, 720, 60}));
    // False means that nothing was restored: the process still holds the mode change, and its
    // record has to stay for a later start.
    EXPECT_FALSE(zorvan::runner::runDisplayRecovery(process, journal));
    EXPECT_EQ(currentMode(), (DisplayMode{1280, 720, 60}));
    EXPECT_EQ(journalDword(QStringLiteral("ModeChanged")), 1u);
}

} // namespace
