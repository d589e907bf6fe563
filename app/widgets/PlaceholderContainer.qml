import QtQuick
import Zorvan

// A box in the theme's surface colour standing in for a missing picture, with
// an optional icon in its centre.
Rectangle {
    id: root

    property int icon: 0
    property real iconSize: 32

    color: FocusTheme.surface

    AppIcon {
        anchors.centerIn: parent
        icon: root.icon
        size: root.iconSize
        color: FocusTheme.textMuted
    }
}
