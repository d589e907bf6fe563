import QtQuick
import Zorvan

// A section title of the IPTV home (60 % white, 22, semi-bold) with an
// optional action text at its right (white, 17, semi-bold, clickable):
// 32 above, 14 below, 16 at the sides.
Item {
    id: root

    property string title
    property string action
    signal actionClicked

    width: parent ? parent.width : 0
    implicitHeight: visible ? 32 + label.implicitHeight + 14 : 0
    height: implicitHeight

    Text {
        id: label

        x: 16
        y: 32
        width: parent.width - 32 - (root.action.length > 0 ? actionButton.width + 12 : 0)
        text: root.title
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 22
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }
    IptvClickable {
        id: actionButton

        objectName: "iptvHomeSectionAction"
        visible: root.action.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: label.verticalCenter
        width: actionText.implicitWidth
        height: actionText.implicitHeight
        highlightRadius: 6
        autoScroll: true
        onClicked: root.actionClicked()

        Text {
            id: actionText

            text: root.action
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
    }
}
