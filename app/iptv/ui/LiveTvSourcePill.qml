import QtQuick
import Zorvan

// The pill that opens the Live TV source picker: a red live-TV badge, the
// source's label and an expand glyph. `glass` is the translucent look of a
// pill floating over content (`backdrop` what lies behind it).
IptvPill {
    id: root

    property string text

    signal tapped

    objectName: "LiveTvSourcePill"
    label: Texts.current.iptv.chooseSource({source: root.text})
    onClicked: root.tapped()

    Rectangle {
        width: 32
        height: 32
        radius: 16
        color: "#F87171"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined

        AppIcon {
            anchors.centerIn: parent
            icon: 0xe639 // live_tv
            size: 18
        }
    }
    Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: Math.min(implicitWidth, 320)
        text: root.text
        color: "white"
        font.pixelSize: 20
        font.weight: 600
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    AppIcon {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        icon: 0xe5cf // expand_more
        size: 22
    }
}
