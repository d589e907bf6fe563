#pragma once

#include "app/utils/notify_sections.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQuickWindow;
class QTouchEvent;

namespace zorvan {

class VazeDerazOruveredState;
class VideoControlsTouchHost;
class VideoControlsTouchInput;

// The touch side of the player controls: taps on the video and in the skip
// zones, the routing of every touch point in the window to the two-finger
// and edge trackers (nothing is consumed), and the brightness or volume pill
// of an edge drag. Only the touch layout with a device adjustment service
// runs it. It belongs to the controls' state. UI thread only.
class ControlsTouch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per player controls, made by them")
    // The brightness (left) or volume (right) pill of a touch edge drag.
    Q_PROPERTY(bool edgeIndicatorVisible READ edgeIndicatorVisible NOTIFY edgeIndicatorShownChanged)
    Q_PROPERTY(bool edgeIndicatorLeft READ edgeIndicatorLeft NOTIFY edgeIndicatorSideChanged)
    Q_PROPERTY(double edgeIndicatorValue READ edgeIndicatorValue NOTIFY edgeIndicatorValueChanged)

public:
    explicit ControlsTouch(VazeDerazOruveredState &controls);
    ~ControlsTouch() override;

    // Starts the touch input on the touch layout; dispose() ends it.
    void mount();
    void dispose();
    // The controls moved to another window.
    void windowChanged(QQuickWindow *window);
    // Emits the signal of each section whose values changed (the controls' rebuild).
    void notify() { m_sections.notify(); }

    // The touch entry; none outside the touch layout or without a device adjustment service.
    VideoControlsTouchInput *touchInput() const { return m_touchInput.get(); }
    // A tap outside the chrome: the click on the desktop layout.
    Q_INVOKABLE void handleOuterTap();
    Q_INVOKABLE void handleControlsOverlayTap(double x, double y, double width, double height);
    Q_INVOKABLE void handleTapInSkipZone(bool forward);
    Q_INVOKABLE bool isGlobalPositionInEdgeAdjustmentZone(double globalX, double globalY) const;
    // A pointer down on the touch layout: the auto-hide restarts, unless the strip is open.
    Q_INVOKABLE void handleTouchLayoutPointerDown();
    void refreshDeviceAdjustmentValues();
    void cancelEdgeAdjustmentGesture();

    bool edgeIndicatorVisible() const;
    bool edgeIndicatorLeft() const;
    double edgeIndicatorValue() const;

Q_SIGNALS:
    void edgeIndicatorShownChanged();
    void edgeIndicatorSideChanged();
    void edgeIndicatorValueChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindowTouches(QQuickWindow *window);
    void routeTouchEvent(const QTouchEvent &event);
    QVariantList shownSection() const { return {edgeIndicatorVisible()}; }
    QVariantList sideSection() const { return {edgeIndicatorLeft()}; }
    QVariantList valueSection() const { return {edgeIndicatorValue()}; }

    // Declared first, so it goes last.
    NotifySections<ControlsTouch> m_sections{
            *this,
            {{&ControlsTouch::shownSection, &ControlsTouch::edgeIndicatorShownChanged},
             {&ControlsTouch::sideSection, &ControlsTouch::edgeIndicatorSideChanged},
             {&ControlsTouch::valueSection, &ControlsTouch::edgeIndicatorValueChanged}}};
    VazeDerazOruveredState &m_controls;
    std::unique_ptr<VideoControlsTouchHost> m_touchHost;
    std::unique_ptr<VideoControlsTouchInput> m_touchInput;
    QPointer<QQuickWindow> m_touchWindow;
};

} // namespace zorvan
