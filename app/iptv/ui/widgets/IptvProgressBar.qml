import QtQuick

// The thin bar of a continue-watching card: 4 high, corners of 2, a 25 %
// white track and a white fill from the left over `fraction` of it.
//   fraction: real     0 to 1 (clamped)
Item {
    id: root

    property real fraction: 0

    implicitHeight: 4

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.25)
    }
    Rectangle {
        width: parent.width * Math.max(0, Math.min(1, root.fraction))
        height: parent.height
        radius: 2
        color: "white"
    }
}
