#pragma once

#include "app/keys/key_event.h"

#include <QSet>

#include <optional>

class QKeyEvent;

namespace zorvan {

// Turns the window's Qt key events into key-road events and tracks the keys
// held down. X11 reports auto-repeat as release-press pairs: the release is
// dropped and the press becomes a repeat, so a held key gives one down,
// repeats and one up.
class KeyEventTranslator
{
public:
    std::optional<AppKeyEvent> translate(const QKeyEvent &event);
    bool isHeld(int logicalKey) const { return m_held.contains(logicalKey); }
    const QSet<int> &heldKeys() const { return m_held; }
    // The window lost the keyboard: nothing is held any more.
    void clear() { m_held.clear(); }

private:
    QSet<int> m_held;
};

} // namespace zorvan
