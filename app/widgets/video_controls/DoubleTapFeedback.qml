import QtQuick
import Zorvan

// The feedback of a relative seek: on the side it went, the rewind or fast
// forward glyph over the seconds moved, in a dark circle. It takes no pointers.
Item {
    id: root

    property bool forward: true
    property int seconds: 0

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: root.forward ? root.width * 0.75 - width / 2 : root.width * 0.25 - width / 2
        width: 96
        height: 96
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.5)

        Column {
            anchors.centerIn: parent
            spacing: 2

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: root.forward ? 0xE01F : 0xE020
                size: 36
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.seconds
                color: "white"
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
    }
}
