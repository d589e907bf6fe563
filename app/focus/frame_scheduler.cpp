#include "app/focus/frame_scheduler.h"

#include <QQuickWindow>

namespace zorvan {

WindowFrameScheduler::WindowFrameScheduler(QQuickWindow &window) : QObject(&window), m_window(&window)
{
    // frameSwapped is emitted on the render thread with the threaded loop; the
    // queued hand-over brings the callbacks back to the UI thread.
    connect(&window, &QQuickWindow::frameSwapped, this, &WindowFrameScheduler::frameDrawn, Qt::QueuedConnection);
}

void WindowFrameScheduler::addPostFrameCallback(std::function<void()> callback)
{
    m_callbacks.push_back(std::move(callback));
}

void WindowFrameScheduler::scheduleFrame()
{
    if (m_window)
        m_window->update();
}

void WindowFrameScheduler::frameDrawn()
{
    std::vector<std::function<void()>> due;
    due.swap(m_callbacks);
    for (auto &callback : due)
        callback();
}

void ManualFrameScheduler::drawFrame()
{
    std::vector<std::function<void()>> due;
    due.swap(m_callbacks);
    for (auto &callback : due)
        callback();
}

} // namespace zorvan
