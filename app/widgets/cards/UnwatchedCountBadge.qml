import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The number of unwatched episodes on a pill of height `size`: at least as wide
// as tall, in the theme's text colour with a soft shadow.
Item {
    id: root

    property string text: ""
    property real size: 24
    property real fontSize: 12

    implicitHeight: size
    implicitWidth: Math.max(size, label.implicitWidth + 0.4 * size)

    Rectangle {
        id: pill

        anchors.fill: parent
        radius: root.size / 2
        color: FocusTheme.text
    }

    DropShadow {
        anchors.fill: pill
        source: pill
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.3)
        z: -1
    }

    Text {
        id: label

        anchors.centerIn: parent
        text: root.text
        color: FocusTheme.background
        font.family: FocusTheme.fontFamily
        font.pixelSize: root.fontSize
        font.weight: Font.Bold
        wrapMode: Text.NoWrap
        textFormat: Text.PlainText
    }
}
