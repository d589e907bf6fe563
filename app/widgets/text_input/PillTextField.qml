import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// A text field in pill form: the hint, padding 16 across and 12 down, no
// visible border, corner radius 100, filled with the on-surface colour at 18%
// while focused and 8% otherwise; optional leading and trailing icons.
TextField {
    id: root

    property color onSurfaceColor: "white"
    property int prefixIcon: 0
    property int suffixIcon: 0

    leftPadding: 16 + (prefixIcon > 0 ? prefix.width + 8 : 0)
    rightPadding: 16 + (suffixIcon > 0 ? suffix.width + 8 : 0)
    topPadding: 12
    bottomPadding: 12
    color: onSurfaceColor
    placeholderTextColor: Qt.rgba(onSurfaceColor.r, onSurfaceColor.g, onSurfaceColor.b, 0.6)

    background: Rectangle {
        objectName: "pillBackground"
        radius: Math.min(100, height / 2)
        border.width: 0
        color: Qt.rgba(root.onSurfaceColor.r, root.onSurfaceColor.g, root.onSurfaceColor.b,
                       root.activeFocus ? 0.18 : 0.08)
    }

    AppIcon {
        id: prefix
        icon: root.prefixIcon
        color: root.onSurfaceColor
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
    }
    AppIcon {
        id: suffix
        icon: root.suffixIcon
        color: root.onSurfaceColor
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
    }
}
