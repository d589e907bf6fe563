#include "runner/display/display_modes.h"

#include <algorithm>

namespace zorvan::runner {

std::vector<DisplayMode> listDisplayModes(DisplayBackend &displays, QWindow *window)
{
    const QString device = displays.monitorDeviceOfWindow(window);
    if (device.isEmpty())
        return {};
    std::vector<DisplayMode> modes = displays.enumerateModes(device);
    std::sort(modes.begin(), modes.end());
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return modes;
}

DisplayMode currentDisplayMode(DisplayBackend &displays, QWindow *window)
{
    const QString device = displays.monitorDeviceOfWindow(window);
    if (device.isEmpty())
        return {};
    return displays.currentMode(device).value_or(DisplayMode{});
}

namespace {

std::optional<zorvan::runner::AdvancedColorInfo> colorInfo(DisplayBackend &displays, QWindow *window)
{
    const QString device = displays.monitorDeviceOfWindow(window);
    if (device.isEmpty())
        return std::nullopt;
    const auto target = displays.findDisplayTarget(device);
    if (!target)
        return std::nullopt;
    return displays.advancedColorInfo(*target);
}

bool isStandardRate(qint32 rate)
{
    return rate == 24 || rate == 48 || rate == 60;
}

// The journal names of one kind of change.
struct KindNames
{
    QString changed, eligible, pending;
};
const KindNames kModeNames{QStringLiteral("ModeChanged"), QStringLiteral("ModeTakeoverEligible"),
                           QStringLiteral("ModeHandoffPending")};
const KindNames kHdrNames{QStringLiteral("HDRChanged"), QStringLiteral("HDRTakeoverEligible"),
                          QStringLiteral("HDRHandoffPending")};

// A failed first change: withdraw its record (or leave it to the recovery).
void withdrawFirstChange(DisplayContext &ctx, bool (*finish)(DisplayRecoveryBackend &, bool), bool &held,
                         const KindNames &names)
{
    const bool withdrawn = finish(ctx.journal, false);
    held = false;
    if (!withdrawn)
        ctx.journal.writeDword(names.eligible, 1);
}

// A successful restore: the change is over and its record released.
bool releaseRestored(DisplayContext &ctx, bool &changed, bool &held, const KindNames &names)
{
    changed = false;
    const bool released = releaseRecord(ctx.journal, names.changed, names.eligible, names.pending);
    held = false;
    if (!released)
        ctx.journal.writeDword(names.eligible, 1);
    return true;
}

// A failed restore: the change stays, its record goes to the recovery.
bool giveUpRestore(DisplayContext &ctx, bool &held, const KindNames &names)
{
    held = false;
    ctx.journal.writeDword(names.eligible, 1);
    return false;
}

} // namespace

bool isHdrSupported(DisplayBackend &displays, QWindow *window)
{
    const auto info = colorInfo(displays, window);
    return info && info->hdrSupported;
}

bool isHdrEnabled(DisplayBackend &displays, QWindow *window)
{
    const auto info = colorInfo(displays, window);
    return info && info->hdrEnabled;
}

bool changeDisplayMode(DisplayContext &ctx, DisplayModeState &state, QWindow *window, qint32 width, qint32 height,
                       qint32 refreshRate)
{
    std::lock_guard lock(ctx.process.displayLock);
    const QString device = ctx.displays.monitorDeviceOfWindow(window);
    if (device.isEmpty())
        return false;
    const bool first = !state.modeChanged;
    if (first) {
        state.modeDevice = ctx.displays.monitorDeviceOfWindow(window);
        if (state.modeDevice.isEmpty())
            return false;
        state.originalMode = ctx.displays.currentMode(state.modeDevice).value_or(DisplayMode{});
    }
    const DisplayMode &original = state.originalMode;
    if (state.modeDevice.isEmpty() || original.width == 0 || original.height == 0 || original.refreshRate == 0)
        return false;
    if (!recordModeChange(ctx.journal, state.modeDevice, quint32(original.width), quint32(original.height),
                          quint32(original.refreshRate)))
        return false;
    ctx.process.modeHeldByProcess = true;

    const DisplayMode target{width, height, refreshRate};
    bool applied = false;
    if (isStandardRate(refreshRate)) {
        // Some drivers pick the exact rate (23.976 and the like) only through the
        // lasting setting: store the mode, apply it, then put the setting back.
        if (const auto stored = ctx.displays.storedMode(device)) {
            if (ctx.displays.storeMode(device, target)) {
                applied = ctx.displays.applyStoredMode(device);
                ctx.displays.storeMode(device, *stored);
            }
        }
    }
    if (!applied)
        applied = ctx.displays.applyMode(device, target);

    if (applied) {
        finishModeHandoff(ctx.journal, true);
        state.modeChanged = true;
        return true;
    }
    if (first)
        withdrawFirstChange(ctx, finishModeHandoff, ctx.process.modeHeldByProcess, kModeNames);
    return false;
}

bool revertDisplayMode(DisplayContext &ctx, DisplayModeState &state)
{
    std::lock_guard lock(ctx.process.displayLock);
    if (!state.modeChanged)
        return false;
    if (!state.modeDevice.isEmpty()
        && (ctx.displays.applyMode(state.modeDevice, state.originalMode)
            || ctx.displays.applyStoredMode(state.modeDevice)))
        return releaseRestored(ctx, state.modeChanged, ctx.process.modeHeldByProcess, kModeNames);
    // A later call tries again.
    return giveUpRestore(ctx, ctx.process.modeHeldByProcess, kModeNames);
}

bool changeSystemHdr(DisplayContext &ctx, DisplayModeState &state, QWindow *window, bool enabled)
{
    std::lock_guard lock(ctx.process.displayLock);
    const QString device = ctx.displays.monitorDeviceOfWindow(window);
    if (device.isEmpty())
        return false;
    const auto target = ctx.displays.findDisplayTarget(device);
    if (!target)
        return false;
    const bool first = !state.hdrChanged;
    if (first) {
        state.hdrDevice = ctx.displays.monitorDeviceOfWindow(window);
        state.originalHdrEnabled = isHdrEnabled(ctx.displays, window);
    }
    if (state.hdrDevice.isEmpty())
        return false;
    if (!recordHdrChange(ctx.journal, state.hdrDevice, state.originalHdrEnabled))
        return false;
    ctx.process.hdrHeldByProcess = true;

    const DisplayMode before = ctx.displays.currentMode(device).value_or(DisplayMode{});
    if (!ctx.displays.setHdrState(*target, enabled)) {
        if (first)
            withdrawFirstChange(ctx, finishHdrHandoff, ctx.process.hdrHeldByProcess, kHdrNames);
        return false;
    }
    // The switch can drop the display to another mode; keep the one it had.
    if (before.refreshRate != 0)
        ctx.displays.applyMode(device, before);
    finishHdrHandoff(ctx.journal, true);
    state.hdrChanged = true;
    return true;
}

bool revertSystemHdr(DisplayContext &ctx, DisplayModeState &state, QWindow *window)
{
    std::lock_guard lock(ctx.process.displayLock);
    if (!state.hdrChanged)
        return false;
    if (!state.hdrDevice.isEmpty()) {
        if (const auto target = ctx.displays.findDisplayTarget(state.hdrDevice)) {
            bool ok = true;
            if (isHdrEnabled(ctx.displays, window) != state.originalHdrEnabled) {
                const DisplayMode before = ctx.displays.currentMode(state.hdrDevice).value_or(DisplayMode{});
                ok = ctx.displays.setHdrState(*target, state.originalHdrEnabled);
                if (ok && before.refreshRate != 0)
                    ctx.displays.applyMode(state.hdrDevice, before);
            }
            if (ok)
                return releaseRestored(ctx, state.hdrChanged, ctx.process.hdrHeldByProcess, kHdrNames);
        }
    }
    return giveUpRestore(ctx, ctx.process.hdrHeldByProcess, kHdrNames);
}

} // namespace zorvan::runner
