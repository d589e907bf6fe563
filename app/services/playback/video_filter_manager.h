#pragma once

#include "app/utils/async/debouncer.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QHash>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AmbientLightingService;
class Player;

// Turns the player's fit mode (0 contain, 1 cover, 2 stretch), zoom and area
// size into player properties ("video-aspect-override", "sub-ass-force-margins",
// "panscan", "video-zoom"), one pass at a time: requests during a pass fold
// into one more pass. Parks and restores the framing around
// picture-in-picture. UI thread only.
class VideoFilterManager
{
public:
    static constexpr qint64 kDebounceMs = 50;

    VideoFilterManager(Player &player, int boxFitMode, std::optional<QSizeF> playerSize,
                       std::function<void(int)> onBoxFitModeChanged);
    ~VideoFilterManager();
    VideoFilterManager(const VideoFilterManager &) = delete;
    VideoFilterManager &operator=(const VideoFilterManager &) = delete;

    Player &player() const { return m_player; }
    int boxFitMode() const { return m_boxFitMode; }
    double zoomScale() const { return m_zoomScale; }
    std::optional<QSizeF> playerSize() const { return m_playerSize; }
    // Set by the screen once it made the service; may stay null.
    AmbientLightingService *ambientLightingService = nullptr;
    // Ambient lighting was on when picture-in-picture began and was switched off for it.
    std::optional<bool> pipDisabledAmbientLighting;

    // Clamped to 0.5..2.0, whole percent, exactly 1.0 at 100 %.
    static double normalizeZoomScale(double scale);
    // Within 3 % of 1.0: 1.0; else the scale unchanged.
    static double snapPinchZoomScale(double scale);
    // log2 of the normalised scale; 0 at 1.0.
    static double videoZoomPropertyForScale(double scale);

    void setBoxFitMode(int mode);
    // (mode + 1) mod 3, reported to the fit callback, then applied.
    void cycleBoxFitMode();
    // The zoom in force afterwards.
    double setZoomScale(double scale);
    void resetToContain();
    void updatePlayerSize(QSizeF size);
    void debouncedUpdateVideoFilter();
    // Completes once the properties reflect the state at the call or later.
    SharedFuture<void> updateVideoFilter();
    void enterPipMode();
    void exitPipMode();
    void clearPipAmbientLightingFlag() { pipDisabledAmbientLighting.reset(); }
    void dispose();

private:
    QCoro::Task<void> runUpdateLoop();
    QCoro::Task<void> applyVideoFilter();
    QCoro::Task<void> applyProperty(QString name, QString value);
    bool ambientLightingOn() const;

    Player &m_player;
    int m_boxFitMode;
    double m_zoomScale = 1.0;
    std::optional<QSizeF> m_playerSize;
    std::function<void(int)> m_onBoxFitModeChanged;
    std::optional<int> m_fitModeBeforePip;
    std::optional<double> m_zoomBeforePip;
    QHash<QString, QString> m_appliedProperties;
    std::optional<SharedFuture<void>> m_updateLoop;
    bool m_updateRequested = false;
    bool m_loopRunning = false;
    Debouncer m_debounce{kDebounceMs};
    bool m_trailingUpdateWanted = false;
    LifeGuard m_life;
};

} // namespace zorvan
