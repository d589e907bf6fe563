/*
 * Journals the display mode and HDR state to go back to, so that a later recovery can restore
 * them. Both kinds share the same code, with a Kind giving the value names. Each kind has two
 * slots: a fresh record goes to slot 0, while one that takes over from a committed record goes to
 * the other slot, and the recovery slot value is switched last. The finish functions then confirm
 * or undo the takeover, and recovery applies what is left and releases it. The order of writes
 * matters throughout, as the process may end between any two. Once both changed flags read 0, the
 * whole journal is deleted.
 */
#include "runner/display/display_journal.h"

#include "runner/display/display_environment.h"
#include "runner/key_store.h"

#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace zorvan::runner {

DisplayProcessState &displayProcessState()
{
    static DisplayProcessState state;
    return state;
}

// Both the check for an existing journal and its deletion go by this list, so a value stored under
// a name that is not in it would survive clearing.
const QStringList &journalValueNames()
{
    static const QStringList names{
            QStringLiteral("Version"),
            QStringLiteral("ModeDeviceName"),
            QStringLiteral("DeviceName"),
            QStringLiteral("HDRDeviceName"),
            QStringLiteral("OriginalRefreshRate"),
            QStringLiteral("OriginalWidth"),
            QStringLiteral("OriginalHeight"),
            QStringLiteral("OriginalHDREnabled"),
            QStringLiteral("ModeChanged"),
            QStringLiteral("HDRChanged"),
            QStringLiteral("ModeTakeoverEligible"),
            QStringLiteral("HDRTakeoverEligible"),
            QStringLiteral("ModeRecoverySlot"),
            QStringLiteral("HDRRecoverySlot"),
            QStringLiteral("ModeDeviceNameAlternate"),
            QStringLiteral("HDRDeviceNameAlternate"),
            QStringLiteral("OriginalRefreshRateAlternate"),
            QStringLiteral("OriginalWidthAlternate"),
            QStringLiteral("OriginalHeightAlternate"),
            QStringLiteral("OriginalHDREnabledAlternate"),
            QStringLiteral("ModeHandoffPending"),
            QStringLiteral("HDRHandoffPending"),
            QStringLiteral("ModePreviousRecoverySlot"),
            QStringLiteral("HDRPreviousRecoverySlot"),
    };
    return names;
}

// ---- system backend ---------------------------------------------------------

SystemDisplayRecoveryBackend::SystemDisplayRecoveryBackend(zorvan::runner::KeyStore &store,
                                                           zorvan::runner::DisplayBackend &displays)
    : m_store(store), m_displays(displays)
{}

bool SystemDisplayRecoveryBackend::hasJournalValues()
{
    return m_store.hasAnyValue(zorvan::runner::kDisplayJournalKey, journalValueNames());
}

// Leaves `value` untouched when the store has nothing under the name; readString does the same.
bool SystemDisplayRecoveryBackend::readDword(const QString &name, quint32 &value)
{
    const auto v = m_store.readDword(zorvan::runner::kDisplayJournalKey, name);
    if (v)
        value = *v;
    return v.has_value();
}

bool SystemDisplayRecoveryBackend::readString(const QString &name, QString &value)
{
    const auto v = m_store.readString(zorvan::runner::kDisplayJournalKey, name);
    if (v)
        value = *v;
    return v.has_value();
}

bool SystemDisplayRecoveryBackend::writeDword(const QString &name, quint32 value)
{
    return m_store.writeDword(zorvan::runner::kDisplayJournalKey, name, value);
}

bool SystemDisplayRecoveryBackend::writeString(const QString &name, const QString &value)
{
    return m_store.writeString(zorvan::runner::kDisplayJournalKey, name, value);
}

// A display counts as present when its current mode can be read.
bool SystemDisplayRecoveryBackend::isDisplayPresent(const QString &device)
{
    return m_displays.currentMode(device).has_value();
}

bool SystemDisplayRecoveryBackend::applyDisplayMode(const QString &device, quint32 width, quint32 height,
                                                    quint32 refreshRate)
{
    return m_displays.applyMode(device, DisplayMode{qint32(width), qint32(height), qint32(refreshRate)});
}

bool SystemDisplayRecoveryBackend::applyHdrState(const QString &device, bool enabled)
{
    const auto target = m_displays.findDisplayTarget(device);
    if (!target)
        return false;
    // Read before the switch, because afterwards the mode may already be a different one. An
    // unreadable mode becomes 0x0@0, and the zero refresh rate below then means there is nothing
    // to reapply.
    const DisplayMode before = m_displays.currentMode(device).value_or(DisplayMode{});
    if (!m_displays.setHdrState(*target, enabled))
        return false;
    if (before.refreshRate == 0)
        return true;
    // The switch may have changed the mode; keep the one the display had.
    return m_displays.applyMode(device, before);
}

// Writes 0 instead of deleting the value, because a missing flag does not count as zero when the
// journal is checked for being idle.
bool SystemDisplayRecoveryBackend::resetValue(const QString &name)
{
    return writeDword(name, 0);
}

bool SystemDisplayRecoveryBackend::clearJournal()
{
    return m_store.deleteValues(zorvan::runner::kDisplayJournalKey, journalValueNames());
}

// ---- journal operations -----------------------------------------------------

namespace {

// The names of one kind of record (mode or HDR). A record is a device and its
// values: width, height and refresh rate, or the HDR state.
struct Kind
{
    // Selects how values are validated and which display call restores them.
    bool mode;
    QString changed, recoverySlot, eligible, pending, previousSlot;
    // Index 0 is the plain slot, index 1 the alternate one; the stored slot numbers are these
    // indexes.
    std::array<QString, 2> device;
    // For a mode the order is width, height, refresh rate. recordModeChange fills records in that
    // order and applyRecord reads them by position, so all three must agree.
    std::array<std::vector<QString>, 2> values;
    QString otherChanged;
};

const Kind &modeKind()
{
    static const Kind k{
            true,
            QStringLiteral("ModeChanged"),
            QStringLiteral("ModeRecoverySlot"),
            QStringLiteral("ModeTakeoverEligible"),
            QStringLiteral("ModeHandoffPending"),
            QStringLiteral("ModePreviousRecoverySlot"),
            {QStringLiteral("ModeDeviceName"), QStringLiteral("ModeDeviceNameAlternate")},
            {std::vector<QString>{QStringLiteral("OriginalWidth"), QStringLiteral("OriginalHeight"),
                                  QStringLiteral("OriginalRefreshRate")},
             std::vector<QString>{QStringLiteral("OriginalWidthAlternate"), QStringLiteral("OriginalHeightAlternate"),
                                  QStringLiteral("OriginalRefreshRateAlternate")}},
            QStringLiteral("HDRChanged"),
    };
    return k;
}

const Kind &hdrKind()
{
    static const Kind k{
            false,
            QStringLiteral("HDRChanged"),
            QStringLiteral("HDRRecoverySlot"),
            QStringLiteral("HDRTakeoverEligible"),
            QStringLiteral("HDRHandoffPending"),
            QStringLiteral("HDRPreviousRecoverySlot"),
            {QStringLiteral("HDRDeviceName"), QStringLiteral("HDRDeviceNameAlternate")},
            {std::vector<QString>{QStringLiteral("OriginalHDREnabled")},
             std::vector<QString>{QStringLiteral("OriginalHDREnabledAlternate")}},
            QStringLiteral("ModeChanged"),
    };
    return k;
}

const QString kVersion = QStringLiteral("Version");
const QString kDeviceName = QStringLiteral("DeviceName");

// The comparison covers device and values; recordChange uses it to recognise a record that is
// already committed.
struct Record
{
    QString device;
    std::vector<quint32> values;
    bool operator==(const Record &) const = default;
};

std::optional<quint32> readDword(DisplayRecoveryBackend &b, const QString &name)
{
    quint32 v = 0;
    if (!b.readDword(name, v))
        return std::nullopt;
    return v;
}

// A mode needs every number above zero, so 1920x1080@0 is refused; an HDR state may only be 0 or
// 1.
bool valuesValid(const Kind &k, const std::vector<quint32> &values)
{
    for (quint32 v : values) {
        if (k.mode ? v == 0 : v > 1)
            return false;
    }
    return true;
}

// The record of a slot when it is valid; `deviceValue` names the value that
// holds the device instead of the slot's own (the older format's "DeviceName").
std::optional<Record> readSlot(DisplayRecoveryBackend &b, const Kind &k, int slot, const QString &deviceValue = {})
{
    Record r;
    if (!b.readString(deviceValue.isEmpty() ? k.device[slot] : deviceValue, r.device))
        return std::nullopt;
    // One missing value voids the whole record, so a partly written slot is not restored.
    for (const QString &name : k.values[slot]) {
        const auto v = readDword(b, name);
        if (!v)
            return std::nullopt;
        r.values.push_back(*v);
    }
    if (!valuesValid(k, r.values))
        return std::nullopt;
    return r;
}

// A failure can leave the slot half written. Callers therefore write only to a slot that is not in
// force, and commit it afterwards.
bool writeSlot(DisplayRecoveryBackend &b, const Kind &k, int slot, const Record &r)
{
    if (!b.writeString(k.device[slot], r.device))
        return false;
    for (std::size_t i = 0; i < r.values.size(); ++i) {
        if (!b.writeDword(k.values[slot][i], r.values[i]))
            return false;
    }
    return true;
}

struct Committed
{
    int slot;
    Record record;
};

std::optional<Committed> committedRecord(DisplayRecoveryBackend &b, const Kind &k)
{
    // A missing value compares unequal to 1, so without a version or changed flag nothing is
    // committed.
    if (readDword(b, kVersion) != 1u || readDword(b, k.changed) != 1u)
        return std::nullopt;
    // A missing slot number means slot 0; anything above 1 is refused, as it would index past the
    // two slots.
    const quint32 slot = readDword(b, k.recoverySlot).value_or(0);
    if (slot > 1)
        return std::nullopt;
    auto record = readSlot(b, k, int(slot));
    if (!record)
        return std::nullopt;
    return Committed{int(slot), *record};
}

// Both flags must be present and 0: a missing one reads as nothing, not as zero.
bool bothFlagsZero(DisplayRecoveryBackend &b)
{
    return readDword(b, QStringLiteral("ModeChanged")) == 0u && readDword(b, QStringLiteral("HDRChanged")) == 0u;
}

// Puts the record committed before a handoff back in force: "slot back, then
// eligible, and only if both worked the pending flag off".
bool rollBackHandoff(DisplayRecoveryBackend &b, const Kind &k)
{
    // Without a valid earlier slot nothing is written. The pending flag goes off last, so after a
    // failed write the next recovery still sees the handoff and reads both slots.
    const auto previous = readDword(b, k.previousSlot);
    if (!previous || *previous >= 2)
        return false;
    return b.writeDword(k.recoverySlot, *previous) && b.writeDword(k.eligible, 1) && b.writeDword(k.pending, 0);
}

bool releaseKind(DisplayRecoveryBackend &b, const Kind &k)
{
    return releaseRecord(b, k.changed, k.eligible, k.pending);
}

// Leaves the changed flag at 0, or at 1 with a readable committed record behind it. A missing flag
// is written as 0, and a 5, or a 1 without a valid record, is reset to 0.
bool normalizeFlag(DisplayRecoveryBackend &b, const Kind &k)
{
    const auto flag = readDword(b, k.changed);
    if (!flag)
        return b.writeDword(k.changed, 0);
    if (*flag == 0)
        return true;
    if (*flag == 1 && committedRecord(b, k))
        return true;
    return b.resetValue(k.changed);
}

// Must run before the display is changed, with the state to return to. Without a committed record
// it writes a fresh one; with one, it either joins the same record or takes over a different one
// that is marked eligible.
bool recordChange(DisplayRecoveryBackend &b, const Kind &k, const Record &record)
{
    if (record.device.isEmpty() || !valuesValid(k, record.values))
        return false;
    // The other kind's flag is put in order too, since a missing one would keep the journal from
    // ever counting as idle.
    if (!normalizeFlag(b, k.mode ? hdrKind() : modeKind()))
        return false;

    if (const auto committed = committedRecord(b, k)) {
        const auto pending = readDword(b, k.pending);
        if (pending && *pending != 0)
            return false; // an earlier handoff is unfinished
        if (committed->record == record)
            return b.writeDword(k.eligible, 0); // this process now holds the existing record
        if (readDword(b, k.eligible) != 1u)
            return false; // held elsewhere or awaiting recovery
        // With slot 0 committed, the new record goes to slot 1, the previous slot becomes 0,
        // eligible 0, pending 1, and only then does the recovery slot become 1. Until pending is
        // set, an interruption leaves slot 0 in force, untouched.
        const int s = committed->slot;
        const int o = 1 - s;
        if (!b.writeDword(kVersion, 1) || !writeSlot(b, k, o, record) || !b.writeDword(k.previousSlot, quint32(s))
            || !b.writeDword(k.eligible, 0))
            return false;
        // The committed slot has not moved yet, so making it eligible again is enough to undo the
        // attempt.
        if (!b.writeDword(k.pending, 1)) {
            b.writeDword(k.eligible, 1);
            return false;
        }
        if (!b.writeDword(k.recoverySlot, quint32(o))) {
            rollBackHandoff(b, k);
            return false;
        }
        return true;
    }

    // A fresh record in slot 0; it counts only once the changed flag is written last.
    return b.resetValue(k.changed) && b.writeDword(kVersion, 1) && writeSlot(b, k, 0, record)
            && b.writeDword(k.pending, 0) && b.writeDword(k.eligible, 0) && b.writeDword(k.recoverySlot, 0)
            && b.writeDword(k.changed, 1);
}

// Settles a recorded change once its outcome is known. Success only clears the pending flag and
// keeps the new record; failure returns to the earlier record of a handoff, or withdraws a fresh
// one. A pending value above 1 is refused in both cases.
bool finishHandoff(DisplayRecoveryBackend &b, const Kind &k, bool succeeded)
{
    const auto pending = readDword(b, k.pending);
    if (succeeded) {
        // A fresh record has no handoff to confirm and simply stays committed.
        if (!pending || *pending == 0)
            return true;
        if (*pending > 1)
            return false;
        return b.writeDword(k.pending, 0);
    }
    if (pending == 1u)
        return rollBackHandoff(b, k);
    if (pending && *pending > 1)
        return false;
    // No handoff: withdraw the record written for the failed change.
    return releaseKind(b, k);
}

// What the recovery found for one kind.
struct Plan
{
    bool restorable = false;
    bool handoff = false;
    Record record; // the committed record, or the new one of a handoff
    Record previous; // during a handoff: the record committed before it
};

// Reads what can be restored without touching the display. `format1` selects the slot layout,
// otherwise the older single record is read; `held` means this process still uses the record, so
// its flag is left alone.
Plan planKind(DisplayRecoveryBackend &b, const Kind &k, bool format1, bool held)
{
    Plan plan;
    const auto changed = readDword(b, k.changed);
    if (changed == 1u) {
        if (format1) {
            const auto pending = readDword(b, k.pending);
            if (pending && *pending > 1) {
                // not restorable
            } else if (pending == 1u) {
                plan.handoff = true;
                const auto p = readDword(b, k.previousSlot);
                if (p && *p <= 1) {
                    // The new record lies in the slot opposite the previous one: previous 0 means
                    // new 1. The recovery slot is not consulted, because the handoff may have
                    // stopped before it was switched.
                    const auto fresh = readSlot(b, k, 1 - int(*p));
                    const auto previous = readSlot(b, k, int(*p));
                    if (fresh && previous) {
                        plan.restorable = true;
                        plan.record = *fresh;
                        plan.previous = *previous;
                    }
                }
            } else if (const auto committed = committedRecord(b, k)) {
                plan.restorable = true;
                plan.record = committed->record;
            }
        } else if (const auto older = readSlot(b, k, 0, kDeviceName)) {
            plan.restorable = true;
            plan.record = *older;
        }
    }
    // Resets a flag that is missing, above 1, or 1 with nothing restorable behind it. Otherwise it
    // would block the clearing of the journal.
    if (!held && (!changed || *changed > 1 || (*changed == 1 && !plan.restorable)))
        b.resetValue(k.changed);
    return plan;
}

bool applyRecord(DisplayRecoveryBackend &b, const Kind &k, const Record &r)
{
    // A disconnected display makes the restore fail, which keeps the record until the display is
    // back.
    if (!b.isDisplayPresent(r.device))
        return false;
    if (k.mode)
        return b.applyDisplayMode(r.device, r.values[0], r.values[1], r.values[2]);
    return b.applyHdrState(r.device, r.values[0] != 0);
}

// Restores one kind; false when the record stays for a later recovery.
bool restoreKind(DisplayRecoveryBackend &b, const Kind &k, const Plan &plan)
{
    const bool t = applyRecord(b, k, plan.record);
    // During a handoff the older "before" state is applied last, so the
    // display ends as it was before the first change.
    const bool u = !plan.handoff || applyRecord(b, k, plan.previous);
    // The record is given up only when every step worked, the release included.
    if (t && u && releaseKind(b, k))
        return true;
    // After a failed handoff the earlier record is in force again. In both cases the record ends
    // up eligible, so a later change may take it over.
    if (plan.handoff)
        rollBackHandoff(b, k);
    else
        b.writeDword(k.eligible, 1);
    return false;
}

} // namespace

bool recordModeChange(DisplayRecoveryBackend &backend, const QString &device, quint32 width, quint32 height,
                      quint32 refreshRate)
{
    return recordChange(backend, modeKind(), Record{device, {width, height, refreshRate}});
}

bool recordHdrChange(DisplayRecoveryBackend &backend, const QString &device, bool enabled)
{
    return recordChange(backend, hdrKind(), Record{device, {enabled ? 1u : 0u}});
}

bool finishModeHandoff(DisplayRecoveryBackend &backend, bool succeeded)
{
    return finishHandoff(backend, modeKind(), succeeded);
}

bool finishHdrHandoff(DisplayRecoveryBackend &backend, bool succeeded)
{
    return finishHandoff(backend, hdrKind(), succeeded);
}

bool releaseRecord(DisplayRecoveryBackend &backend, const QString &changedName, const QString &eligibleName,
                   const QString &pendingName)
{
    // The changed flag goes last: if an earlier write fails, it still reads 1 and the record is
    // not forgotten.
    if (!backend.writeDword(pendingName, 0) || !backend.writeDword(eligibleName, 0) || !backend.resetValue(changedName))
        return false;
    clearJournalIfIdle(backend);
    return true;
}

bool normalizeModeFlag(DisplayRecoveryBackend &backend)
{
    return normalizeFlag(backend, modeKind());
}
bool normalizeHdrFlag(DisplayRecoveryBackend &backend)
{
    return normalizeFlag(backend, hdrKind());
}

// The result tells whether both flags were zero, not whether the deletion worked.
bool clearJournalIfIdle(DisplayRecoveryBackend &backend)
{
    if (!bothFlagsZero(backend))
        return false;
    backend.clearJournal();
    return true;
}

// Returns true only when at least one kind was restored and none failed; an empty or discarded
// journal gives false. A held kind is planned but not restored.
bool recoverDisplayChanges(DisplayRecoveryBackend &backend, bool modeHeld, bool hdrHeld)
{
    if (!backend.hasJournalValues())
        return false;
    const auto version = readDword(backend, kVersion);
    // A journal of any other version is deleted unread, as its values cannot be interpreted here.
    if (version && *version != 1) {
        backend.clearJournal();
        return false;
    }
    const bool format1 = version.has_value();
    QString olderDevice;
    // Without a version only the older format is possible, and that one needs its device name.
    if (!format1 && !backend.readString(kDeviceName, olderDevice)) {
        backend.clearJournal();
        return false;
    }

    // Both plans are made before anything is restored, so that unusable flags are already 0 when
    // the release of one kind checks whether the journal is idle.
    const Plan mode = planKind(backend, modeKind(), format1, modeHeld);
    const Plan hdr = planKind(backend, hdrKind(), format1, hdrHeld);
    const bool restoreMode = mode.restorable && !modeHeld;
    const bool restoreHdr = hdr.restorable && !hdrHeld;
    if (!restoreMode && !restoreHdr) {
        clearJournalIfIdle(backend);
        return false;
    }
    bool result = true;
    if (restoreMode && !restoreKind(backend, modeKind(), mode))
        result = false;
    // HDR is tried even when restoring the mode failed; each kind keeps or releases its own
    // record.
    if (restoreHdr && !restoreKind(backend, hdrKind(), hdr))
        result = false;
    return result;
}

bool runDisplayRecovery(DisplayProcessState &state, DisplayRecoveryBackend &backend)
{
    // Held for the whole recovery, so the held flags passed on below are read under the same lock.
    std::lock_guard lock(state.displayLock);
    if (state.recoveryRunning)
        return false;
    state.recoveryRunning = true;
    // Declared after the lock and so destroyed before it: the flag is reset on every way out while
    // the lock is still held.
    struct Clear
    {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{state.recoveryRunning};
    return recoverDisplayChanges(backend, state.modeHeldByProcess, state.hdrHeldByProcess);
}

bool runDisplayRecovery()
{
    SystemDisplayRecoveryBackend backend(zorvan::runner::userKeyStore(), zorvan::runner::displayBackend());
    return runDisplayRecovery(displayProcessState(), backend);
}

} // namespace zorvan::runner
