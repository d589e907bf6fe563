import QtQuick
import Zorvan

// A header of the rail's libraries section (hidden libraries, a server): a
// 196-wide row with its leading icon, a one-line label and a chevron. Its
// focus node comes from the rail's focus memory; in keyboard mode focus fills
// it with the text colour at 8 %.
Item {
    id: root

    required property SideNavigationRailState rail
    required property string key
    property int icon: 0
    property real iconSize: 14
    property string label: ""
    property real labelSize: 11
    property int labelWeight: Font.DemiBold
    property real letterSpacing: 0
    property real verticalPadding: 6
    property int chevron: 0
    property bool focusable: true

    signal tapped()

    readonly property QtObject node: rail.focusNode(key)
    readonly property bool focused: node !== null && node.hasFocus && rail.keyboardMode

    width: 196
    height: Math.max(labelText.implicitHeight, 16) + 2 * verticalPadding

    Component.onCompleted: {
        const anchorItem = rail.focusAnchor(key);
        anchorItem.parent = root;
        anchorItem.anchors.fill = root;
        node.canRequestFocus = Qt.binding(() => root.focusable && root.visible);
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.focused ? Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.08) : "transparent"
    }

    Row {
        x: 17
        width: parent.width - 34
        anchors.verticalCenter: parent.verticalCenter
        spacing: 11

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: root.icon
            size: root.iconSize
            color: FocusTheme.textMuted
        }

        Text {
            id: labelText

            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - 16 - 11
            text: root.label
            color: FocusTheme.textMuted
            font.family: FocusTheme.fontFamily
            font.pixelSize: root.labelSize
            font.weight: root.labelWeight
            font.letterSpacing: root.letterSpacing
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: root.chevron
            size: 16
            color: FocusTheme.textMuted
        }
    }

    TapHandler {
        enabled: root.rail.shouldExpand
        onTapped: root.tapped()
    }

    HoverHandler {
        enabled: root.rail.shouldExpand
        cursorShape: Qt.PointingHandCursor
    }
}
