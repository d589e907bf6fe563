import QtQuick

// Opaque black over the whole video area while the player exits.
Rectangle {
    property bool isExiting: false

    anchors.fill: parent
    visible: isExiting
    color: "black"
}
