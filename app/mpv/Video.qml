import QtQuick
import Zorvan

// Where the video player's picture belongs. The runner draws the picture
// under the application's content; this element keeps it at its own place
// (VideoState measures it after every frame) and paints its background colour
// until the first frame is on screen. The screen hands the player to
// `videoState` and draws its overlay above.
Item {
    id: root

    // Painted until the first frame: black on the player screen, transparent
    // for the IPTV player.
    property color backgroundColor: "black"
    // The caller's say on the first frame; undefined leaves it to the player.
    property var firstFrame: undefined
    // Drawn above the surface, filling it.
    property Component overlay: null
    readonly property VideoState videoState: surfaceState
    readonly property bool hasFirstFrame: surfaceState.hasFirstFrame

    VideoState {
        id: surfaceState
        surface: surfaceItem
        backgroundColor: root.backgroundColor
        firstFrame: root.firstFrame
    }

    Rectangle {
        anchors.fill: parent
        color: surfaceState.color
    }

    Item {
        id: surfaceItem
        anchors.fill: parent
    }

    Loader {
        anchors.fill: parent
        active: root.overlay !== null
        sourceComponent: root.overlay
    }
}
