#pragma once

namespace zorvan {

// Whether the UI runs its full visual effects. The start-up gate
// "deviceCapabilities" decides it; until then the effects count as full.
// (Only the reduced-mode answer lives here so far.) Owned by the AppContext.
class DevicePerformance {
public:
    // True once the effects mode has been decided as the reduced one.
    bool isReduced() const { return m_reduced; }
    void setReduced(bool reduced) { m_reduced = reduced; }

private:
    bool m_reduced = false;
};

} // namespace zorvan
