import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The sign-in screen's main call to action: a pill with a blue diagonal
// gradient and a glow below it, white content (badge, label). Without an
// action (`enabled` false) it is drawn at 55% and does nothing.
FocusableButton {
    id: root

    property string badge: "plex"
    property string label

    implicitWidth: Math.max(200, content.implicitWidth + 48)
    implicitHeight: content.implicitHeight + 32
    semanticLabel: label
    opacity: enabled ? 1.0 : 0.55

    Item {
        width: root.width
        height: root.height

        RectangularGlow {
            anchors.fill: pill
            anchors.topMargin: 8
            glowRadius: 14
            spread: 0.1
            color: Qt.rgba(0x2D / 255, 0x5E / 255, 0xF0 / 255, 0.45)
            cornerRadius: pill.radius + glowRadius
        }

        Rectangle {
            id: pill

            anchors.fill: parent
            radius: height / 2
            visible: false
        }

        LinearGradient {
            anchors.fill: pill
            source: pill
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#54A8FF" }
                GradientStop { position: 1.0; color: "#2D5EF0" }
            }
        }

        Row {
            id: content

            anchors.centerIn: parent
            spacing: 8

            BackendBadge {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                backend: root.badge
                color: "white"
                visible: root.badge.length > 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                color: "white"
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
        }

        TapHandler {
            enabled: root.enabled
            onTapped: root.pressed()
        }
    }
}
