import QtQuick

// A programme's progress: accent red up to the fraction on a faint white track.
Rectangle {
    id: root

    property real fraction: 0

    implicitHeight: 4
    radius: 2
    color: Qt.rgba(1, 1, 1, 0.25)

    Rectangle {
        width: parent.width * Math.max(0, Math.min(1, root.fraction))
        height: parent.height
        radius: 2
        color: "#F87171"
    }
}
