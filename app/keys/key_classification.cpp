/*
 * Sorts logical keys into roles by plain comparison, without state; the event versions also look
 * at the device the key came from.
 */
#include "app/keys/key_classification.h"

namespace zorvan {

bool isSelectKey(int key)
{
    return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter || key == AppKeys::gamepadA;
}

bool isBackKey(int key)
{
    return key == Qt::Key_Escape || key == AppKeys::goBack || key == Qt::Key_Back || key == AppKeys::gamepadB;
}

bool isContextMenuKey(int key)
{
    return key == Qt::Key_Menu || key == AppKeys::gamepadX;
}

bool isDpadDirection(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

bool isReservedControlKey(int key)
{
    // Built from the other predicates, so a key added to one of them becomes reserved as well.
    return isDpadDirection(key) || isSelectKey(key) || isBackKey(key) || isContextMenuKey(key) || key == Qt::Key_Tab;
}

bool isPhysicalKeyboardEnter(const AppKeyEvent &event)
{
    return event.device == KeyDevice::keyboard
            && (event.logicalKey == Qt::Key_Return || event.logicalKey == Qt::Key_Enter);
}

// Splits the select keys with isPhysicalKeyboardEnter: Return from the keyboard matches only that
// one, Return from another device only this one. Select and gamepad A match here whatever the
// device.
bool isTvSelectEvent(const AppKeyEvent &event)
{
    if (event.logicalKey == Qt::Key_Select || event.logicalKey == AppKeys::gamepadA)
        return true;
    return (event.logicalKey == Qt::Key_Return || event.logicalKey == Qt::Key_Enter)
            && event.device != KeyDevice::keyboard;
}

std::optional<TransportCommand> classifyTransportKey(int key)
{
    switch (key) {
    case Qt::Key_MediaPlay:
        return TransportCommand::play;
    case Qt::Key_MediaPause:
        return TransportCommand::pause;
    case Qt::Key_MediaTogglePlayPause:
        return TransportCommand::toggle;
    // Other media keys, such as Media Stop, end here too and give no command.
    default:
        return std::nullopt;
    }
}

} // namespace zorvan
