import QtQuick
import Zorvan

// The player route's page: it draws what its state says (the loading page,
// the initialization error view or the player view) and nothing else.
Rectangle {
    id: root

    required property VideoPlayerScreenState screen

    color: "black"
    objectName: "/video_player"

    Text {
        anchors.centerIn: parent
        visible: root.screen.face === "loading"
        color: "white"
        text: root.screen.title
    }
}
