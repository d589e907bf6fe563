import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// A round button of the IPTV player's overlay: a white icon on black at 40 %,
// its label as the tooltip.
Item {
    id: root

    property int icon
    property string label
    property real diameter: 40

    signal tapped

    width: diameter
    height: diameter

    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: root.tapped()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.4)
    }
    AppIcon {
        anchors.centerIn: parent
        icon: root.icon
        size: root.diameter * 0.65
        Accessible.ignored: true
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.tapped()
    }
    ToolTip.visible: hover.hovered && root.label.length > 0
    ToolTip.text: root.label
    ToolTip.delay: 500
}
