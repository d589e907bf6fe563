import QtQuick
import Zorvan

// Dims what lies behind a focused rail: toward `maxOpacity` while `active`,
// toward nothing when not, over the focus animation time. A top fade lets the
// dimming grow over that band from the top edge, a bottom fade lets it thin
// out over its band towards the bottom edge (the bottom band takes what the
// top one leaves). Takes no pointer input and draws nothing at opacity 0.
Item {
    id: root

    property bool active: false
    property color color: "black"
    property real maxOpacity: 0.4
    property real topFadeHeight: 0
    property real bottomFadeHeight: 0
    property real currentOpacity: active ? maxOpacity : 0
    readonly property real fadeTop: Math.max(0, Math.min(topFadeHeight, height))
    readonly property real fadeBottom: Math.max(0, Math.min(bottomFadeHeight, height - fadeTop))
    readonly property color solid: Qt.rgba(color.r, color.g, color.b, currentOpacity)
    readonly property color clear: Qt.rgba(color.r, color.g, color.b, 0)

    enabled: false
    visible: currentOpacity > 0 && width > 0 && height > 0

    Behavior on currentOpacity {
        NumberAnimation {
            duration: FocusTheme.animationDuration
            easing.type: Easing.OutCubic
        }
    }

    Rectangle {
        objectName: "scrimMiddle"
        y: root.fadeTop
        width: root.width
        height: root.height - root.fadeTop - root.fadeBottom
        color: root.solid
    }

    Rectangle {
        visible: root.fadeTop > 0
        width: root.width
        height: root.fadeTop
        gradient: Gradient {
            GradientStop {
                position: 0
                color: root.clear
            }
            GradientStop {
                position: 1
                color: root.solid
            }
        }
    }

    Rectangle {
        visible: root.fadeBottom > 0
        y: root.height - root.fadeBottom
        width: root.width
        height: root.fadeBottom
        gradient: Gradient {
            GradientStop {
                position: 0
                color: root.solid
            }
            GradientStop {
                position: 1
                color: root.clear
            }
        }
    }
}
