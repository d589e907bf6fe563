import QtQuick
import Zorvan

// The numeric dialog with a number field (pointer variant): the field shows
// its error under it as it is typed; Enter (or the TV keyboard's Done) and
// Down move on to Save.
SettingsInputDialog {
    id: root

    required property NumericInputDialogState dialog

    objectName: "NumericInputDialog"
    frame: dialog.frame

    Column {
        width: parent.width
        spacing: 6

        FocusableTextField {
            objectName: "NumericInputField"
            width: parent.width
            autofocus: true
            controller: root.dialog.controller
            labelText: root.dialog.labelText
            hintText: root.dialog.hintText
            suffixText: root.dialog.suffixText
            numeric: true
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
}
