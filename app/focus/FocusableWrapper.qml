import QtQuick
import Zorvan

// Makes its content a D-pad focus target: the key rules live in
// FocusableWrapperState; this draws the focus chrome (border or background
// fill, and with useFocusGlow a glow around it) and the focus scale, only in
// keyboard mode, and shows the click cursor when the element can be selected.
// With `focusRing` a background-focus element (a list row) shows the ring
// around a faint fill: a fill faint enough to keep the texts on it readable
// is too faint to mark the focus by itself, in the light theme above all.
FocusableWrapperState {
    id: root

    default property alias content: holder.data
    property bool focusRing: false
    // How far the focus chrome lies outside the element: a block of text
    // gives its frame room, so the frame never crosses its letters. For an
    // element that keeps its size on focus (disableScale): a scaled one is
    // drawn through a layer of its own box.
    property real chromeOutset: 0
    // The faint fill inside the ring: the texts on it keep their contrast.
    readonly property color ringFill: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.08)
    readonly property bool chromeShown: keyboardMode && !delegateFocusBorder
    readonly property color chromeColor: focusColor.a > 0 ? focusColor : FocusTheme.borderColor
    // Painted scale about the centre; layout, hit testing and neighbours never move.
    property real focusPaintScale: showFocus && !disableScale ? focusScale : 1.0

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Accessible.role: Accessible.Button
    Accessible.name: semanticLabel
    Accessible.description: semanticValue

    Behavior on focusPaintScale {
        NumberAnimation {
            duration: FocusTheme.animationDuration
            easing.type: Easing.OutCubic
        }
    }

    ClickableCursor {
        anchors.fill: parent
        clickable: root.clickable

        PaintScale {
            width: root.width
            height: root.height
            paintScale: root.focusPaintScale

            Item {
                id: chrome

                x: -root.chromeOutset
                y: -root.chromeOutset
                width: root.width + 2 * root.chromeOutset
                height: root.height + 2 * root.chromeOutset

                // The glow around the element, asked for with useFocusGlow.
                Loader {
                    active: root.useFocusGlow
                    sourceComponent: FocusGlowOverlay {
                        target: chrome
                        focused: root.showFocus
                        borderRadius: root.borderRadius
                        focusColor: root.chromeColor
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    visible: root.chromeShown && root.useBackgroundFocus
                    radius: root.borderRadius
                    color: root.showFocus ? (root.focusRing ? root.ringFill : FocusTheme.backgroundFocusColor) : "transparent"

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
                    anchors.margins: root.chromeOutset
                }

                Rectangle {
                    anchors.fill: parent
                    objectName: "focusRing"
                    visible: root.chromeShown && (!root.useBackgroundFocus || root.focusRing)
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
    }
}
