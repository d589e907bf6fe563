import QtQuick
import Zorvan

// The Add Custom Player dialog: the name (focused as it opens), the kind as
// two segments (Command, URL Scheme) and the value, whose label and hint
// follow the kind. Next on the name moves to the value, Done on the value to
// Save. Save closes with the new player only when both texts are filled.
DialogShell {
    id: root

    required property AddCustomPlayerDialogState dialog

    objectName: "AddCustomPlayerDialog"
    title: Texts.current.externalPlayer.addCustomPlayer
    minPanelWidth: 300

    Column {
        width: 300
        spacing: 12

        FocusableTextField {
            id: nameField

            objectName: "AddCustomPlayer:name"
            width: parent.width
            autofocus: true
            controller: root.dialog.name
            labelText: Texts.current.externalPlayer.playerName
            hintText: Texts.current.externalPlayer.playerNameHint
            textInputAction: FocusableTextFieldBase.InputAction.next
            onSubmitted: valueField.requestFocus()
        }
        ExpressiveButtonGroup {
            objectName: "AddCustomPlayer:type"
            width: parent.width
            segments: root.dialog.segments
            selected: root.dialog.type
            onSelectionChanged: value => root.dialog.setType(value)
        }
        FocusableTextField {
            id: valueField

            objectName: "AddCustomPlayer:value"
            width: parent.width
            controller: root.dialog.value
            labelText: root.dialog.valueLabel
            hintText: root.dialog.valueHint
            textInputAction: FocusableTextFieldBase.InputAction.done
            onSubmitted: saveButton.requestFocus()
            onNavigateDown: saveButton.requestFocus()
        }
    }

    actions: [
        DialogActionButton {
            id: cancelButton

            objectName: "AddCustomPlayer:cancel"
            text: Texts.current.common.cancel
            filled: false
            onPressed: root.close()
            onNavigateRight: saveButton.requestFocus()
        },
        DialogActionButton {
            id: saveButton

            objectName: "AddCustomPlayer:save"
            text: Texts.current.common.save
            onPressed: root.dialog.save(root)
            onNavigateLeft: cancelButton.requestFocus()
        }
    ]
}
