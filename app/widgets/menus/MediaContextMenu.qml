import QtQuick

// Wraps the element of one media item and draws it unchanged. The item's
// menu lives in `menu` (a MediaContextMenuState the host made); the host
// opens it on a long press, a right click, the menu key or its overflow
// button with openAt().
Item {
    id: root

    property var menu: null
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    // `globalPoint` is where the pointer went down; none for a key.
    function openAt(globalPoint) {
        if (!root.menu)
            return
        const centre = root.mapToGlobal(root.width / 2, root.height / 2)
        root.menu.open(globalPoint === undefined ? null : globalPoint, centre)
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
