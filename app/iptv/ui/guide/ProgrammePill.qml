import QtQuick

// One programme as a rounded block in its channel's colour: the progress
// fill while it airs and, when wide enough, its eyebrow and title lines.
// The placeholder of a channel without guide data in view looks the same.
// No input of its own: the caller wraps it in a clickable.
Item {
    id: root

    property color fill: "black"
    property color progressFill: "black"
    property real progress: 0
    property bool airing: false
    property bool showsText: width >= 56
    property string eyebrow
    property string title
    property real radius: 12

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.fill

        // The elapsed part, cut from a block of the pill's shape: rounded at
        // the pill's corners, square where it ends.
        Item {
            id: elapsed

            readonly property real fillWidth: parent.width * Math.max(0, Math.min(1, root.progress))

            visible: root.airing && fillWidth > 0
            width: fillWidth
            height: parent.height
            clip: true

            Rectangle {
                width: elapsed.parent.width
                height: parent.height
                radius: root.radius
                color: root.progressFill
            }
        }
    }
    Column {
        visible: root.showsText
        x: 14
        width: parent.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            width: parent.width
            text: root.eyebrow
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 13
            font.letterSpacing: 0.4
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            text: root.title
            color: "white"
            font.pixelSize: 17
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
