import QtQuick
import Zorvan

// Dims what lies behind a focused rail: toward `maxOpacity` while `active`,
// toward nothing when not, over the focus animation time. With a top fade the
// dimming fades in over that band from the top edge. Takes no pointer input.
Item {
    id: root

    property bool active: false
    property color color: "black"
    property real maxOpacity: 0.4
    property real topFadeHeight: 0
    property real currentOpacity: active ? maxOpacity : 0
    readonly property real fadeTop: Math.max(0, Math.min(topFadeHeight, height))

    visible: currentOpacity > 0 && width > 0 && height > 0

    Behavior on currentOpacity {
        NumberAnimation {
            duration: FocusTheme.animationDuration
            easing.type: Easing.OutCubic
        }
    }

    Rectangle {
        y: root.fadeTop
        width: root.width
        height: root.height - root.fadeTop
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.currentOpacity)
    }

    Rectangle {
        visible: root.fadeTop > 0
        width: root.width
        height: root.fadeTop
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.currentOpacity)
            }
        }
    }
}
