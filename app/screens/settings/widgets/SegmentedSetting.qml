import QtQuick
import Zorvan

// A row of segmented buttons that no preference is bound to: the icon and
// title on a line, then the segments (each { value, label, icon }) with
// `selected` highlighted. Pressing another segment tells `selectionChanged`;
// the owner passes the new value back as `selected`. Left and Right move
// between the segments; Up and Down leave the row.
Column {
    id: root

    property int icon: 0
    property string title
    property var segments: []
    property var selected
    signal selectionChanged(var value)

    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    spacing: 12

    Row {
        spacing: 16

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: root.icon
            color: FocusTheme.text
        }
        SettingsOptionTitle {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
        }
    }
    ExpressiveButtonGroup {
        width: root.width - root.leftPadding - root.rightPadding
        segments: root.segments
        selected: root.selected
        onSelectionChanged: value => root.selectionChanged(value)
    }
}
