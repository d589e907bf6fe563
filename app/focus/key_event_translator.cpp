/*
 * Turns one Qt key press or release into at most one event, using the set of held keys to tell a
 * first press from a repeat.
 */
#include "app/focus/key_event_translator.h"

#include <QKeyEvent>

namespace zorvan {

std::optional<AppKeyEvent> KeyEventTranslator::translate(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return std::nullopt;
    AppKeyEvent out;
    out.logicalKey = event.key();
    out.physicalKey = hidUsageFromNativeScanCode(event.nativeScanCode());
    out.device = KeyDevice::keyboard;
    out.modifiers = event.modifiers();
    out.text = event.text();
    if (event.type() == QEvent::KeyRelease) {
        // Leaves before the key is taken out of m_held, so the press that follows still counts as
        // a repeat.
        if (event.isAutoRepeat())
            return std::nullopt;
        m_held.remove(out.logicalKey);
        out.kind = KeyEventKind::up;
        return out;
    }
    if (event.isAutoRepeat() || m_held.contains(out.logicalKey)) {
        out.kind = KeyEventKind::repeat;
    } else {
        out.kind = KeyEventKind::down;
        m_held.insert(out.logicalKey);
    }
    return out;
}

} // namespace zorvan
