/*
 * Converts between seconds behind live and a slider that grows towards live. Position changes come
 * from the player through setTimeshift or from a drag, which overrides the player's position until
 * it ends.
 */
#include "app/iptv/ui/player/iptv_timeshift_bar_state.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

IptvTimeshiftBarState::IptvTimeshiftBarState(Callbacks callbacks, QObject *parent)
    : QObject(parent), m_callbacks(std::move(callbacks))
{}

void IptvTimeshiftBarState::setTimeshift(double behind, bool live, double window)
{
    if (behind == m_behind && live == m_live && window == m_window)
        return;
    m_behind = behind;
    m_live = live;
    m_window = window;
    Q_EMIT windowChanged();
    Q_EMIT positionChanged();
}

bool IptvTimeshiftBarState::enabled() const
{
    return std::isfinite(m_window) && m_window > 0;
}

double IptvTimeshiftBarState::value() const
{
    if (!enabled())
        return 1;
    // With a window of 600 and 90 seconds behind, the slider stands at 510. The clamp keeps it in
    // range when the position lies outside the window.
    return std::clamp(m_window - shown(), 0.0, m_window);
}

QString IptvTimeshiftBarState::label() const
{
    if (atLive() || !m_callbacks.behindLabel)
        return {};
    return m_callbacks.behindLabel(shown());
}

void IptvTimeshiftBarState::dragStarted()
{
    // Refusing here leaves the drag empty, so the moves and the end that follow are ignored too.
    if (!enabled())
        return;
    if (m_callbacks.scrubbing)
        m_callbacks.scrubbing(true);
    m_drag = m_behind;
    Q_EMIT draggingChanged();
    Q_EMIT positionChanged();
}

void IptvTimeshiftBarState::dragMoved(double sliderValue)
{
    if (!m_drag)
        return;
    m_drag = m_window - sliderValue;
    Q_EMIT positionChanged();
}

void IptvTimeshiftBarState::dragEnded(double sliderValue)
{
    if (!m_drag)
        return;
    // From here the player's position shows again, until setTimeshift brings the result of the
    // scrub.
    m_drag.reset();
    Q_EMIT draggingChanged();
    Q_EMIT positionChanged();
    if (m_callbacks.scrubbing)
        m_callbacks.scrubbing(false);
    if (m_callbacks.scrubTo)
        m_callbacks.scrubTo(m_window - sliderValue);
}

} // namespace zorvan
