import QtQuick
import Zorvan

// The Keyboard Shortcuts page: Reset at the right, then one row per player
// action (its label, its id, and its shortcut in a bordered box in a
// monospace font). Activating a row opens the recorder dialog for it.
SettingsPage {
    id: root

    required property KeyboardShortcutsScreenState screen

    objectName: "KeyboardShortcutsScreen"
    title: Texts.current.settings.keyboardShortcuts

    Item {
        width: parent.width
        height: resetButton.height

        FocusableButton {
            id: resetButton

            objectName: "KeyboardShortcuts:reset"
            anchors.right: parent.right
            anchors.rightMargin: 16
            text: Texts.current.common.reset
            filled: false
            onPressed: root.screen.resetToDefaults()
        }
    }
    SettingsGroup {
        objectName: "KeyboardShortcuts:actions"
        width: parent.width

        Repeater {
            model: root.screen.rows

            SettingRow {
                id: row

                required property string actionId
                required property string label
                required property string shortcut

                objectName: "KeyboardShortcuts:" + actionId
                title: label
                trailing: shortcutBox
                onTapped: root.screen.editHotkey(row, row.actionId)

                Component {
                    id: shortcutBox

                    Rectangle {
                        objectName: "KeyboardShortcuts:shortcut"
                        implicitWidth: shortcutText.implicitWidth + 16
                        implicitHeight: shortcutText.implicitHeight + 8
                        radius: 6
                        color: "transparent"
                        border.width: 1
                        border.color: FocusTheme.outline

                        Text {
                            id: shortcutText

                            anchors.centerIn: parent
                            text: row.shortcut
                            color: FocusTheme.text
                            font.family: "monospace"
                            font.pixelSize: 14
                        }
                    }
                }
            }
        }
    }
}
