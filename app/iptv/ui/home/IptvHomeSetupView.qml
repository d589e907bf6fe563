import QtQuick
import QtQuick.Controls
import Zorvan

// A playlist without channels yet: its name, then the running load's
// progress, or its last error with "Retry" and "Manage playlists".
Item {
    id: root

    property IptvHomeScreenState home: null

    implicitHeight: column.implicitHeight + 64

    Column {
        id: column

        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 12

        Text {
            width: parent.width
            text: root.home ? root.home.playlistName : ""
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Column {
            visible: root.home !== null && root.home.refreshing
            width: parent.width
            spacing: 16

            LoadingIndicatorBox {
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                objectName: "iptvHomeSetupProgress"
                width: parent.width
                text: root.home ? root.home.progressText : ""
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
            }
        }
        Column {
            visible: root.home !== null && !root.home.refreshing
            width: parent.width
            spacing: 20

            Text {
                objectName: "iptvHomeSetupError"
                width: parent.width
                text: root.home ? root.home.setupError : ""
                color: "#FF6B6B"
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                FocusableButton {
                    objectName: "iptvHomeRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.current.common.retry
                    enabled: root.home !== null && root.home.serviceReady
                    onPressed: root.home.retry()
                }
                FocusableButton {
                    objectName: "iptvHomeManage"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.current.iptv.managePlaylists
                    filled: false
                    onPressed: root.home.managePlaylists()
                }
            }
        }
    }
}
