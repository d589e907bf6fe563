import QtQuick
import Zorvan

// The pattern dialog: one field (the TV keyboard types into it on a TV) whose
// error follows the typing, Reset to Default before Cancel and Save. Enter
// (or the keyboard's Done) and Down move on to Save.
SettingsInputDialog {
    id: root

    required property RegexInputDialogState dialog

    objectName: "RegexInputDialog"
    frame: dialog.frame

    Column {
        width: parent.width
        spacing: 6

        FocusableTextField {
            objectName: "RegexInputField"
            width: parent.width
            autofocus: true
            controller: root.dialog.controller
            labelText: Texts.current.settings.regex
            textInputAction: FocusableTextFieldBase.InputAction.done
            submitEnabled: false
            onEditingComplete: root.saveButton.requestFocus()
            onNavigateDown: root.saveButton.requestFocus()
        }
        Text {
            objectName: "dialogError"
            width: parent.width
            visible: text.length > 0
            text: root.dialog.errorText
            color: "#FF453A"
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }

    leadingActions: [
        DialogActionButton {
            objectName: "RegexResetToDefault"
            text: Texts.current.settings.resetToDefault
            filled: false
            onPressed: root.dialog.resetToDefault()
        }
    ]
}
