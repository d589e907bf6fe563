#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

class QWindow;

namespace zorvan::runner {

// A display mode: resolution in pixels and refresh rate in Hz.
struct DisplayMode
{
    qint32 width = 0;
    qint32 height = 0;
    qint32 refreshRate = 0;
    bool operator==(const DisplayMode &) const = default;
    auto operator<=>(const DisplayMode &) const = default;
};

// For test and log output.
inline void PrintTo(const DisplayMode &m, std::ostream *os)
{
    *os << m.width << 'x' << m.height << '@' << m.refreshRate;
}

// The display-configuration target that shows a display device (for HDR).
struct DisplayTarget
{
    quint64 adapterId = 0;
    quint32 targetId = 0;
    bool operator==(const DisplayTarget &) const = default;
};

// What the system reports of a target's colour: HDR support and state.
struct AdvancedColorInfo
{
    bool hdrSupported = false;
    bool hdrEnabled = false;
};

// The platform's display facilities, as the display-mode and HDR switching
// uses them. Devices are named by a text that stays the same while the display
// is connected. Failures show only as false, nothing or empty results.
class DisplayBackend
{
public:
    virtual ~DisplayBackend() = default;

    // Device of the monitor nearest to the window; empty when there is none.
    virtual QString monitorDeviceOfWindow(QWindow *window) = 0;
    // Every mode the device offers, in the system's order (duplicates possible).
    virtual std::vector<DisplayMode> enumerateModes(const QString &device) = 0;
    // The mode in force; nothing when the device's settings cannot be read.
    virtual std::optional<DisplayMode> currentMode(const QString &device) = 0;
    // The mode stored as the device's lasting setting; nothing when unreadable.
    virtual std::optional<DisplayMode> storedMode(const QString &device) = 0;
    // Stores a mode as the device's lasting setting without applying it.
    virtual bool storeMode(const QString &device, const DisplayMode &mode) = 0;
    // Applies the device's stored setting.
    virtual bool applyStoredMode(const QString &device) = 0;
    // Applies a mode for this session only (the stored setting is kept).
    virtual bool applyMode(const QString &device, const DisplayMode &mode) = 0;
    // The target that shows the device; nothing when no active path has it.
    virtual std::optional<DisplayTarget> findDisplayTarget(const QString &device) = 0;
    // Nothing when the system cannot answer for the target.
    virtual std::optional<AdvancedColorInfo> advancedColorInfo(const DisplayTarget &target) = 0;
    // Switches the target's HDR state; true on success.
    virtual bool setHdrState(const DisplayTarget &target, bool enable) = 0;
};

// A backend without displays: every query is empty and every change fails.
class NoDisplayBackend final : public DisplayBackend
{
public:
    QString monitorDeviceOfWindow(QWindow *) override { return {}; }
    std::vector<DisplayMode> enumerateModes(const QString &) override { return {}; }
    std::optional<DisplayMode> currentMode(const QString &) override { return std::nullopt; }
    std::optional<DisplayMode> storedMode(const QString &) override { return std::nullopt; }
    bool storeMode(const QString &, const DisplayMode &) override { return false; }
    bool applyStoredMode(const QString &) override { return false; }
    bool applyMode(const QString &, const DisplayMode &) override { return false; }
    std::optional<DisplayTarget> findDisplayTarget(const QString &) override { return std::nullopt; }
    std::optional<AdvancedColorInfo> advancedColorInfo(const DisplayTarget &) override { return std::nullopt; }
    bool setHdrState(const DisplayTarget &, bool) override { return false; }
};

// The backend for this session's platform: XRandR on an X11 session, else none.
std::unique_ptr<DisplayBackend> makePlatformDisplayBackend();

} // namespace zorvan::runner
