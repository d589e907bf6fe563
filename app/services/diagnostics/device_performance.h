#pragma once

#include "app/services/settings/settings_enums.h"
#include "app/utils/media_image_helper.h"

#include <QSize>
#include <QString>

#include <optional>

class QWindow;

namespace zorvan {

class ArtworkMemoryCache;

// The byte limit of the image cache's memory part: 150 MiB.
inline constexpr qsizetype kImageCacheBudgetBytes = 157'286'400;

// What the diagnostics read of the main view and its display, in physical pixels.
struct DisplayReading
{
    QSize viewPhysical;
    double devicePixelRatio = 1.0;
    QSize displayPhysical;
};

// Whether the UI runs its full visual effects. The start-up gate
// "deviceCapabilities" fixes the user's "visual_effects" choice once per run
// (getInstance); until then the effects count as full and the diagnostics say
// "unknown". Also sizes the image cache and scales image decode sizes to the
// display. Owned by the AppContext; UI thread only.
class DevicePerformance
{
public:
    // The first call fixes `setting`; later calls keep the first one.
    void getInstance(VisualEffectsSetting setting);
    bool exists() const { return m_setting.has_value(); }
    std::optional<VisualEffectsSetting> setting() const { return m_setting; }
    // True once the effects mode has been decided as the reduced one.
    bool isReduced() const { return m_setting == VisualEffectsSetting::reduced; }
    // Decides the mode as reduced or full (a forced choice), unless decided already.
    void setReduced(bool reduced) { getInstance(reduced ? VisualEffectsSetting::reduced : VisualEffectsSetting::full); }
    static bool isLowEndHardware() { return false; }
    // 0 when reduced, else `durationMs`: every animation passes its duration through it.
    int reducedDuration(int durationMs) const { return isReduced() ? 0 : durationMs; }

    // The display's shortest side in physical pixels; none, 0 or less keeps
    // the factor measured before.
    void setDisplayShortestSide(std::optional<int> pixels);
    // 1 when reduced; otherwise the display's shortest side / 1080 limited to 1 … 2.
    double displayBudgetFactor() const { return media_image_helper::displayBudgetFactor(m_shortestSide, isReduced()); }
    // What artwork may take on this display.
    ImageDisplayBudget imageBudget() const { return {displayBudgetFactor(), isReduced()}; }

    // "unknown" before the gate; else "full" or "reduced", with " (forced)"
    // when the setting is not auto.
    QString describeSync() const;
    // "<w>x<h> physical, <lw>x<lh> logical @ <r>x[, display <dw>x<dh>] (budget <f>x)",
    // "unknown" without a view.
    QString describeDisplay(const std::optional<DisplayReading> &reading) const;

private:
    std::optional<VisualEffectsSetting> m_setting;
    std::optional<int> m_shortestSide;
};

// The main view's size and its display, or none without a view or screen.
std::optional<DisplayReading> readDisplay(const QWindow *view);
// Measures the display budget from `view` and sets the image cache's limit to 150 MiB.
void applyImageCacheBudget(DevicePerformance &performance, ArtworkMemoryCache &cache, const QWindow *view);

} // namespace zorvan
