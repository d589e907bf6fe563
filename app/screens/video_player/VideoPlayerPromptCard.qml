import QtQuick

// The prompts' panel: 320 wide, 16 of padding, 90 % black, radius 12; the
// content is a left-aligned column.
Rectangle {
    id: root

    default property alias content: column.data

    width: 320
    implicitHeight: column.implicitHeight + 32
    height: implicitHeight
    radius: 12
    color: Qt.rgba(0, 0, 0, 0.9)

    Column {
        id: column

        x: 16
        y: 16
        width: root.width - 32
        spacing: 12
    }
}
