import QtQuick
import Zorvan

// The thin drag handle at the right edge of the browse grid on phones; its
// state places the thumb, runs the drags and the letter steps.
Item {
    id: root

    property AlphaScrollHandleState handle: null
    property string label
    property string hint

    width: 108
    opacity: handle && handle.shown ? 1 : 0
    enabled: opacity > 0
    onHeightChanged: if (handle) handle.setTrackHeight(height)
    Component.onCompleted: if (handle) handle.setTrackHeight(height)

    Behavior on opacity {
        NumberAnimation { duration: 200 }
    }

    Accessible.role: Accessible.Slider
    Accessible.name: label
    Accessible.description: hint
    Accessible.onIncreaseAction: if (handle && handle.canIncrease) handle.step(1)
    Accessible.onDecreaseAction: if (handle && handle.canDecrease) handle.step(-1)

    Item {
        id: grab

        width: 44
        height: 84
        anchors.right: parent.right
        y: (root.handle ? root.handle.thumbTop : 0) - 20

        Rectangle {
            width: 6
            height: 44
            radius: 3
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            color: FocusTheme.primary
        }
        MouseArea {
            property real lastY: 0
            anchors.fill: parent
            cursorShape: Qt.SizeVerCursor
            onPressed: mouse => { lastY = mouse.y + grab.y; root.handle.dragStarted() }
            onPositionChanged: mouse => {
                const y = mouse.y + grab.y;
                root.handle.dragMoved(y - lastY);
                lastY = y;
            }
            onReleased: root.handle.dragEnded()
            onCanceled: root.handle.dragEnded()
        }
    }

    Rectangle {
        visible: root.handle && root.handle.dragging && root.handle.dragLetter !== ""
        width: 56
        height: 56
        radius: 28
        anchors.right: parent.right
        anchors.rightMargin: 52
        y: (root.handle ? root.handle.thumbTop : 0) - 6
        color: FocusTheme.primary

        Text {
            anchors.centerIn: parent
            text: root.handle ? root.handle.dragLetter : ""
            font.pixelSize: 24
            font.bold: true
            color: FocusTheme.filledButtonForeground
        }
    }
}
