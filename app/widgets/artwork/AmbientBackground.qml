import QtQuick
import Zorvan

// The detail page's lowest layer: the ambient colour wash, fading in over
// 600 ms. Present only while there are colours; takes no input.
Item {
    id: root

    // The ambient colours, most dominant first.
    property var colors: []
    // The share of the page height the hero art covers.
    property real heroShare: 0.5

    visible: colors.length > 0
    enabled: false

    AmbientMesh {
        objectName: "detail-ambient-gradient"
        anchors.fill: parent
        colors: root.colors
        heroShare: root.heroShare
        opacity: 0

        NumberAnimation on opacity {
            running: root.visible
            from: 0
            to: 1
            duration: 600
        }
    }
}
