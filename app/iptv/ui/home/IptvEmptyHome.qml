import QtQuick
import Zorvan

// The Live TV tab without any playlist: a spinner while the engine starts,
// else "No playlists yet" with "Add playlist".
Rectangle {
    id: root

    property bool loading: false

    objectName: "iptvEmptyHome"
    color: "black"

    Text {
        x: 16
        y: 16
        text: Texts.current.liveTv.title
        color: "white"
        font.pixelSize: 22
        font.weight: Font.DemiBold
    }
    LoadingIndicatorBox {
        anchors.centerIn: parent
        visible: root.loading
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 480)
        visible: !root.loading

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: 0xE639
            size: 56
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        Item {
            width: 1
            height: 20
        }
        Text {
            width: parent.width
            text: Texts.current.iptv.noPlaylists
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
        }
        Item {
            width: 1
            height: 8
        }
        Text {
            width: parent.width
            text: Texts.current.iptv.addPlaylistIntro
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 15
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 24
        }
        FocusableButton {
            objectName: "iptvEmptyHomeAdd"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: 0xE145
            text: Texts.current.iptv.addPlaylist
            onPressed: IptvScreens.openPage(root, "settings/AddPlaylistScreen")
        }
    }
}
