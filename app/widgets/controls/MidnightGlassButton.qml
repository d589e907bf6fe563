import QtQuick
import Zorvan

// The sign-in screen's secondary button: outlined and translucent, an
// optional badge or icon before the label. `accent` is the emphasised blue
// variant. Without an action (`enabled` false) its text is drawn at 50%.
FocusableButton {
    id: root

    property string badge
    property int leadingIcon: 0
    property string label
    property bool accent: false
    property real marginX: 0
    property real marginY: 16
    readonly property color contentColor: accent ? "#DCE7FF" : "#EDEDED"

    implicitWidth: Math.max(120, content.implicitWidth + 2 * Math.max(marginX, 24))
    implicitHeight: content.implicitHeight + 2 * marginY
    semanticLabel: label

    Item {
        width: root.width
        height: root.height

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: root.accent ? Qt.rgba(0x54 / 255, 0x78 / 255, 0xDC / 255, 0.10) : Qt.rgba(1, 1, 1, 0.06)
            border.width: 1
            border.color: root.accent ? Qt.rgba(0x9E / 255, 0xC3 / 255, 1, 0.22) : Qt.rgba(1, 1, 1, 0.10)
        }

        Row {
            id: content

            anchors.centerIn: parent
            spacing: 8
            opacity: root.enabled ? 1.0 : 0.5

            BackendBadge {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                backend: root.badge
                color: root.contentColor
                visible: root.badge.length > 0
            }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: root.leadingIcon
                size: 18
                color: root.contentColor
                visible: root.leadingIcon > 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                color: root.contentColor
                font.pixelSize: 15
                font.weight: Font.Medium
            }
        }

        TapHandler {
            enabled: root.enabled
            onTapped: root.pressed()
        }
    }
}
