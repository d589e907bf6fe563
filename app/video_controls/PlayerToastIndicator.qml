import QtQuick
import Zorvan

// A notice over the video: a dark translucent pill at the top centre, 20
// below the top edge and at most 80% of the window wide, with a 16-pixel icon
// and one line of text cut with an ellipsis; read out as a live region.
Item {
    id: root

    property int icon: 0
    property string text

    anchors.fill: parent

    Rectangle {
        id: pill

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 20
        width: Math.min(row.implicitWidth + 28, root.width * 0.8)
        height: row.implicitHeight + 16
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.7)

        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.text

        Row {
            id: row

            anchors.centerIn: parent
            spacing: 8

            AppIcon {
                id: glyph

                anchors.verticalCenter: parent.verticalCenter
                icon: root.icon
                size: 16
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width * 0.8 - 28 - glyph.width - row.spacing)
                text: root.text
                color: "white"
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
