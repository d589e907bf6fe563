/*
 * Shows libmpv's picture as an item in a Qt Quick scene. The GUI thread attaches, places and
 * detaches the surface, while libmpv's render context is made, used and freed on the window's
 * render thread, where OpenGL is current. Both sides meet in a RenderBridge, kept alive by shared
 * pointers from the surface, the item, its renderer and the queued jobs, so it can outlast the
 * surface. After detach, the returned future becomes ready once the render context is gone; the
 * player handle must stay valid until then.
 */
#include "runner/player/quick_video_surface.h"

#include "app/utils/logging/app_logger.h"
#include "runner/runner_log.h"

#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QRunnable>

#include <mutex>

namespace zorvan::runner {

// What the GUI thread, the window's render thread and libmpv's update callback
// share for one video player.
struct RenderBridge : std::enable_shared_from_this<RenderBridge>
{
    // Guards the handle, the context and the flags, and is held during libmpv's create, render and
    // free calls, so detach can block briefly behind a frame.
    std::mutex lock;
    mpv_handle *handle = nullptr;
    mpv_render_context *context = nullptr;
    // Set once by detach and not cleared again; from then on service only frees.
    bool detached = false;
    // Stops service from trying, and logging, again with every frame.
    bool failed = false;
    std::promise<void> created;
    // Setting a promise twice throws, and several paths reach the signal, so this flag lets only
    // the first through. releasedSignalled does the same for the other promise.
    bool createdSignalled = false;
    std::promise<void> released;
    // A promise gives out its future only once, so it is taken here and shared, and each detach
    // call can return it.
    std::shared_future<void> releasedFuture = released.get_future().share();
    bool releasedSignalled = false;
    QPointer<QQuickItem> item; // GUI thread only

    ~RenderBridge()
    {
        // Never freed (no frame came to free it): at least libmpv no longer
        // calls back into this object.
        if (context)
            mpv_render_context_set_update_callback(context, nullptr, nullptr);
    }

    // Render thread, graphics context current: makes or frees the renderer as
    // the state asks.
    void service()
    {
        std::lock_guard guard(lock);
        if (detached) {
            freeLocked();
            return;
        }
        // The usual exit: service runs with every frame but has work only until the renderer
        // exists.
        if (context || !handle || failed)
            return;
        QOpenGLContext *gl = QOpenGLContext::currentContext();
        if (!gl) {
            // Wakes attach instead of letting it run into its timeout. As failed stays false, a
            // later call may still create the renderer.
            signalCreatedLocked();
            return;
        }
        // libmpv takes a plain C function pointer, so the lambda captures nothing and asks for the
        // current context itself.
        mpv_opengl_init_params glInit{[](void *, const char *name) -> void * {
                                          QOpenGLContext *current = QOpenGLContext::currentContext();
                                          return current ? reinterpret_cast<void *>(current->getProcAddress(name))
                                                         : nullptr;
                                      },
                                      nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&context, handle, params) < 0) {
            context = nullptr;
            failed = true;
            zorvan::appLogger(zorvan::runner::lcRunnerMpv())
                    .warning(QStringLiteral("Video renderer could not be created"));
        } else {
            mpv_render_context_set_update_callback(
                    context, [](void *data) { static_cast<RenderBridge *>(data)->frameReady(); }, this);
        }
        // Signalled after a failure too; attach then reads failed to tell the outcome.
        signalCreatedLocked();
    }

    // Render thread: draws the current frame into the bound framebuffer.
    void render(GLuint fbo, int width, int height)
    {
        std::lock_guard guard(lock);
        if (!context || detached)
            return;
        mpv_opengl_fbo target{int(fbo), width, height, 0};
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(context, params);
    }

    // libmpv's thread: a new frame waits; have the item drawn again.
    void frameReady()
    {
        // The queued task may run after the bridge is gone, so it holds a weak pointer and then
        // does nothing.
        std::weak_ptr<RenderBridge> weak = weak_from_this();
        // Posted to the application object, which lives on the GUI thread, the one thread that may
        // touch the item. No libmpv function may be called from inside the update callback.
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (auto self = weak.lock(); self && self->item)
                        self->item->update();
                },
                Qt::QueuedConnection);
    }

    // The caller holds the lock and, if a context exists, has OpenGL current. Repeated calls do
    // nothing more. It also signals created, so no attach is left waiting for a renderer that will
    // not come.
    void freeLocked()
    {
        if (context) {
            mpv_render_context_free(context);
            context = nullptr;
        }
        signalCreatedLocked();
        if (!releasedSignalled) {
            releasedSignalled = true;
            released.set_value();
        }
    }

    void signalCreatedLocked()
    {
        if (!createdSignalled) {
            createdSignalled = true;
            created.set_value();
        }
    }
};

namespace {

// Carries a service call to the render thread; the window takes ownership of the job, and the job
// keeps the bridge alive until it has run.
class ServiceJob final : public QRunnable
{
public:
    explicit ServiceJob(std::shared_ptr<RenderBridge> bridge) : m_bridge(std::move(bridge)) {}
    void run() override { m_bridge->service(); }

private:
    std::shared_ptr<RenderBridge> m_bridge;
};

class VideoLayerRenderer final : public QQuickFramebufferObject::Renderer
{
public:
    explicit VideoLayerRenderer(std::shared_ptr<RenderBridge> bridge) : m_bridge(std::move(bridge)) {}
    ~VideoLayerRenderer() override
    {
        // Torn down with the scene: the graphics context is current here.
        std::lock_guard guard(m_bridge->lock);
        // The scene may drop a renderer while the player goes on; the context is then kept for the
        // next renderer.
        if (m_bridge->detached)
            m_bridge->freeLocked();
    }
    void render() override
    {
        // Creates the renderer if no earlier step did; without one, the draw below returns at
        // once.
        m_bridge->service();
        QOpenGLFramebufferObject *fbo = framebufferObject();
        m_bridge->render(fbo->handle(), fbo->width(), fbo->height());
        // libmpv leaves its own GL state behind.
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    std::shared_ptr<RenderBridge> m_bridge;
};

} // namespace

// The item in the scene that shows the picture; below the application's
// content, placed in physical pixels of the window.
class VideoLayerItem final : public QQuickFramebufferObject
{
public:
    explicit VideoLayerItem(std::shared_ptr<RenderBridge> bridge) : m_bridge(std::move(bridge)) {}
    Renderer *createRenderer() const override { return new VideoLayerRenderer(m_bridge); }

private:
    std::shared_ptr<RenderBridge> m_bridge;
};

QuickVideoSurface::QuickVideoSurface(QQuickWindow *window)
    : m_window(window), m_bridge(std::make_shared<RenderBridge>())
{}

QuickVideoSurface::~QuickVideoSurface()
{
    // Does not wait for the release. After an earlier detach this changes nothing.
    detach();
}

bool QuickVideoSurface::attach(mpv_handle *handle)
{
    // The render context is created for OpenGL only, so a scene drawn with another graphics API is
    // refused.
    if (!m_window || QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return false;
    {
        std::lock_guard guard(m_bridge->lock);
        m_bridge->handle = handle;
    }
    auto *item = new VideoLayerItem(m_bridge);
    item->setParentItem(m_window->contentItem());
    item->setZ(-1);
    item->setVisible(false);
    m_item = item;
    m_bridge->item = item;
    // Gives the item a size that is not empty until the real position arrives; place needs m_item
    // to be set already.
    place(0, 0, 100, 100);
    // The handlers capture the bridge rather than this surface, since they stay connected until
    // the item is destroyed, which can be later.
    std::shared_ptr<RenderBridge> bridge = m_bridge;
    // The signal comes from the render thread, and a direct connection keeps the handler there
    // with OpenGL current. It also serves the item while hidden, when its own render is not
    // called.
    QObject::connect(
            m_window, &QQuickWindow::beforeRendering, item, [bridge] { bridge->service(); }, Qt::DirectConnection);
    // The last chance to free the renderer before the graphics context goes, so it is freed even
    // when not detached.
    QObject::connect(
            m_window, &QQuickWindow::sceneGraphInvalidated, item,
            [bridge] {
                std::lock_guard guard(bridge->lock);
                bridge->freeLocked();
            },
            Qt::DirectConnection);
    // The renderer must exist before anything is played: make it now on the
    // render thread when the window is on screen, else with its first frame.
    if (m_window->isExposed()) {
        auto created = m_bridge->created.get_future();
        m_window->scheduleRenderJob(new ServiceJob(m_bridge), QQuickWindow::NoStage);
        m_window->update();
        // The bridge's lock is not held here, as service needs it to finish. A timeout is only
        // logged; attach fails only if creation is known to have failed.
        if (created.wait_for(std::chrono::milliseconds(1000)) != std::future_status::ready)
            zorvan::appLogger(zorvan::runner::lcRunnerMpv())
                    .warning(QStringLiteral("Video renderer not ready in time"));
    } else {
        m_window->update();
    }
    std::lock_guard guard(m_bridge->lock);
    return !m_bridge->failed;
}

void QuickVideoSurface::show(bool visible)
{
    if (m_item)
        m_item->setVisible(visible);
}

void QuickVideoSurface::place(int left, int top, int right, int bottom)
{
    if (!m_item || !m_window)
        return;
    // The caller gives physical pixels, but items use logical ones: at a ratio of 1.5, left 150
    // and right 2070 give x 100 and width 1280.
    const qreal ratio = m_window->effectiveDevicePixelRatio();
    m_item->setX(left / ratio);
    m_item->setY(top / ratio);
    // A rectangle whose right edge lies before its left one gets width 0, not a negative width.
    m_item->setWidth(std::max(0, right - left) / ratio);
    m_item->setHeight(std::max(0, bottom - top) / ratio);
}

std::shared_future<void> QuickVideoSurface::detach()
{
    std::shared_future<void> released = m_bridge->releasedFuture;
    {
        std::lock_guard guard(m_bridge->lock);
        if (m_bridge->detached)
            return released;
        m_bridge->detached = true;
        // With no context there is nothing that needs OpenGL, so the future is ready before detach
        // returns. Otherwise the freeing is left to the render thread.
        if (!m_bridge->context)
            m_bridge->freeLocked();
    }
    // A window that is not exposed may not run the job soon; the renderer's destructor or the
    // scene's invalidation can free the context instead.
    if (m_window && m_window->isExposed())
        m_window->scheduleRenderJob(new ServiceJob(m_bridge), QQuickWindow::NoStage);
    if (m_item) {
        m_item->setVisible(false);
        m_item->deleteLater();
    }
    if (m_window)
        m_window->update();
    return released;
}

VideoSurfaceFactory quickVideoSurfaces(QQuickWindow *window)
{
    // The factory may be called after the window is destroyed; the guarded pointer is then null
    // and no surface is made.
    QPointer<QQuickWindow> guarded(window);
    return [guarded]() -> std::unique_ptr<VideoSurface> {
        if (!guarded)
            return nullptr;
        return std::make_unique<QuickVideoSurface>(guarded);
    };
}

} // namespace zorvan::runner
