#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QQuickWindow;

namespace zorvan {

// Work deferred until after the next frame is drawn. The focus code and the
// navigator take one, so tests drive frames by hand instead of rendering.
class FrameScheduler
{
public:
    virtual ~FrameScheduler() = default;
    // Runs `callback` once, after the next frame has been drawn.
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
    // Asks for a frame even when nothing changed, so pending callbacks run.
    virtual void scheduleFrame() = 0;

    // The work rationed per frame of these frames (CardInflationBudget).
    struct FrameBudget
    {
        int taken = 0;
        bool resetScheduled = false;
    };
    FrameBudget &budget() { return m_budget; }

private:
    FrameBudget m_budget;
};

// Asks for a frame, so after-frame work runs even when nothing else draws.
inline void scheduleFrameIfIdle(FrameScheduler &frames)
{
    frames.scheduleFrame();
}

// Frames of a Qt Quick window: callbacks run when a frame has been swapped.
class WindowFrameScheduler final : public QObject, public FrameScheduler
{
public:
    explicit WindowFrameScheduler(QQuickWindow &window);
    void addPostFrameCallback(std::function<void()> callback) override;
    void scheduleFrame() override;

private:
    void frameDrawn();
    QPointer<QQuickWindow> m_window;
    std::vector<std::function<void()>> m_callbacks;
};

// Frames on demand: `drawFrame()` runs what was queued before it.
class ManualFrameScheduler final : public FrameScheduler
{
public:
    void addPostFrameCallback(std::function<void()> callback) override { m_callbacks.push_back(std::move(callback)); }
    void scheduleFrame() override { ++m_framesRequested; }
    void drawFrame();
    int framesRequested() const { return m_framesRequested; }
    int pending() const { return int(m_callbacks.size()); }

private:
    std::vector<std::function<void()>> m_callbacks;
    int m_framesRequested = 0;
};

} // namespace zorvan
