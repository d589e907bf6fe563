#pragma once

#include "runner/player/video_surface.h"

#include <QPointer>
#include <QQuickItem>

#include <memory>

class QQuickItem;
class QQuickWindow;

namespace zorvan::runner {

struct RenderBridge;

// The video picture as an item of the window's scene, drawn under the
// application's content by libmpv's OpenGL renderer. The renderer is made and
// freed on the window's render thread, with its graphics context current.
class QuickVideoSurface final : public VideoSurface
{
public:
    explicit QuickVideoSurface(QQuickWindow *window);
    ~QuickVideoSurface() override;

    bool attach(mpv_handle *handle) override;
    void show(bool visible) override;
    void place(int left, int top, int right, int bottom) override;
    std::shared_future<void> detach() override;

    // The item that shows the picture (tests).
    QQuickItem *item() const { return m_item; }

private:
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_item;
    std::shared_ptr<RenderBridge> m_bridge;
};

// Surfaces for the video player in `window` (the factory given to the plug-in).
VideoSurfaceFactory quickVideoSurfaces(QQuickWindow *window);

} // namespace zorvan::runner
