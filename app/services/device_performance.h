#pragma once

namespace zorvan {

// Whether the UI runs its full visual effects. The start-up gate
// "deviceCapabilities" decides it; until then the effects count as full.
// (Only the reduced-mode answer lives here so far.)
class DevicePerformance {
public:
    DevicePerformance() = delete;

    // True once the effects mode has been decided as the reduced one.
    static bool isReduced();
    static void setReduced(bool reduced);
};

} // namespace zorvan
