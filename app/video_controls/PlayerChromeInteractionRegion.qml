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
    default property alias content: holder.data
    property bool tracking: false
    property point lastPosition

    Item {
        id: holder

        anchors.fill: parent
    }

    HoverHandler {
        id: hover

        cursorShape: root.controller && root.controller.controlsVisible ? Qt.ArrowCursor : Qt.BlankCursor
        onPointChanged: {
            if (!hovered || !root.controller)
                return;
            const moved = root.tracking && (point.position.x !== root.lastPosition.x
                                            || point.position.y !== root.lastPosition.y);
            root.tracking = true;
            root.lastPosition = point.position;
            if (moved)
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
