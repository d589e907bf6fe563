import QtQuick
import Zorvan

// The player route's page while the player screen is not built: a black
// surface naming what would play, and a back button that leaves it.
Rectangle {
    id: root

    required property VideoPlayerStandInState screen

    color: "black"

    Text {
        anchors.centerIn: parent
        width: parent.width - 96
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "white"
        font.pixelSize: 24
        text: root.screen.title
    }

    AppBarBackButton {
        x: 16
        y: 16
        onPressed: root.screen.close()
    }
}
