#pragma once

#include "runner/display/display_backend.h"

namespace zorvan::runner {

// Display modes through XRandR on an X11 session (Qt's X11 connection). The
// device of a window is the name of the output its screen is on. X11 keeps no
// lasting mode setting of its own and has no HDR switch: those parts answer
// nothing or fail. Without an X11 connection every query is empty.
class XrandrDisplayBackend final : public DisplayBackend
{
public:
    XrandrDisplayBackend();

    // False when the session has no X11 connection or no RandR extension.
    bool available() const { return m_display != nullptr; }

    QString monitorDeviceOfWindow(QWindow *window) override;
    std::vector<DisplayMode> enumerateModes(const QString &device) override;
    std::optional<DisplayMode> currentMode(const QString &device) override;
    std::optional<DisplayMode> storedMode(const QString &) override { return std::nullopt; }
    bool storeMode(const QString &, const DisplayMode &) override { return false; }
    bool applyStoredMode(const QString &) override { return false; }
    bool applyMode(const QString &device, const DisplayMode &mode) override;
    std::optional<DisplayTarget> findDisplayTarget(const QString &) override { return std::nullopt; }
    std::optional<AdvancedColorInfo> advancedColorInfo(const DisplayTarget &) override { return std::nullopt; }
    bool setHdrState(const DisplayTarget &, bool) override { return false; }

private:
    void *m_display = nullptr; // Display*
};

} // namespace zorvan::runner
