import QtQuick
import Zorvan

// A determinate bar of `value` (0..1) in the primary colour on the surface.
Item {
    id: root

    property real value: 0
    property color trackColor: FocusTheme.surface
    property color fillColor: FocusTheme.primary

    implicitHeight: 4

    Rectangle {
        anchors.fill: parent
        color: root.trackColor
    }

    Rectangle {
        width: parent.width * Math.max(0, Math.min(1, root.value))
        height: parent.height
        color: root.fillColor
    }
}
