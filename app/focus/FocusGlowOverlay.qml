import QtQuick
import Zorvan

// A soft glow around an element while it is focused. The glow is drawn in a
// layer above the window's content, so scroll views and cards do not clip it
// and it never takes part in layout or pointer input; it follows the element
// every frame while it exists, which is only while the element is focused or
// its glow is fading out. On focus the layer entry is made transparent and the
// glow fades in from the next frame; on blur it fades out and the entry goes
// once the fade has ended. Without visual effects, or with the user's focus
// glow switched off, nothing is drawn and focus changes are ignored.
Item {
    id: root

    // The element that glows.
    property Item target: parent
    property bool focused: false
    property real borderRadius: 8
    property color focusColor: FocusTheme.borderColor
    // The glowing shape's size; an invalid size (the default) takes the element's.
    property size glowSize: Qt.size(-1, -1)

    readonly property bool disabled: !FocusTheme.glowEnabled
    // The layer entry exists / the glow is opaque (it fades between the two).
    property bool entryShown: false
    property bool glowVisible: false
    // Focus came: the glow turns opaque after the next frame.
    property bool waitingForFrame: false
    readonly property size shapeSize: glowSize.width >= 0 && glowSize.height >= 0
                                      ? glowSize : Qt.size(target ? target.width : 0, target ? target.height : 0)
    // The glow entry in the layer, while it exists (tests read it).
    readonly property Item entry: layerEntry.item
    // Around the shape on every side: room for the blur of the wider shadow.
    readonly property real margin: 69.5

    function awaitFrameThenShow() {
        root.waitingForFrame = true;
        const window = root.Window.window;
        if (window)
            window.update();
    }

    function fadeEnded() {
        if (!root.glowVisible && root.entryShown)
            root.entryShown = false;
    }

    onFocusedChanged: {
        if (root.disabled)
            return;
        if (root.focused) {
            root.glowVisible = false;
            root.entryShown = true;
            root.awaitFrameThenShow();
        } else {
            root.waitingForFrame = false;
            const wasOpaque = layerEntry.item !== null && layerEntry.item.opacity > 0;
            root.glowVisible = false;
            if (!wasOpaque)
                root.fadeEnded();
        }
    }
    Component.onCompleted: {
        // A first appearance while focused shows at once, without a fade.
        if (root.focused && !root.disabled) {
            root.entryShown = true;
            root.glowVisible = true;
        }
    }

    Connections {
        target: root.waitingForFrame ? root.Window.window : null

        function onFrameSwapped() {
            root.waitingForFrame = false;
            if (root.focused && root.entryShown)
                root.glowVisible = true;
        }
    }

    Loader {
        id: layerEntry

        active: root.entryShown && !root.disabled && root.target !== null && root.Window.window !== null
        sourceComponent: glowComponent
    }

    Component {
        id: glowComponent

        Item {
            id: glow

            parent: root.Window.window ? root.Window.window.contentItem : null
            z: 1000
            enabled: false
            width: root.shapeSize.width + 2 * root.margin
            height: root.shapeSize.height + 2 * root.margin
            visible: root.shapeSize.width > 0 && root.shapeSize.height > 0
            opacity: root.glowVisible ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: FocusTheme.animationDuration
                    easing.type: Easing.OutCubic
                    onRunningChanged: if (!running) root.fadeEnded()
                }
            }

            function follow() {
                if (!root.target || !glow.parent)
                    return;
                const at = root.target.mapToItem(glow.parent, 0, 0);
                glow.x = at.x - root.margin;
                glow.y = at.y - root.margin;
            }
            Component.onCompleted: glow.follow()

            Connections {
                target: root.Window.window

                function onAfterAnimating() {
                    glow.follow();
                }
            }

            // The blurred shadows come from their own file, made only when a
            // glow first shows: its graphical effects stay out of the start.
            Loader {
                anchors.fill: parent
                Component.onCompleted: setSource(Qt.resolvedUrl("FocusGlowShadows.qml"), {
                        "overlay": root
                    })
            }
        }
    }
}
