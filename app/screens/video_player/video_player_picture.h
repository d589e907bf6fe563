/*
 * Declares the part of the player that holds the video filter manager, the shader service and the
 * ambient lighting service, with the zoom, fit and lighting operations that work on them. The
 * services are shared pointers and may be null, as they start empty. Work that may have to wait is
 * returned as a task, while the rest answers at once. The part refers back to its screen and must
 * not outlive it.
 */
#pragma once

// The picture of the player: shader presets, the box fit and zoom of the
// video, and ambient lighting around it.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// QML can name this type to read its properties but cannot create one, as the constructor needs a
// screen.
class VideoPlayerPicture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerPicture(VideoPlayerScreenState &screen);
    ~VideoPlayerPicture() override;

    QCoro::Task<void> createShaderServicesFor(std::shared_ptr<Player> player);
    void cycleBoxFitMode();
    void setVideoZoom(double zoom);
    void zoomVideoIn();
    void zoomVideoOut();
    void resetVideoZoom();
    void toggleAmbientLighting();
    int boxFitModeIndex() const;
    double zoomScale() const;
    bool ambientLightingEnabled() const;
    void applyVideoLayoutSize(QSizeF size);
    QCoro::Task<void> tearDownShaderServices();
    QCoro::Task<void> applySavedShaderPreset();
    QCoro::Task<bool> enableAmbientLighting(std::shared_ptr<AmbientLightingService> service);
    QCoro::Task<void> restoreAmbientLighting();
    void updateAmbientLightingOnResize(QSizeF size);
    // Zoom and fit changes turn ambient lighting off without touching the setting.
    void switchAmbientLightingOffForFraming();
    // An overload of the one-argument setVideoZoom(): it takes the toast choice and returns a
    // double, so the argument count decides which one a call reaches.
    double setVideoZoom(double scale, bool showToast);
    void showZoomToast(double scale);

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    const std::shared_ptr<VideoFilterManager> &videoFilterManager() const { return m_videoFilterManager; }
    // Returns a reference to the member, which changes when the member does. Code that keeps using
    // the service across a co_await should copy the pointer first.
    const std::shared_ptr<ShaderService> &shaderService() const { return m_shaderService; }
    const std::shared_ptr<AmbientLightingService> &ambientLightingService() const { return m_ambientLightingService; }
    bool autoPipReady() const { return m_autoPipReady; }
    bool pipFramingSaved() const { return m_pipFramingSaved; }
    // Replaces the manager held so far, and null clears it. The old one is destroyed here unless
    // someone else shares it.
    void setVideoFilterManager(std::shared_ptr<VideoFilterManager> manager)
    {
        m_videoFilterManager = std::move(manager);
    }
    void setAutoPipReady(bool ready) { m_autoPipReady = ready; }
    void setPipFramingSaved(bool saved) { m_pipFramingSaved = saved; }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    // A reference cannot be rebound, so a part serves one screen for its whole life.
    VideoPlayerScreenState &m_screen;

    std::shared_ptr<VideoFilterManager> m_videoFilterManager;
    std::shared_ptr<ShaderService> m_shaderService;
    std::shared_ptr<AmbientLightingService> m_ambientLightingService;
    bool m_autoPipReady = false;
    bool m_pipFramingSaved = false;
};

} // namespace zorvan
