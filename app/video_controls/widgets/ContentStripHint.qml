import QtQuick
import Zorvan

// The chevron that tells the content strip is there, 12 px above the bottom
// of the stack it stands in.
AppIcon {
    icon: 0xE313
    size: 24
    color: Qt.rgba(1, 1, 1, 0.24)
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 12
}
