import QtQuick
import Zorvan

// The TV keyboard over the screen: a light barrier (a tap on it closes the
// keyboard), the text typed so far (or the hint) and the key grid with the
// selected key lit. Keys, selection and editing live in its state.
Item {
    id: root

    required property TvVirtualKeyboardState keyboard
    property string hintText: ""
    property bool obscureText: false

    Item {
        objectName: "keyboardFocus"
        anchors.fill: parent
        FocusNode.canRequestFocus: true
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.1)

        TapHandler {
            onTapped: root.keyboard.cancel()
        }
    }

    Rectangle {
        id: panel

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 48, root.keyboard.columnCount * 72 + 32)
        height: column.implicitHeight + 32
        radius: 16
        color: "#1C1C1E"

        TapHandler {}

        Column {
            id: column

            x: 16
            y: 16
            width: panel.width - 32
            spacing: 12

            Text {
                width: parent.width
                text: root.keyboard.text.length > 0
                      ? (root.obscureText ? "\u2022".repeat(root.keyboard.text.length) : root.keyboard.text)
                      : root.hintText
                color: root.keyboard.text.length > 0 ? "white" : "#8E8E93"
                font.pixelSize: 24
                elide: Text.ElideLeft
            }

            Grid {
                id: grid

                readonly property real cell: width / root.keyboard.columnCount

                width: parent.width
                columns: root.keyboard.columnCount
                spacing: 0

                Repeater {
                    model: {
                        const cells = [];
                        const rows = root.keyboard.keyRows;
                        for (let r = 0; r < rows.length; ++r)
                            for (let c = 0; c < rows[r].length; ++c)
                                cells.push({ row: r, column: c, key: rows[r][c] });
                        return cells;
                    }

                    delegate: Item {
                        required property var modelData
                        readonly property bool spacer: modelData.key.type === 0
                        readonly property bool selected: modelData.row === root.keyboard.selectedRow
                                                         && modelData.column === root.keyboard.selectedColumn

                        width: grid.cell
                        height: 56

                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 3
                            visible: !parent.spacer
                            radius: 8
                            color: parent.selected ? "white" : "#2C2C2E"

                            AppIcon {
                                anchors.centerIn: parent
                                icon: modelData.key.icon
                                size: 22
                                color: parent.parent.selected ? "black" : "white"
                                visible: modelData.key.icon > 0 && modelData.key.label.length === 0
                            }

                            Text {
                                anchors.centerIn: parent
                                visible: modelData.key.label.length > 0
                                text: modelData.key.label
                                color: parent.parent.selected ? "black" : "white"
                                font.pixelSize: modelData.key.type === 1 ? 22 : 16
                            }

                            TapHandler {
                                onTapped: {
                                    root.keyboard.select(modelData.row, modelData.column);
                                    root.keyboard.activateSelected();
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
