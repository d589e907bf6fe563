import QtQuick
import Zorvan

// The spinner while the stream buffers or before the first frame, except
// during exit and picture-in-picture. It takes no pointer input.
Item {
    id: root

    property bool isBuffering: false
    property bool videoReady: false
    property bool isExiting: false
    property bool pipActive: false
    readonly property bool shown: !pipActive && (isBuffering || !videoReady) && !isExiting

    anchors.fill: parent
    enabled: false

    Rectangle {
        anchors.centerIn: parent
        visible: root.shown
        width: 72
        height: 72
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.5)

        PlayerLoadingIndicator {
            anchors.centerIn: parent
            width: 40
            height: 40
            strokeWidth: 3
        }
    }
}
