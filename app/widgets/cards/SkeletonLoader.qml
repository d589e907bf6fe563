import QtQuick
import Zorvan

// A loading box: the on-surface colour at 7.5 % behind its content.
Rectangle {
    id: root

    property real borderRadius: 8

    radius: borderRadius
    color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.075)
}
