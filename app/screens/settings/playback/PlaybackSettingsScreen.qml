import QtQuick
import Zorvan

// The page the settings root opens for this section until its own rows
// exist: the section's title over no rows.
SettingsPage {
    id: root

    property QtObject screen: null

    objectName: "PlaybackSettingsScreen"
    title: Texts.current.settings.videoPlayback
}
