import QtQuick
import Zorvan

// The pointer region the player screen lays over the whole player: the arrow
// cursor while the chrome is shown and none while it is hidden, pointer
// movement as activity (the first report after the pointer came in sets where
// it is; a report at the same place is no movement), and, with
// `hideOnPointerExit`, the chrome hidden at once when the pointer leaves.
Item {
    id: root

    property PlayerChromeController controller
    property bool hideOnPointerExit: true
    // Movement counts as activity (it shows the chrome and restarts its
    // auto-hide) only while nothing lies over the player: a sheet keeps the
    // chrome up until it closes, whatever the pointer does over it.
    property bool pointerActivity: true
    default property alias content: holder.data
    property bool tracking: false
    property point lastPosition

    // The cursor's owner under everything: it takes no press and no hover,
    // and a change of its shape reaches the window at once, under a resting
    // pointer too (a pointer handler's cursor waits for the next movement).
    MouseArea {
        objectName: "chromeCursorArea"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: false
        cursorShape: root.controller && root.controller.controlsVisible ? Qt.ArrowCursor : Qt.BlankCursor
    }

    Item {
        id: holder

        anchors.fill: parent
    }

    HoverHandler {
        id: hover

        onPointChanged: {
            if (!hovered || !root.controller)
                return;
            const moved = root.tracking && (point.position.x !== root.lastPosition.x
                                            || point.position.y !== root.lastPosition.y);
            root.tracking = true;
            root.lastPosition = point.position;
            if (moved && root.pointerActivity)
                root.controller.recordPointerActivity();
        }
        onHoveredChanged: {
            if (hovered)
                return;
            root.tracking = false;
            if (!root.controller || !root.hideOnPointerExit)
                return;
            root.controller.cancelAutoHide();
            root.controller.hideForPointerExit();
        }
    }
}
