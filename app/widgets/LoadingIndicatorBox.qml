import QtQuick
import Zorvan

// A square of `size` holding a circular progress indicator: a quarter of a
// ring turning over its faint track, only while shown. Plain Qt Quick items,
// so the first screen that shows one loads no control style.
Item {
    id: root

    property real size: 24
    readonly property real ringWidth: Math.max(2, Math.round(size / 10))

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: root.ringWidth
        border.color: FocusTheme.outline
    }

    Item {
        id: turning

        anchors.fill: parent

        // The top right quarter of a ring the size of the track.
        Item {
            width: parent.width / 2
            height: parent.height / 2
            x: parent.width / 2
            clip: true

            Rectangle {
                x: -parent.width
                width: root.width
                height: root.height
                radius: width / 2
                color: "transparent"
                border.width: root.ringWidth
                border.color: FocusTheme.text
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
