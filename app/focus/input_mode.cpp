/*
 * Holds the input mode and emits modeChanged when the value differs, so repeated reports stay
 * silent.
 */
#include "app/focus/input_mode.h"

namespace zorvan {

InputModeTracker::InputModeTracker(bool tvMode, QObject *parent)
    : QObject(parent), m_mode(tvMode ? InputMode::keyboard : InputMode::pointer)
{}

void InputModeTracker::setMode(InputMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

} // namespace zorvan
