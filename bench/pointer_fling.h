#pragma once

// A fling as a user drags a view with the pointer, frame by frame, each frame
// rendered by the window's own render loop: the frame times of the gesture.

#include "bench/quick_bench_scene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QQuickItem>

#include <algorithm>
#include <vector>

namespace zorvan::bench {

struct PointerFlingOptions
{
    // The axis dragged along: vertical drags move contentY, horizontal ones contentX.
    Qt::Orientation orientation = Qt::Vertical;
    int frames = 400;
    // How far the pointer moves each frame.
    double stepPx = 40;
};

// One pointer event of the left button at `point` of the window, `delay` ms
// after the previous one on the gestures' own clock (nothing waits). The event
// goes straight to the window: QTest's mouse functions also process the
// pending events after each one, which renders a frame of its own whenever
// the window's update timer is due by then, so a scene that takes a few ms to
// handle a move would be timed over two frames for one step.
inline void sendPointer(QQuickWindow &window, QEvent::Type type, QPointF point, int delay)
{
    // The timestamps only grow, across gestures too, as the views' velocity
    // tracking expects (QTest keeps its clock the same way).
    static ulong timestamp = 0;
    static Qt::MouseButtons buttons;
    timestamp += ulong(std::max(delay, 1));
    if (type == QEvent::MouseButtonPress)
        buttons = Qt::LeftButton;
    else if (type == QEvent::MouseButtonRelease)
        buttons = Qt::NoButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, window.mapToGlobal(point), button, buttons, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(&window, &event);
}

// Flings the flickable `view` through `options.frames` rendered frames: a
// press near its far edge (bottom or right), a move of `stepPx` toward the
// near edge each frame, and a release at rest (no flick animation, whose pace
// would follow the clock) near that edge, the next press in the frame after.
// A view whose content reaches its end is dragged back the other way from the
// next press on, and a stroke ends as soon as the content stops at a bound, so
// every frame moves the content. The frame times in ms.
inline std::vector<double> flingWithPointer(QuickBenchScene &scene, QQuickItem *view,
                                            const PointerFlingOptions &options = {})
{
    const bool vertical = options.orientation == Qt::Vertical;
    const char *atEnd = vertical ? "atYEnd" : "atXEnd";
    const char *atBeginning = vertical ? "atYBeginning" : "atXBeginning";
    const QPointF origin = view->mapToScene(QPointF(0, 0));
    const double start = vertical ? origin.y() : origin.x();
    const double far = start + (vertical ? view->height() : view->width()) - 40;
    const double near = start + 80;
    const double across = vertical ? origin.x() + view->width() / 2 : origin.y() + view->height() / 2;
    const auto at = [vertical, across](double along) {
        return vertical ? QPointF(across, along) : QPointF(along, across);
    };

    double along = far;
    // Forward drags move from the far edge to the near one (the content moves on).
    bool forward = true;
    bool pressed = false;
    std::vector<double> frames;
    frames.reserve(size_t(options.frames));
    QElapsedTimer clock;
    for (int i = 0; i < options.frames; ++i) {
        clock.restart();
        if (!pressed) {
            if (forward && view->property(atEnd).toBool())
                forward = false;
            else if (!forward && view->property(atBeginning).toBool())
                forward = true;
            along = forward ? far : near;
            sendPointer(scene.window, QEvent::MouseButtonPress, at(along), 16);
            pressed = true;
        }
        along += forward ? -options.stepPx : options.stepPx;
        sendPointer(scene.window, QEvent::MouseMove, at(along), 16);
        const bool strokeDone = forward ? along - options.stepPx < near : along + options.stepPx > far;
        const bool stopped = view->property(forward ? atEnd : atBeginning).toBool();
        if (strokeDone || stopped) {
            sendPointer(scene.window, QEvent::MouseButtonRelease, at(along), 200);
            pressed = false;
        }
        scene.renderFrame();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        scene.snapshot(i);
    }
    if (pressed)
        sendPointer(scene.window, QEvent::MouseButtonRelease, at(along), 200);
    return frames;
}

} // namespace zorvan::bench
