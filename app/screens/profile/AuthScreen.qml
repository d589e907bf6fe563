import QtQuick
import Zorvan

// The first-run sign-in screen, reached after the last identity has gone.
// Its sign-in paths (Plex, Jellyfin, Emby) come with the sign-in screens;
// until then it is the page that stands in their place.
Rectangle {
    objectName: "AuthScreen"
    color: FocusTheme.background

    Text {
        anchors.centerIn: parent
        text: "Zorvan"
        color: FocusTheme.text
        font.pixelSize: 32
    }
}
