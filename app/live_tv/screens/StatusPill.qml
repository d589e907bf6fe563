import QtQuick
import Zorvan

// A small coloured label ("LIVE", a recording's state): the text in small
// bold type in `color` on a fully rounded fill of the same colour at 15%.
Rectangle {
    id: root

    property string label
    property color pillColor: FocusTheme.primary

    implicitWidth: text.implicitWidth + 16
    implicitHeight: text.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(pillColor.r, pillColor.g, pillColor.b, 0.15)

    Text {
        id: text

        anchors.centerIn: parent
        text: root.label
        color: root.pillColor
        font.pixelSize: 11
        font.weight: Font.Bold
    }
}
