import QtQuick
import Zorvan

// A loading box: the on-surface colour at 7.5 % behind its content.
Rectangle {
    id: root

    default property alias content: holder.data
    property real borderRadius: 8

    radius: borderRadius
    color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.075)

    Item {
        id: holder

        anchors.fill: parent
    }
}
