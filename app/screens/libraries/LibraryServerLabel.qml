import QtQuick
import Zorvan

// The backend logo and the server name beside a library name; an empty box
// when there is no name. `name` is libraryServerLabelName's answer.
Item {
    id: root

    property string name
    property string backend
    property real iconSize: 10
    property color color: FocusTheme.textMuted
    property real pixelSize: 12
    property int fontWeight: Font.Normal
    property real letterSpacing: 0
    // The name may shrink with an ellipsis inside the width it is given.
    property bool flexibleName: false

    visible: name.length > 0
    implicitWidth: name.length > 0 ? row.implicitWidth : 0
    implicitHeight: name.length > 0 ? row.implicitHeight : 0

    Row {
        id: row

        spacing: 4

        BackendBadge {
            anchors.verticalCenter: parent.verticalCenter
            width: root.iconSize
            height: root.iconSize
            backend: root.backend
            color: root.color
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: root.flexibleName && root.width > 0 ? Math.min(implicitWidth, Math.max(0, root.width - root.iconSize - 4)) : implicitWidth
            text: root.name
            color: root.color
            font.pixelSize: root.pixelSize
            font.weight: root.fontWeight
            font.letterSpacing: root.letterSpacing
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
