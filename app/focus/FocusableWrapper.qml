import QtQuick
import Zorvan

// Makes its content a D-pad focus target: the key rules live in
// FocusableWrapperState; this draws the focus chrome (border or background
// fill) and the focus scale, only in keyboard mode.
FocusableWrapperState {
    id: root

    default property alias content: holder.data
    readonly property bool chromeShown: keyboardMode && !delegateFocusBorder
    readonly property color chromeColor: focusColor.a > 0 ? focusColor : FocusTheme.borderColor
    // Painted scale about the centre; layout and neighbours never move.
    property real paintScale: showFocus && !disableScale ? focusScale : 1.0

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Accessible.role: Accessible.Button
    Accessible.name: semanticLabel
    Accessible.description: semanticValue

    Behavior on paintScale {
        NumberAnimation {
            duration: FocusTheme.animationDuration
            easing.type: Easing.OutCubic
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    Item {
        id: scaled

        anchors.fill: parent
        transform: Scale {
            origin.x: scaled.width / 2
            origin.y: scaled.height / 2
            xScale: root.paintScale
            yScale: root.paintScale
        }

        Rectangle {
            anchors.fill: parent
            visible: root.chromeShown && root.useBackgroundFocus
            radius: root.borderRadius
            color: root.showFocus ? FocusTheme.backgroundFocusColor : "transparent"

            Behavior on color {
                ColorAnimation {
                    duration: FocusTheme.animationDuration
                    easing.type: Easing.OutCubic
                }
            }
        }

        Item {
            id: holder

            anchors.fill: parent
        }

        Rectangle {
            anchors.fill: parent
            visible: root.chromeShown && !root.useBackgroundFocus
            radius: root.borderRadius
            color: "transparent"
            border.width: FocusTheme.borderWidth
            border.color: root.showFocus ? root.chromeColor : "transparent"

            Behavior on border.color {
                ColorAnimation {
                    duration: FocusTheme.animationDuration
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
