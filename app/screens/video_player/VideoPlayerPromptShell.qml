import QtQuick
import Zorvan

// A prompt card at the bottom right of the video area: 24 from the right
// (plus the uneven right inset), its bottom 100 up while the chrome shows and
// 24 while it is hidden, moving over 200 ms. While the pointer is over the
// card or one of its buttons has the focus, the chrome stays up; the hold
// exists only while the prompt shows. Nothing in picture-in-picture or
// without the show flag.
Item {
    id: root

    property bool show: false
    property bool pipActive: false
    property PlayerChromeController chromeController: null
    property var focusNodes: []
    property real rightInset: 0
    default property alias content: card.content
    readonly property alias card: card

    anchors.fill: parent
    visible: show && !pipActive

    Loader {
        id: holdLoader

        active: root.visible
        sourceComponent: Item {
            readonly property alias hold: hold

            VideoPlayerPromptInteractionHold {
                id: hold

                chromeController: root.chromeController
                focusNodes: root.focusNodes
            }
        }
    }

    VideoPlayerPromptCard {
        id: card

        objectName: "videoPlayerPromptCard"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 24 + root.rightInset
        anchors.bottomMargin: root.chromeController && root.chromeController.controlsVisible ? 100 : 24

        Behavior on anchors.bottomMargin {
            NumberAnimation {
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }

        HoverHandler {
            onHoveredChanged: if (holdLoader.item) holdLoader.item.hold.setHovered(hovered)
            onPointChanged: if (holdLoader.item) holdLoader.item.hold.pointerMoved()
        }
    }
}
