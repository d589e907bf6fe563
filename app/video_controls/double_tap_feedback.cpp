/*
 * Turns the loop time, window width, direction and TV mode into the positions and sizes the
 * feedback is drawn with. Most results are computed when read, nothing is cached, so a setter that
 * stores a new value must emit the signal of each property built on it, or QML keeps the old one.
 */
#include "app/video_controls/double_tap_feedback.h"

#include "app/focus/focus_manager.h"

#include <QEasingCurve>
#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

double doubleTapChevronDrift(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Both branches give 1 at 0.7, so the turn has no jump: t = 0.35 gives 0.75, t = 0.85 gives
    // 0.5.
    if (t < 0.7)
        return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t / 0.7);
    return 1.0 - QEasingCurve(QEasingCurve::InOutQuad).valueForProgress((t - 0.7) / 0.3);
}

double doubleTapFeedbackInset(double windowWidth, bool tvMode)
{
    const double inset = tvMode ? std::clamp(windowWidth * 0.05, 60.0, 160.0) : 60.0;
    // A 300 wide window gets 50 instead of 60; a 150 wide one gets 0, not -25.
    return std::max(std::min(inset, (windowWidth - 200) / 2), 0.0);
}

DoubleTapFeedbackState::DoubleTapFeedbackState(QQuickItem *parent) : QQuickItem(parent) {}

void DoubleTapFeedbackState::setForward(bool forward)
{
    if (m_forward == forward)
        return;
    m_forward = forward;
    Q_EMIT forwardChanged();
    Q_EMIT driftChanged();
}

void DoubleTapFeedbackState::setTvMode(bool tvMode)
{
    if (m_tvMode == tvMode)
        return;
    m_tvMode = tvMode;
    Q_EMIT tvModeChanged();
    Q_EMIT insetChanged();
    // The TV chevron is larger and drifts further, 10.12 instead of 7.92.
    Q_EMIT driftChanged();
}

void DoubleTapFeedbackState::setWindowWidth(double width)
{
    if (m_windowWidth == width)
        return;
    m_windowWidth = width;
    Q_EMIT windowWidthChanged();
    Q_EMIT insetChanged();
}

void DoubleTapFeedbackState::setDriftT(double t)
{
    if (m_driftT == t)
        return;
    m_driftT = t;
    Q_EMIT driftChanged();
}

void DoubleTapFeedbackState::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange && data.window) {
        if (FocusManager *manager = FocusManager::of(*data.window))
            setTvMode(manager->isTvMode());
    }
}

double DoubleTapFeedbackState::chevronOffset() const
{
    const double outwards = doubleTapChevronDrift(m_driftT) * driftDistance();
    return m_forward ? outwards : -outwards;
}

} // namespace zorvan
