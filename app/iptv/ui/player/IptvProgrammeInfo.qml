import QtQuick
import Zorvan

// What is on the playing channel: the current title, its timing and
// progress, the next programme and the stream badges. `compact` is the
// full-screen overlay's one-line form with a 200-wide progress bar.
Column {
    id: root

    required property IptvPlayerScreenState screen
    property bool compact: false

    spacing: 6

    Text {
        objectName: "iptvCurrentTitle"
        width: parent.width
        text: root.screen.programme.currentTitle
        color: "white"
        font.pixelSize: root.compact ? 16 : 18
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        maximumLineCount: root.compact ? 1 : 2
        elide: Text.ElideRight
    }
    Row {
        visible: root.screen.programme.hasCurrent && root.compact
        spacing: 10

        IptvProgress {
            anchors.verticalCenter: parent.verticalCenter
            width: 200
            fraction: root.screen.programme.progress
        }
        Text {
            text: root.screen.programme.timingLine
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 13
        }
    }
    Text {
        visible: root.screen.programme.hasCurrent && !root.compact
        width: parent.width
        text: root.screen.programme.timingLine
        color: Qt.rgba(1, 1, 1, 0.8)
        font.pixelSize: 13
        elide: Text.ElideRight
    }
    IptvProgress {
        visible: root.screen.programme.hasCurrent && !root.compact
        width: parent.width
        fraction: root.screen.programme.progress
    }
    Text {
        objectName: "iptvNextLine"
        visible: root.screen.programme.nextLine.length > 0
        width: parent.width
        text: root.screen.programme.nextLine
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 13
        maximumLineCount: 1
        elide: Text.ElideRight
    }
    IptvBadges {
        visible: root.compact || root.screen.badges.length > 0
        width: parent.width
        height: root.compact ? 24 : implicitHeight
        badges: root.screen.badges
    }
}
