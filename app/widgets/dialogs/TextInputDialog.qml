import QtQuick
import Zorvan

// One line or a block of text with optional validation: the field, then
// Cancel and Save. Down from the field reaches Save; Left and Right move
// between the buttons. Enter in a one-line field submits, as Save does: the
// dialog closes with the text once the state accepts it. In the TV layout a
// block of text is typed on the TV keyboard, whose Done moves on to Save.
DialogShell {
    id: root

    required property TextInputDialogState dialog

    title: dialog.title

    Column {
        width: root.dialog.multiline ? Math.min(400, parent.width) : parent.width
        spacing: 6

        FocusableTextField {
            id: field

            objectName: "TextInputField"
            autofocus: true
            width: root.dialog.multiline ? Math.min(400, parent.width) : parent.width
            controller: root.dialog.controller
            multiline: root.dialog.multiline
            maxLines: root.dialog.multiline ? 8 : 1
            hintText: root.dialog.hintText
            labelText: root.dialog.labelText
            textInputAction: root.dialog.multiline ? FocusableTextFieldBase.InputAction.newline
                                                   : FocusableTextFieldBase.InputAction.done
            // The TV keyboard for a block of text, the platform's input for a line.
            tvPresentation: root.dialog.multiline ? FocusableTextFieldBase.Presentation.inAppOverlay
                                                  : FocusableTextFieldBase.Presentation.automatic
            tvAutoOpen: FocusableTextFieldBase.AutoOpen.automatic
            // A line submits on Enter; a block moves on to Save.
            submitEnabled: !root.dialog.multiline
            onTextEdited: text => root.dialog.handleChanged(text)
            onSubmitted: text => root.dialog.submit(text)
            onNavigateDown: saveButton.requestFocus()
        }

        Text {
            objectName: "dialogError"
            visible: root.dialog.errorText.length > 0
            text: root.dialog.errorText
            color: "#FF453A"
            font.pixelSize: 13
        }
    }

    Connections {
        target: root.dialog
        function onAccepted(text) { root.close(text) }
    }

    actions: [
        DialogActionButton {
            id: cancelButton

            objectName: "TextInputCancel"
            text: root.dialog.cancelText
            filled: false
            onPressed: root.close()
            onNavigateRight: saveButton.requestFocus()
        },
        DialogActionButton {
            id: saveButton

            objectName: "TextInputSave"
            text: root.dialog.confirmText
            filled: false
            onPressed: root.dialog.submit(root.dialog.controller.text)
            onNavigateLeft: cancelButton.requestFocus()
        }
    ]
}
