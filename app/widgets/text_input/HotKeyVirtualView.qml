import QtQuick
import Zorvan

// A hot key as a row of key caps (each modifier's first key, then the main
// key: `HotKeyRecorder.labels`), wrapping, 8 apart.
Flow {
    id: root

    property var labels: []

    spacing: 8

    component VirtualKeyView: Item {
        id: cap

        property string label

        implicitWidth: capText.implicitWidth + 10
        implicitHeight: capText.implicitHeight + 6

        Rectangle {
            y: 1
            width: cap.width
            height: cap.height
            radius: 3
            color: Qt.rgba(0, 0, 0, 0.3)
        }
        Rectangle {
            anchors.fill: parent
            radius: 3
            color: FocusTheme.background
            border.width: 1
            border.color: FocusTheme.outline
        }
        Text {
            id: capText

            objectName: "keyCap"
            x: 5
            y: 3
            text: cap.label
            color: FocusTheme.text
            font.pixelSize: 12
        }
    }

    Repeater {
        model: root.labels

        VirtualKeyView {
            required property string modelData

            label: modelData
        }
    }
}
