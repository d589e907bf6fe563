import QtQuick
import Zorvan

// The badges of a catalogue entry in the artwork's top-left corner, one line
// each, 3 apart.
Column {
    id: root

    property var labels: []

    anchors.left: parent ? parent.left : undefined
    anchors.top: parent ? parent.top : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.margins: 6
    spacing: 3
    visible: labels.length > 0

    Repeater {
        model: root.labels

        Rectangle {
            required property string modelData

            width: Math.min(root.width, badgeText.implicitWidth + 10)
            height: badgeText.implicitHeight + 6
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.76)

            Text {
                id: badgeText

                x: 5
                y: 3
                width: parent.width - 10
                text: parent.modelData
                color: "white"
                font.family: FocusTheme.fontFamily
                font.pixelSize: 9
                font.weight: Font.Bold
                lineHeight: 1.0
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
        }
    }
}
