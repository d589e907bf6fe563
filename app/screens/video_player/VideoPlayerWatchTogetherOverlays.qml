import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// The watch-together signs over the video: the host-reconnect pill while the
// room waits for its host (a still sync sign on TV, else a small spinner).
// The room's own participant, waiting and syncing views are not part of this
// build.
Item {
    id: root

    property bool waitingForHost: false
    property bool tv: false

    anchors.fill: parent
    enabled: false

    Rectangle {
        visible: root.waitingForHost
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 120
        width: pillRow.implicitWidth + 32
        height: 40
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.8)

        Row {
            id: pillRow

            anchors.centerIn: parent
            spacing: 8

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.tv
                icon: 0xE627
                size: 16
                color: "white"
            }
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.tv
                running: visible
                width: 16
                height: 16
                padding: 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.current.watchTogether.reconnectingToHost
                color: "white"
                font.pixelSize: 14
            }
        }
    }
}
