/*
 * Checks that display changes recorded in the journal are undone by a later recovery, first from
 * hand-written records and then by cutting whole sequences short. The first tests write raw values
 * under kDisplayJournalKey, run a recovery, and compare the simulated display and the values that
 * remain. JournalCrash plays a list of Steps through the crashing wrappers, where SimulatedCrash
 * unwinds to play(), and then recovers over the plain store and simulation. The store and the
 * simulation carry everything from the crashed process to the next one, since the process state
 * itself is dropped.
 */
#include "tests/runner/display/display_fixture.h"

#include <QDir>

using namespace zorvan::runner;
using namespace zorvan::runner::test;

namespace {

class DisplayJournal : public DisplayFixture
{
protected:
    bool recover(bool modeHeld = false, bool hdrHeld = false)
    {
        // A new backend for each call, so what one recovery leaves for the next passes through the
        // store and the simulation alone.
        zorvan::runner::SystemDisplayRecoveryBackend b(store, sim);
        return zorvan::runner::recoverDisplayChanges(b, modeHeld, hdrHeld);
    }
    void writeDword(const char *name, quint32 v) { store.writeDword(kDisplayJournalKey, QString::fromLatin1(name), v); }
    void writeString(const char *name, const QString &v)
    {
        store.writeString(kDisplayJournalKey, QString::fromLatin1(name), v);
    }
    // A committed format-1 mode record in slot 0 of the standard display.
    void commitModeRecord(DisplayMode before, quint32 eligible = 0)
    {
        writeDword("Version", 1);
        writeString("ModeDeviceName", kDisplay1);
        writeDword("OriginalWidth", quint32(before.width));
        writeDword("OriginalHeight", quint32(before.height));
        writeDword("OriginalRefreshRate", quint32(before.refreshRate));
        writeDword("ModeHandoffPending", 0);
        writeDword("ModeTakeoverEligible", eligible);
        writeDword("ModeRecoverySlot", 0);
        // Goes last, so the record is complete before it is marked as holding a change.
        writeDword("ModeChanged", 1);
    }
    void setCurrent(DisplayMode m)
    {
        // Edits the simulated state directly and leaves the stored mode alone, as if a change had
        // been made by a process that is gone.
        editSim([&](SimulatedDisplays &s) { s.monitors[0].current = m; });
    }
};

TEST_F(DisplayJournal, UnknownFormatIsDeletedWithoutTouchingTheDisplay)
{
    writeDword("Version", 2);
    EXPECT_FALSE(recover());
    EXPECT_TRUE(journalEmpty());
    // The display already has its standard mode, so a mode comparison could not tell whether
    // something was applied; the change counter can.
    EXPECT_EQ(simState().changes, 0);
}

TEST_F(DisplayJournal, OlderFormatIsRestoredAndDeletedWhole)
{
    setCurrent({1280, 720, 60});
    // This layout has no Version value and names its display in DeviceName, with no slot number.
    writeString("DeviceName", kDisplay1);
    writeDword("ModeChanged", 1);
    writeDword("OriginalWidth", 1920);
    writeDword("OriginalHeight", 1080);
    writeDword("OriginalRefreshRate", 60);
    EXPECT_TRUE(recover());
    EXPECT_EQ(currentMode(), (DisplayMode{1920, 1080, 60}));
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplayJournal, BrokenRecordIsResetNotRestored)
{
    setCurrent({1280, 720, 60});
    // A width of 0 makes the record unusable although its other values are fine, so the display
    // must stay at 1280x720.
    commitModeRecord({0, 1080, 60});
    writeDword("HDRChanged", 0);
    EXPECT_FALSE(recover());
    EXPECT_EQ(currentMode(), (DisplayMode{1280, 720, 60}));
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplayJournal, SlotAboveOneIsNotCommitted)
{
    setCurrent({1280, 720, 60});
    commitModeRecord({1920, 1080, 60});
    // The record's data is valid, so the refusal rests on the slot number alone: only 0 and 1 name
    // a slot.
    writeDword("ModeRecoverySlot", 2);
    EXPECT_FALSE(recover());
    EXPECT_EQ(currentMode(), (DisplayMode{1280, 720, 60}));
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplayJournal, PendingHandoffAppliesNewThenPreviousRecord)
{
    // Slot 0 holds the oldest "before" state, slot 1 the one of a handoff that
    // was cut short after the slot switch.
    setCurrent({3840, 2160, 60});
    commitModeRecord({1920, 1080, 60});
    writeString("ModeDeviceNameAlternate", kDisplay1);
    writeDword("OriginalWidthAlternate", 1280);
    writeDword("OriginalHeightAlternate", 720);
    writeDword("OriginalRefreshRateAlternate", 60);
    writeDword("ModePreviousRecoverySlot", 0);
    writeDword("ModeHandoffPending", 1);
    writeDword("ModeRecoverySlot", 1);
    // Recovery undoes the newest change first: slot 1 takes the display from 3840x2160 to
    // 1280x720, then slot 0 takes it to 1920x1080. That makes two changes, and the oldest state is
    // the one that lasts.
    EXPECT_TRUE(recover());
    EXPECT_EQ(currentMode(), (DisplayMode{1920, 1080, 60}));
    EXPECT_EQ(simState().changes, 2);
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplayJournal, AbsentDisplayKeepsTheRecordUntilItReturns)
{
    setCurrent({1280, 720, 60});
    commitModeRecord({1920, 1080, 60});
    editSim([](SimulatedDisplays &s) { s.monitors[0].present = false; });
    EXPECT_FALSE(recover());
    EXPECT_EQ(journalDword(QStringLiteral("ModeChanged")), 1u);
    // The record was committed with 0 here. Recovery could not use it now, so it stays marked as
    // changed but may be taken over by a later change.
    EXPECT_EQ(journalDword(QStringLiteral("ModeTakeoverEligible")), 1u);

    // Only the presence flag was edited, so the display comes back still at 1280x720 and the kept
    // record has something to undo.
    editSim([](SimulatedDisplays &s) { s.monitors[0].present = true; });
    EXPECT_TRUE(recover());
    EXPECT_EQ(currentMode(), (DisplayMode{1920, 1080, 60}));
    EXPECT_TRUE(journalEmpty());
}

TEST_F(DisplayJournal, HeldKindIsLeftAloneWhileTheOtherIsRestored)
{
    setCurrent({1280, 720, 60});
    commitModeRecord({1920, 1080, 60});
    writeString("HDRDeviceName", kDisplay1);
    // The simulated display starts with HDR off, so restoring this record has to switch it on,
    // which makes the restore visible.
    writeDword("OriginalHDREnabled", 1);
    writeDword("HDRRecoverySlot", 0);
    writeDword("HDRChanged", 1);
    EXPECT_TRUE(recover(/*modeHeld=*/true, /*hdrHeld=*/false));
    EXPECT_TRUE(hdrOn());
    EXPECT_EQ(currentMode(), (DisplayMode{1280, 720, 60}));
    EXPECT_EQ(journalDword(QStringLiteral("ModeChanged")), 1u);
    // The value is still there and reads 0, not absent: the HDR record is closed by its own flag,
    // because deleting the whole journal would lose the held mode record.
    EXPECT_EQ(journalDword(QStringLiteral("HDRChanged")), 0u);
}

TEST_F(DisplayJournal, SameBeforeStateTakesTheRecordOver)
{
    commitModeRecord({1920, 1080, 60}, /*eligible=*/1);
    zorvan::runner::SystemDisplayRecoveryBackend b(store, sim);
    // The new change starts from the same 1920x1080 at 60 that the record holds, so the record is
    // claimed in place: it is no longer eligible, the slot stays 0 and no handoff is left pending.
    EXPECT_TRUE(zorvan::runner::recordModeChange(b, kDisplay1, 1920, 1080, 60));
    EXPECT_EQ(journalDword(QStringLiteral("ModeTakeoverEligible")), 0u);
    EXPECT_EQ(journalDword(QStringLiteral("ModeRecoverySlot")), 0u);
    // Accepts both an absent value and 0, as either means that no handoff is under way.
    EXPECT_FALSE(journalDword(QStringLiteral("ModeHandoffPending")).value_or(0));
}

TEST_F(DisplayJournal, HeldRecordOfAnotherStateRefusesANewOne)
{
    commitModeRecord({1920, 1080, 60}, /*eligible=*/0);
    zorvan::runner::SystemDisplayRecoveryBackend b(store, sim);
    // The before state differs from the record and the record is not eligible, so the call must
    // fail. Overwriting it would lose 1920x1080, the state the display has to return to.
    EXPECT_FALSE(zorvan::runner::recordModeChange(b, kDisplay1, 1280, 720, 60));
    EXPECT_EQ(journalDword(QStringLiteral("OriginalWidth")), 1920u);
}

TEST_F(DisplayJournal, NestedRecoveryReturnsAtOnce)
{
    zorvan::runner::DisplayProcessState state;
    zorvan::runner::SystemDisplayRecoveryBackend b(store, sim);
    // Set by hand to stand for an outer recovery in progress; the inner call must return without
    // applying or deleting anything.
    state.recoveryRunning = true;
    setCurrent({1280, 720, 60});
    commitModeRecord({1920, 1080, 60});
    EXPECT_FALSE(zorvan::runner::runDisplayRecovery(state, b));
    EXPECT_EQ(currentMode(), (DisplayMode{1280, 720, 60}));
    state.recoveryRunning = false;
    EXPECT_TRUE(zorvan::runner::runDisplayRecovery(state, b));
    // The guard has to be released when a recovery ends, or every later one in this process would
    // return at once.
    EXPECT_FALSE(state.recoveryRunning);
}

TEST_F(DisplayJournal, UnreadableValuesCountAsAbsent)
{
    commitModeRecord({1920, 1080, 60});
    // A width of 3 bytes and a device name of only NULs do not read.
    store.setValue(kDisplayJournalKey, QStringLiteral("OriginalWidth"), RegValue{RegType::dword, QByteArray(3, '\1')});
    quint32 v = 0;
    zorvan::runner::SystemDisplayRecoveryBackend b(store, sim);
    EXPECT_FALSE(b.readDword(QStringLiteral("OriginalWidth"), v));
    store.setValue(kDisplayJournalKey, QStringLiteral("ModeDeviceName"),
                   RegValue{RegType::string, QByteArray(4, '\0')});
    QString s;
    EXPECT_FALSE(b.readString(QStringLiteral("ModeDeviceName"), s));
    // These bytes would read as the text D, one UTF-16 unit followed by a terminator, so only the
    // binary type makes the read fail.
    store.setValue(kDisplayJournalKey, QStringLiteral("ModeDeviceName"), RegValue::binary(QByteArray("D\0\0\0", 4)));
    EXPECT_FALSE(b.readString(QStringLiteral("ModeDeviceName"), s));
}

// ---- crash at every step of the recorded sequences ---------------------------

enum class Op {
    // This and notice both call runDisplayRecovery. This one replaces the Process first, so
    // nothing counts as held, while notice runs in the process that may still hold a change.
    startRun,
    setMode,
    restoreMode,
    setHdr,
    restoreHdr,
    notice,
    // The refuse and allow steps edit the simulation directly, past the crashing wrappers, so they
    // use up no budget and are not crash points.
    refuseApply,
    allowApply,
    refuseHdr,
    allowHdr,
    refuseMode
};

// The mode is read only by setMode and refuseMode, and the flag only by setHdr; the other steps
// ignore both.
struct Step
{
    Op op;
    DisplayMode mode{};
    bool on = false;
};

struct Sequence
{
    const char *name;
    std::vector<Step> steps;
    std::vector<DisplayMode> allowedModes; // final modes that count as a recorded "before" state
    std::vector<bool> allowedHdr;
};

// GoogleTest finds this overload by argument lookup and prints the sequence's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Sequence &s, std::ostream *os)
{
    *os << s.name;
}

// The mode standardMonitor() starts with, both as current and as stored. The three below are also
// in its mode list, so a refusal comes from a fault step and not from an unknown mode.
const DisplayMode O{1920, 1080, 60};
const DisplayMode A{1280, 720, 60};
const DisplayMode B{3840, 2160, 60};
const DisplayMode C24{1920, 1080, 24};

Step run()
{
    return {Op::startRun};
}
Step setMode(DisplayMode m)
{
    return {Op::setMode, m};
}
Step restoreMode()
{
    return {Op::restoreMode};
}
Step setHdr(bool on)
{
    return {Op::setHdr, {}, on};
}
Step restoreHdr()
{
    return {Op::restoreHdr};
}
Step notice()
{
    return {Op::notice};
}
Step fault(Op op, DisplayMode m = {})
{
    return {op, m};
}

// Each sequence begins with run(), because the steps after it use the Process that it creates. The
// allowed lists cover the full run and its crash points alike. In UnrestorableThenHandoffSucceeds
// the display goes from O to A, and the second start cannot undo that, so O stays recorded.
// Setting B then starts from A, so O and A are both recorded before states. When B is refused, as
// in UnrestorableThenHandoffFails, only O may result.
const Sequence kSequences[] = {
        {"ChangeAndRestore", {run(), setMode(A), restoreMode()}, {O}, {false}},
        {"ChangeThenNextStartRestores", {run(), setMode(A), run()}, {O}, {false}},
        {"TwoChangesThenRestore", {run(), setMode(A), setMode(B), restoreMode()}, {O}, {false}},
        {"StandardRateThroughStoredSetting", {run(), setMode(C24), run()}, {O}, {false}},
        {"RefusedFirstChangeLeavesNothing", {run(), fault(Op::refuseMode, A), setMode(A), run()}, {O}, {false}},
        {"NoticeWhileHoldingTheChange",
         {run(), setMode(A), notice(), setHdr(true), notice(), restoreMode(), run()},
         {O},
         {false}},
        {"HdrChangeAndRestore", {run(), setHdr(true), restoreHdr()}, {O}, {false}},
        {"HdrChangeThenNextStartRestores", {run(), setHdr(true), run()}, {O}, {false}},
        {"ModeAndHdrThenNextStartRestores", {run(), setMode(A), setHdr(true), run()}, {O}, {false}},
        {"UnrestorableThenHandoffSucceeds",
         {run(), setMode(A), fault(Op::refuseApply), run(), fault(Op::allowApply), setMode(B), run()},
         {O, A},
         {false}},
        {"UnrestorableThenHandoffFails",
         {run(), setMode(A), fault(Op::refuseApply), run(), fault(Op::allowApply), fault(Op::refuseMode, B), setMode(B),
          run()},
         {O},
         {false}},
        {"HdrUnrestorableThenHandoff",
         {run(), setHdr(true), fault(Op::refuseHdr), run(), fault(Op::allowHdr), setHdr(true), setMode(A), run()},
         {O},
         {false, true}},
};

// Kept in memory because a sequence of n steps is played n + 1 times, once in full and once for
// each crash point.
class JournalCrash : public MemoryDisplayFixture, public ::testing::WithParamInterface<Sequence>
{
protected:
    // Puts back the standard monitor's modes, clears the fault switches and empties the journal,
    // so one crash point cannot influence the next.
    void resetWorld()
    {
        store.clear();
        SimulatedDisplays displays;
        displays.monitors.push_back(standardMonitor());
        sim.setState(displays);
    }

    // Runs the sequence; returns false when it "crashed".
    bool play(const Sequence &seq, CrashBudget &budget)
    {
        // The wrappers, the journal backend and the Process live only in this call, while the
        // store and the simulation belong to the fixture. On return the process is gone and its
        // traces stay.
        CrashingKeyStore crashingStore(store, budget);
        CrashingDisplays displays(sim, budget);
        zorvan::runner::SystemDisplayRecoveryBackend journal(crashingStore, displays);
        std::unique_ptr<Process> p;
        try {
            for (const Step &s : seq.steps) {
                // Built anew for each step because startRun frees the old Process, and a context
                // kept across steps would still point to its state. The dummy state only fills in
                // until the first startRun.
                zorvan::runner::DisplayContext ctx{p ? p->state : dummy.state, displays, journal};
                switch (s.op) {
                case Op::startRun:
                    p = std::make_unique<Process>();
                    zorvan::runner::runDisplayRecovery(p->state, journal);
                    break;
                case Op::setMode:
                    // The result is ignored here and in the other steps, since some sequences make
                    // a step fail on purpose; the state after recovery is what gets judged.
                    zorvan::runner::changeDisplayMode(ctx, p->modes, &window, s.mode.width, s.mode.height,
                                                      s.mode.refreshRate);
                    break;
                case Op::restoreMode:
                    zorvan::runner::revertDisplayMode(ctx, p->modes);
                    break;
                case Op::setHdr:
                    zorvan::runner::changeSystemHdr(ctx, p->modes, &window, s.on);
                    break;
                case Op::restoreHdr:
                    zorvan::runner::revertSystemHdr(ctx, p->modes, &window);
                    break;
                case Op::notice:
                    zorvan::runner::runDisplayRecovery(p->state, journal);
                    break;
                case Op::refuseApply:
                    editSim([](SimulatedDisplays &d) { d.faults.refuseApply = true; });
                    break;
                case Op::allowApply:
                    editSim([](SimulatedDisplays &d) { d.faults.refuseApply = false; });
                    break;
                case Op::refuseHdr:
                    editSim([](SimulatedDisplays &d) { d.faults.refuseHdr = true; });
                    break;
                case Op::allowHdr:
                    editSim([](SimulatedDisplays &d) { d.faults.refuseHdr = false; });
                    break;
                case Op::refuseMode:
                    editSim([&](SimulatedDisplays &d) { d.faults.refusedModes.push_back(s.mode); });
                    break;
                }
            }
        } catch (const SimulatedCrash &) {
            // Only the simulated crash is caught, so any other exception still fails the test.
            return false;
        }
        return true;
    }

    // The next start after the crash, with the displays working again.
    void recoverAndCheck(const Sequence &seq, const std::string &where, bool crashed)
    {
        editSim([](SimulatedDisplays &d) { d.faults = {}; });
        Process next;
        // Uses the plain store and simulation, so this recovery spends no budget and cannot crash
        // itself.
        zorvan::runner::SystemDisplayRecoveryBackend journal(store, sim);
        zorvan::runner::runDisplayRecovery(next.state, journal);
        const DisplayMode mode = currentMode();
        EXPECT_NE(std::find(seq.allowedModes.begin(), seq.allowedModes.end(), mode), seq.allowedModes.end())
                << where << ": display left at " << mode.width << "x" << mode.height << "@" << mode.refreshRate;
        EXPECT_NE(std::find(seq.allowedHdr.begin(), seq.allowedHdr.end(), hdrOn()), seq.allowedHdr.end())
                << where << ": HDR left " << hdrOn();
        EXPECT_TRUE(journalEmpty()) << where << ": journal not empty after recovery";
        // A crash between the two writes of the lasting setting (the path for
        // standard rates) leaves it changed: the journal does not cover it.
        if (!crashed) {
            EXPECT_EQ(simState().monitors[0].stored, O) << where << ": lasting setting changed";
        }
    }

    Process dummy;
};

TEST_P(JournalCrash, EveryCrashPointRecoversToABeforeState)
{
    const Sequence &seq = GetParam();
    // The default budget is negative, so this run goes to its end and only counts steps.
    CrashBudget full;
    ASSERT_TRUE(play(seq, full));
    recoverAndCheck(seq, "without crash", false);
    const int steps = full.taken;
    ASSERT_GT(steps, 0);
    // A budget of k lets k steps finish and crashes at the next one. With 5 steps, k runs from 0
    // to 4 and each play must crash; k = 5 would be the full run already checked above.
    for (int k = 0; k < steps; ++k) {
        resetWorld();
        CrashBudget budget{k};
        EXPECT_FALSE(play(seq, budget)) << "crash point " << k;
        recoverAndCheck(seq, "crash after " + std::to_string(k) + " of " + std::to_string(steps) + " steps", true);
        // Stops at the earliest failing crash point instead of adding a message for each later
        // one.
        if (HasFailure())
            break;
    }
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, JournalCrash, ::testing::ValuesIn(kSequences),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
