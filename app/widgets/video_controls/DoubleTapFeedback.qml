import QtQuick
import Zorvan

// The feedback of a relative seek: on the side it went, the rewind or fast
// forward glyph over the seconds moved, in a dark circle. It takes no pointers.
Item {
    id: root

    Accessible.role: Accessible.StaticText
    Accessible.name: forward ? Texts.current.videoControls.seekForwardButton({
                                                                                  "seconds": seconds
                                                                              })
                             : Texts.current.videoControls.seekBackwardButton({
                                                                                  "seconds": seconds
                                                                              })

    property bool forward: true
    property int seconds: 0
    // "10s", "1:00", "1:00:00".
    property string label: seconds + "s"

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
                text: root.label
                color: "white"
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }
    }
}
