import QtQuick
import Zorvan

// The TV keyboard docked at the bottom of the screen: a light barrier (a tap
// on it closes the keyboard), the preview of the field's text (or its hint)
// and the key grid. Each key follows only its own "focused"; only the preview
// follows the text. Keys, focus and editing live in the state.
Item {
    id: root

    required property TvVirtualKeyboardState keyboard

    // Sizes from the screen and the column count.
    function clamp(x, a, b) { return Math.max(a, Math.min(b, x)) }
    readonly property int columns: keyboard.columnCount
    readonly property real k0: clamp(0.061 * height, 36, 52)
    readonly property real horizontalInset: clamp(0.035 * width, 20, 56)
    readonly property real k1: clamp((width - 2 * horizontalInset - 2 * clamp(0.24 * k0, 8, 14)
                                      - clamp(0.09 * k0, 3, 6) * (columns - 1)) / columns, 24, 52)
    readonly property real keySize: Math.min(k0, k1)
    readonly property real keyGap: clamp(0.09 * keySize, 3, 6)
    readonly property real panelPadding: clamp(0.24 * keySize, 8, 14)
    readonly property real bottomInset: clamp(0.025 * height, 12, 28)
    readonly property real gridWidth: columns * keySize + (columns - 1) * keyGap
    readonly property real labelFontSize: clamp(0.52 * keySize, 17, 26)
    readonly property real iconSize: clamp(0.58 * keySize, 20, 30)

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

        objectName: "tv_virtual_keyboard_panel"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomInset
        width: root.gridWidth + 2 * root.panelPadding
        height: column.implicitHeight + 2 * root.panelPadding
        radius: root.clamp(0.55 * root.keySize, 18, 28)
        color: Qt.rgba(0.11, 0.11, 0.12, 0.96)

        TapHandler {}

        Column {
            id: column

            x: root.panelPadding
            y: root.panelPadding
            width: root.gridWidth
            spacing: root.keyGap

            Rectangle {
                width: parent.width
                height: root.clamp(root.keyboard.multiline ? 1.45 * root.keySize : root.keySize, 40, 76)
                radius: root.clamp(0.36 * root.keySize, 12, 18)
                color: Qt.rgba(0.17, 0.17, 0.18, 0.7)
                clip: true

                Text {
                    objectName: "tvKeyboardPreview"
                    anchors.verticalCenter: parent.verticalCenter
                    // The end of the text, where typing happens, stays in view.
                    x: Math.min(0.3 * root.keySize, parent.width - 0.3 * root.keySize - implicitWidth)
                    text: root.keyboard.previewText
                    color: root.keyboard.previewIsHint ? "#8E8E93" : "white"
                    font.pixelSize: root.clamp(1.08 * root.labelFontSize, 16, 24)
                    maximumLineCount: root.keyboard.multiline ? 3 : 1
                    wrapMode: root.keyboard.multiline ? Text.Wrap : Text.NoWrap
                }
            }

            Repeater {
                model: root.keyboard.keyRows

                delegate: Row {
                    required property var entry

                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: root.keyGap

                    Repeater {
                        model: parent.entry.keys

                        delegate: Item {
                            id: cell

                            required property TvKeyCell modelData

                            width: root.keySize
                            height: root.keySize

                            Rectangle {
                                anchors.fill: parent
                                visible: !cell.modelData.spacer
                                radius: root.clamp(0.28 * root.keySize, 10, 16)
                                color: cell.modelData.focused ? "white"
                                       : (cell.modelData.type === TvVirtualKeyboardState.KeyType.shift && root.keyboard.shift ? "#3A3A6E" : "#2C2C2E")

                                AppIcon {
                                    anchors.centerIn: parent
                                    icon: cell.modelData.icon
                                    size: cell.modelData.type === TvVirtualKeyboardState.KeyType.space ? 1.12 * root.iconSize : root.iconSize
                                    color: cell.modelData.focused ? "black" : "white"
                                    visible: cell.modelData.icon > 0
                                }

                                Text {
                                    anchors.centerIn: parent
                                    visible: cell.modelData.icon === 0
                                    text: cell.modelData.label
                                    color: cell.modelData.focused ? "black" : "white"
                                    font.pixelSize: root.labelFontSize
                                    font.weight: 800
                                    fontSizeMode: Text.HorizontalFit
                                    width: Math.min(implicitWidth, parent.width * 0.92)
                                }

                                TapHandler {
                                    onTapped: root.keyboard.tap(cell.modelData.row, cell.modelData.column)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
