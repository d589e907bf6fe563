#pragma once

#include "app/media/items/media_stream.h"
#include "app/utils/export.h"

#include "engine/binary_messenger.h"
#include "engine/channel_value.h"
#include "engine/method_channel.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace zorvan {

class FullscreenStateManager;
class SettingsService;

// The settings display matching reads at each use.
struct DisplayMatchingSettings
{
    bool matchRefreshRate = false;
    bool matchDynamicRange = false;
    qint64 switchDelaySeconds = 0; // 0..10
};

// "match_refresh_rate", "match_dynamic_range" and "display_switch_delay",
// read afresh at each call.
APP_EXPORT std::function<DisplayMatchingSettings()> displayMatchingSettingsOf(SettingsService &settings);

// One mode of a monitor as the runner lists it.
struct DisplayModeInfo
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

// Matches the monitor to the video while the player is in full screen: a
// refresh rate that fits the frame rate (the resolution never changes) and
// the system's HDR output for HDR content, through the display methods of
// the player channel "com.quilby/mpv_player". It remembers what it changed
// (modeChanged, hdrChanged) so restoreAll can put it back, HDR first; a
// refused or failed restore keeps its flag for the next try. One per player
// screen; UI thread only; calls are not serialised.
class APP_EXPORT DisplayModeService
{
public:
    static inline const QString kChannel = QStringLiteral("com.quilby/mpv_player");

    DisplayModeService(std::function<DisplayMatchingSettings()> settings, const FullscreenStateManager &fullscreen,
                       engine::BinaryMessenger messenger);

    // Takes over the runner's record of a change still in force (handed over
    // by a previous player screen).
    QCoro::Task<void> syncWithNative();
    // Matches the display to the video; how long the caller should let the
    // display settle (zero when nothing changed).
    QCoro::Task<std::chrono::milliseconds> applyDisplayMatching(std::optional<MediaDisplayCriteria> criteria,
                                                                std::optional<double> containerFps,
                                                                std::optional<double> signalPeak);
    QCoro::Task<void> restoreAll();

    bool modeChanged() const { return m_modeChanged; }
    bool hdrChanged() const { return m_hdrChanged; }

    // The refresh rate among the modes of the given size that shows `fps`
    // best: the smallest whole multiple of the frame rate within 0.5 %, the
    // higher rate between equal multiples; 0 when none fits.
    static int findBestRefreshRate(const std::vector<DisplayModeInfo> &modes, int width, int height, double fps);

private:
    QCoro::Task<bool> matchRefreshRate(double fps);
    QCoro::Task<bool> enableSystemHdr();
    // The answer of a display method; a channel error is thrown.
    QCoro::Task<engine::Value> call(QString method, engine::Value arguments = {});

    std::function<DisplayMatchingSettings()> m_settings;
    const FullscreenStateManager &m_fullscreen;
    engine::MethodChannel m_channel;
    bool m_modeChanged = false;
    bool m_hdrChanged = false;
};

} // namespace zorvan
