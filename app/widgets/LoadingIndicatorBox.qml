import QtQuick
import QtQuick.Controls.Basic

// A square of `size` holding a circular progress indicator.
Item {
    id: root

    property real size: 24

    implicitWidth: size
    implicitHeight: size

    BusyIndicator {
        anchors.fill: parent
        padding: 0
        running: root.visible
    }
}
