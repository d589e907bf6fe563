import QtQuick
import Zorvan

// The pill that opens the Live TV source picker: a red live-TV badge, the
// source's label and an expand glyph. `glass` is the translucent look of a
// pill floating over content.
FocusableWrapper {
    id: root

    property string label
    property bool glass: false

    signal tapped

    objectName: "LiveTvSourcePill"
    implicitWidth: row.implicitWidth + 36
    implicitHeight: 44
    borderRadius: 22
    semanticLabel: "Choose a source: " + root.label
    onSelect: root.tapped()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.glass ? "#B31C1C1E" : "#1C1C1E"
        border.width: 0.5
        border.color: "#33FFFFFF"
    }
    Row {
        id: row

        x: 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Rectangle {
            width: 32
            height: 32
            radius: 16
            color: "#F87171"
            anchors.verticalCenter: parent.verticalCenter

            AppIcon {
                anchors.centerIn: parent
                icon: 0xe639 // live_tv
                size: 18
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 320)
            text: root.label
            color: "white"
            font.pixelSize: 20
            font.weight: 600
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: 0xe5cf // expand_more
            size: 22
        }
    }
    TapHandler {
        onTapped: root.tapped()
    }
}
