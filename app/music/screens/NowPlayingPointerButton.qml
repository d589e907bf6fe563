import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// A pointer-only icon button of the now-playing screen (the D-pad skips it):
// a 24-point icon in a 44-point circle with a tooltip.
Item {
    id: root

    property int icon: 0
    property string tooltip: ""
    property color iconColor: FocusTheme.text
    property real iconSize: 24

    signal clicked

    width: 44
    height: 44
    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, hover.hovered ? 0.08 : 0)
    }
    AppIcon {
        anchors.centerIn: parent
        icon: root.icon
        size: root.iconSize
        color: root.iconColor
        Accessible.ignored: true
    }
    ClickableCursor {
        anchors.fill: parent
        clickable: true
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: root.clicked()
    }
    ToolTip.visible: hover.hovered && tooltip.length > 0
    ToolTip.text: tooltip
    ToolTip.delay: 500
}
