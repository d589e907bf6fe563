#pragma once

#include "app/utils/media_image_helper.h"

#include <optional>

namespace zorvan {

// Whether the UI runs its full visual effects. The start-up gate
// "deviceCapabilities" decides it; until then the effects count as full.
// (Only the reduced-mode answer and the display budget live here so far.) Owned by the AppContext.
class DevicePerformance {
public:
    // True once the effects mode has been decided as the reduced one.
    bool isReduced() const { return m_reduced; }
    void setReduced(bool reduced) { m_reduced = reduced; }
    // The display's shortest side in physical pixels, measured at start-up.
    void setDisplayShortestSide(std::optional<int> pixels) { m_shortestSide = pixels; }
    // 1 when reduced; otherwise the display's shortest side / 1080 limited to 1 … 2.
    double displayBudgetFactor() const { return media_image_helper::displayBudgetFactor(m_shortestSide, m_reduced); }
    // What artwork may take on this display.
    ImageDisplayBudget imageBudget() const { return {displayBudgetFactor(), m_reduced}; }

private:
    bool m_reduced = false;
    std::optional<int> m_shortestSide;
};

} // namespace zorvan
