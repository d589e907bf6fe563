import QtQuick
import Zorvan

// A small pill with a leading picture or icon and a label (tags, ratings,
// schedule and stats of an item): filled with `backgroundColor`, else the
// theme's surface colour, 10 by 5 of padding, 4 between the leading element
// and the label.
Rectangle {
    id: root

    property int icon: 0
    property color iconColor: FocusTheme.text
    property string label
    // A leading picture instead of the icon (a rating source's logo).
    property Component picture: null
    property color backgroundColor: "transparent"

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    color: backgroundColor.a > 0 ? backgroundColor : FocusTheme.surface

    Row {
        id: row

        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: leading.visible ? 4 : 0

        Item {
            id: leading

            anchors.verticalCenter: parent.verticalCenter
            visible: root.picture !== null || root.icon > 0
            width: visible ? (pictureLoader.item ? pictureLoader.item.width : glyph.width) : 0
            height: visible ? (pictureLoader.item ? pictureLoader.item.height : glyph.height) : 0

            Loader {
                id: pictureLoader

                sourceComponent: root.picture
            }
            AppIcon {
                id: glyph

                visible: root.picture === null
                icon: root.picture === null ? root.icon : 0
                size: 14
                color: root.iconColor
            }
        }
        Text {
            objectName: "statChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: FocusTheme.text
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }
}
