import QtQuick
import Zorvan

// The level pill of a brightness (left edge) or volume (right edge) drag: a
// 54 x 184 pill on black at 60 %, filled in white from the bottom to the
// level, with the icon and the percentage reading dark over the filled part
// and light above it. The shown level eases to the new one over 90 ms.
Item {
    id: root

    property bool leftSide: true
    property real value: 0
    readonly property real fraction: Math.max(0, Math.min(1, value))
    property real shown: 0

    Behavior on shown {
        NumberAnimation {
            duration: 90
            easing.type: Easing.OutCubic
        }
    }
    onFractionChanged: shown = fraction
    Component.onCompleted: shown = fraction

    component Content: Column {
        property color tint: "white"

        anchors.centerIn: parent
        spacing: 6

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: root.leftSide ? 0xE1AC : 0xE050
            size: 24
            color: parent.tint
        }
        Text {
            objectName: "edgeIndicatorLevel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Math.round(root.shown * 100) + "%"
            color: parent.tint
            font.pixelSize: 14
            font.bold: true
            lineHeight: 1
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Rectangle {
        id: pill

        objectName: "edgeIndicatorPill"
        anchors.verticalCenter: parent.verticalCenter
        x: root.leftSide ? 20 : root.width - width - 20
        width: 54
        height: 184
        radius: 27
        clip: true
        color: Qt.rgba(0, 0, 0, 0.6)

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(1, 1, 1, 0.14)
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height * root.shown
            color: Qt.rgba(1, 1, 1, 0.74)
        }
        Content {}
        // The same content in black, clipped to the filled part.
        Item {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height * root.shown
            clip: true

            Item {
                y: -(pill.height - parent.height)
                width: pill.width
                height: pill.height

                Content {
                    tint: Qt.rgba(0, 0, 0, 0.86)
                }
            }
        }
    }
}
