import QtQuick
import Zorvan

// The icon button of the track and chapter row: white, or amber while
// `isActive`; without an action it is announced disabled and does nothing.
// With `focusable` (layouts driven by the D-pad) it is a focus target with a
// background highlight that grows a little while focused in keyboard mode;
// otherwise it is never focused.
FocusableWrapper {
    id: root

    property int icon
    property string tooltip
    property bool isActive: false
    // The accessibility checked state of a toggle; undefined for a plain button.
    property var checked: undefined
    property bool focusable: false
    property bool hasAction: true

    signal pressed

    width: 40
    height: 40
    canRequestFocus: root.focusable
    autofocus: false
    autoScroll: false
    selectLongPress: false
    useBackgroundFocus: true
    borderRadius: 20
    focusScale: 1.02
    onSelect: if (root.hasAction)
        root.pressed()

    Accessible.checkable: root.checked !== undefined
    Accessible.checked: root.checked === true
    Accessible.onPressAction: if (root.hasAction)
        root.pressed()

    AppIcon {
        objectName: "videoControlButtonIcon"
        anchors.centerIn: parent
        icon: root.icon
        size: 24
        color: root.isActive ? "#FFC107" : "white"
        Accessible.ignored: true
    }
    TapHandler {
        enabled: root.hasAction
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.pressed()
    }
    HoverHandler {
        id: hover
    }
    Rectangle {
        visible: hover.hovered && root.tooltip !== ""
        anchors.bottom: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: tip.implicitWidth + 12
        height: tip.implicitHeight + 8
        radius: 4
        color: Qt.rgba(0.2, 0.2, 0.2, 0.9)

        Text {
            id: tip

            anchors.centerIn: parent
            text: root.tooltip
            color: "white"
            font.pixelSize: 12
        }
    }
}
