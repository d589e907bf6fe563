import QtQuick

// Shows the click cursor over its child while `clickable`; otherwise the
// cursor is left to what lies below. Takes no pointer input itself.
Item {
    id: root

    property bool clickable: true
    default property alias content: holder.data
    readonly property Item child: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: child ? child.width : 0
    implicitHeight: child ? child.height : 0

    Item {
        id: holder
        width: root.width
        height: root.height
    }

    MouseArea {
        objectName: "clickableCursorArea"
        anchors.fill: parent
        enabled: root.clickable
        visible: root.clickable
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.PointingHandCursor
    }
}
