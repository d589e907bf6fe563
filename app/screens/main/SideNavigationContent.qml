import QtQuick

// The main screen's content beside the side navigation rail: placed at
// `contentLeft` with the width it is given and shifted by the animated rail
// width minus the target width, so it follows the rail's 250 ms widening by
// moving only: its bodies are not laid out again at any frame of the slide.
Item {
    id: root

    property real contentLeft: 0
    property real targetNavigationWidth: 0
    // The target width, animated.
    property real animatedNavigationWidth: targetNavigationWidth
    readonly property bool sliding: slide.running
    // How far the content reaches past its parent's right edge while the
    // rail is wider than at rest (the width stays): the pages draw their
    // header actions that much further left, so they stay inside the window.
    readonly property real overhang: parent ? Math.max(0, x + width - parent.width) : 0

    Behavior on animatedNavigationWidth {
        NumberAnimation {
            id: slide

            duration: 250
            easing.type: Easing.InOutCubic
        }
    }

    x: contentLeft + (animatedNavigationWidth - targetNavigationWidth)
}
