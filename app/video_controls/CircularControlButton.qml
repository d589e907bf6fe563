import QtQuick
import Zorvan

// The large round transport button of the touch layout: the icon on a circle
// of black at 50 %, dimmed and inert without an action.
Item {
    id: root

    property int icon
    property real iconSize: 32
    property string semanticLabel
    property bool hasAction: true

    signal pressed

    implicitWidth: iconSize + 24
    implicitHeight: iconSize + 24
    // Without an action the button and its accessible node are disabled.
    enabled: hasAction

    Accessible.role: Accessible.Button
    Accessible.name: root.semanticLabel
    Accessible.onPressAction: if (root.hasAction)
        root.pressed()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    AppIcon {
        anchors.centerIn: parent
        icon: root.icon
        size: root.iconSize
        color: root.hasAction ? "white" : Qt.rgba(1, 1, 1, 0.3)
        Accessible.ignored: true
    }
    TapHandler {
        enabled: root.hasAction
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.pressed()
    }
}
