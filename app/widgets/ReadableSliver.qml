import QtQuick

// A stretch of a scrolling page's content, padded left and right by the
// system's side insets (none around a desktop window), which its content then
// no longer sees. The column is as wide as the page: only handheld screens
// centre it to a readable width.
Item {
    id: root

    default property alias content: column.data
    property real systemLeftInset: 0
    property real systemRightInset: 0

    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight

    Column {
        id: column

        x: root.systemLeftInset
        width: Math.max(0, root.width - root.systemLeftInset - root.systemRightInset)
    }
}
