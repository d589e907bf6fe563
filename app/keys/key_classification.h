#pragma once

#include "app/keys/key_event.h"

#include <optional>

namespace zorvan {

// The shared key vocabulary: which logical keys are Select, Back, context menu
// and arrows. Every key handler of the application classifies through these.
bool isSelectKey(int key); // Select, Enter, numpad Enter, gamepad A
bool isBackKey(int key); // Escape, Go Back, Browser Back, gamepad B
bool isContextMenuKey(int key); // Context Menu, gamepad X
bool isDpadDirection(int key); // the four arrows
inline bool isUpKey(int key)
{
    return key == Qt::Key_Up;
}
inline bool isDownKey(int key)
{
    return key == Qt::Key_Down;
}
inline bool isLeftKey(int key)
{
    return key == Qt::Key_Left;
}
inline bool isRightKey(int key)
{
    return key == Qt::Key_Right;
}
// An arrow, Select or Back key, a context-menu key, or Tab.
bool isReservedControlKey(int key);

// Enter or numpad Enter typed on the keyboard.
bool isPhysicalKeyboardEnter(const AppKeyEvent &event);
// Select or gamepad A from any device, or Enter from a device other than the keyboard.
bool isTvSelectEvent(const AppKeyEvent &event);

enum class TransportCommand { play, pause, toggle };
// Media Play, Media Pause and Media Play/Pause; nothing for any other key.
std::optional<TransportCommand> classifyTransportKey(int key);

} // namespace zorvan
