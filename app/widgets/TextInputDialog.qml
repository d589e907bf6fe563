import QtQuick
import Zorvan

// One line or a block of text with optional validation: the field, then
// Cancel and Save. Down from the field reaches Save; Left and Right move
// between the buttons. Enter in a one-line field moves to Save; Save closes
// with the text once the state accepts it.
DialogShell {
    id: root

    required property TextInputDialogState dialog

    title: dialog.title

    Column {
        width: root.dialog.multiline ? Math.min(400, parent.width) : parent.width
        spacing: 6

        Text {
            visible: root.dialog.labelText.length > 0
            text: root.dialog.labelText
            color: FocusTheme.textMuted
            font.pixelSize: 13
        }

        FocusableWrapper {
            id: fieldWrapper

            objectName: "TextInputField"
            width: parent.width
            height: editor.contentHeight + 24
            autofocus: true
            // Focus on the field is typing in it.
            // (after the focus road has given the wrapper its own active focus)
            onFocusedChanged: if (focused) Qt.callLater(editor.forceActiveFocus)
            onNavigateDown: saveButton.requestFocus()

            Rectangle {
                width: fieldWrapper.width
                height: fieldWrapper.height
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: root.dialog.errorText.length > 0 ? "#FF453A" : FocusTheme.outline

                TextEdit {
                    id: editor

                    objectName: "TextInputEditor"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: root.dialog.initialValue
                    color: FocusTheme.text
                    font.pixelSize: 16
                    wrapMode: root.dialog.multiline ? TextEdit.Wrap : TextEdit.NoWrap
                    onTextChanged: root.dialog.handleChanged(text)
                    // One line: Enter moves on to Save.
                    Keys.onReturnPressed: event => {
                        if (root.dialog.multiline) {
                            event.accepted = false;
                            return;
                        }
                        saveButton.requestFocus();
                    }

                    Text {
                        visible: editor.text.length === 0
                        text: root.dialog.hintText
                        color: FocusTheme.textMuted
                        font: editor.font
                    }
                }
            }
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
            onPressed: root.dialog.submit(editor.text)
            onNavigateLeft: cancelButton.requestFocus()
        }
    ]
}
