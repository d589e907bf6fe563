import QtQuick
import Zorvan

// The play and pause feedback: the icon and text in the centre, shown for
// 800 ms and run again from the start for every new toast (its sequence).
Item {
    id: root

    property int icon: 0
    property string text
    property int sequence: 0

    width: content.implicitWidth + 40
    height: content.implicitHeight + 32

    onSequenceChanged: if (visible) pulse.restart()
    onVisibleChanged: if (visible) pulse.restart()

    Rectangle {
        id: face

        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.6)

        Column {
            id: content

            anchors.centerIn: parent
            spacing: 6

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: root.icon
                size: 40
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.text
                color: "white"
                font.pixelSize: 14
            }
        }
    }

    SequentialAnimation {
        id: pulse

        NumberAnimation {
            target: face
            property: "opacity"
            from: 1
            to: 1
            duration: 500
        }
        NumberAnimation {
            target: face
            property: "opacity"
            from: 1
            to: 0
            duration: 300
        }
    }
}
