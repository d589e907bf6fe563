import QtQuick
import Zorvan

// Every IPTV playlist of this device with its status, an entry to add one
// and a note on what Live TV plays. LiveTvSettingsScreenState holds the rows.
FocusedScrollScaffold {
    id: root

    property LiveTvSettingsScreenState screen: IptvScreens.createLiveTvSettingsScreenState(root)

    objectName: "LiveTvSettingsScreen"
    title: Texts.current.liveTv.title

    Column {
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4

        Repeater {
            model: root.screen

            FocusableListTile {
                required property string playlistId
                required property string name
                // The row's subtitle role (the tile has a subtitle of its own).
                required property var model
                required property int index

                objectName: "LiveTvSettings:Playlist:" + index
                width: parent.width
                title: name
                subtitle: model.subtitle
                autofocus: index === 0
                leading: Component {
                    AppIcon {
                        icon: 0xe639 // live_tv
                        color: FocusTheme.text
                    }
                }
                trailing: Component {
                    AppIcon {
                        icon: 0xe5cc // chevron_right
                        color: FocusTheme.textMuted
                    }
                }
                onTapped: IptvScreens.openPage(root, "settings/PlaylistSettingsScreen", {
                                                   "playlistId": playlistId
                                               })
            }
        }
        FocusableListTile {
            objectName: "LiveTvSettings:Add"
            width: parent.width
            title: Texts.current.iptv.addPlaylist
            autofocus: root.screen.rowCount() === 0
            leading: Component {
                AppIcon {
                    icon: 0xe145 // add
                    color: "#F87171"
                }
            }
            onTapped: IptvScreens.openPage(root, "settings/AddPlaylistScreen", {})
        }
        Text {
            width: parent.width
            topPadding: 12
            leftPadding: 16
            rightPadding: 16
            text: Texts.current.iptv.settingsIntro
            color: FocusTheme.textMuted
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
}
