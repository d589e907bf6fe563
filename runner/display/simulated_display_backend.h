#pragma once

#include "runner/display/display_backend.h"

#include <QMutex>
#include <QRect>
#include <QString>

#include <vector>

namespace zorvan::runner {

// One simulated monitor.
struct SimulatedMonitor
{
    QString device;
    QRect geometry; // desktop coordinates, for the window lookup
    bool present = true; // connected; a disconnected one answers nothing
    bool hasTarget = true; // an active display-configuration path shows it
    std::vector<DisplayMode> modes; // offered modes, in the system's order
    DisplayMode current;
    DisplayMode stored;
    bool hdrSupported = false;
    bool hdrEnabled = false;
    // Like some drivers: an HDR switch falls back to the stored mode.
    bool hdrSwitchResetsMode = false;
};

// Faults the tests inject.
struct SimulatedFaults
{
    bool refuseApply = false; // every mode change is refused
    std::vector<DisplayMode> refusedModes; // these modes are refused
    bool refuseStore = false; // storing a lasting setting fails
    bool refuseHdr = false; // HDR switches fail
    bool refuseColorInfo = false; // HDR queries fail
};

struct SimulatedDisplays
{
    std::vector<SimulatedMonitor> monitors;
    SimulatedFaults faults;
    int changes = 0; // mode and HDR changes carried out, for the tests
};

// Displays simulated in a file, so that their state survives a killed process
// and two processes see the same displays. Every operation reads the file and
// every change rewrites it durably. Without a file the state stays in memory.
class SimulatedDisplayBackend final : public DisplayBackend
{
public:
    explicit SimulatedDisplayBackend(const QString &file = {});

    SimulatedDisplays state() const;
    void setState(const SimulatedDisplays &state);
    QString file() const { return m_file; }

    QString monitorDeviceOfWindow(QWindow *window) override;
    std::vector<DisplayMode> enumerateModes(const QString &device) override;
    std::optional<DisplayMode> currentMode(const QString &device) override;
    std::optional<DisplayMode> storedMode(const QString &device) override;
    bool storeMode(const QString &device, const DisplayMode &mode) override;
    bool applyStoredMode(const QString &device) override;
    bool applyMode(const QString &device, const DisplayMode &mode) override;
    std::optional<DisplayTarget> findDisplayTarget(const QString &device) override;
    std::optional<AdvancedColorInfo> advancedColorInfo(const DisplayTarget &target) override;
    bool setHdrState(const DisplayTarget &target, bool enable) override;

    // The device of the monitor nearest to a point of the desktop.
    QString monitorDeviceAt(const QPoint &point) const;

private:
    SimulatedDisplays load() const;
    void save(const SimulatedDisplays &state);

    QString m_file;
    SimulatedDisplays m_memory;
    mutable QMutex m_lock;
};

} // namespace zorvan::runner
