import QtQuick
import Zorvan

// The Watch Together Relay dialog: the URL field (focused as the dialog
// opens, the example address as its hint) with the inline error of a refused
// Save under it, then Reset to Default, Cancel and Save. Done on the keyboard
// or the TV keyboard moves the focus to Save without saving.
DialogShell {
    id: root

    required property RelayUrlDialogState dialog

    objectName: "RelayUrlDialog"
    title: Texts.current.settings.watchTogetherRelay
    minPanelWidth: 360

    Column {
        width: parent.width
        spacing: 6

        FocusableTextField {
            objectName: "RelayUrlField"
            width: parent.width
            autofocus: true
            controller: root.dialog.controller
            labelText: Texts.current.common.url
            hintText: Texts.current.settings.watchTogetherRelayHint
            textInputAction: FocusableTextFieldBase.InputAction.done
            tvPresentation: FocusableTextFieldBase.Presentation.automatic
            tvAutoOpen: FocusableTextFieldBase.AutoOpen.automatic
            onSubmitted: saveButton.requestFocus()
            onNavigateDown: saveButton.requestFocus()
        }
        FormInlineError {
            objectName: "RelayUrlError"
            gap: 0
            text: root.dialog.invalid ? Texts.current.settings.watchTogetherRelayInvalid : ""
        }
    }

    actions: [
        DialogActionButton {
            id: resetButton

            objectName: "RelayUrlReset"
            text: Texts.current.settings.resetToDefault
            filled: false
            onPressed: root.dialog.reset(root)
            onNavigateRight: cancelButton.requestFocus()
        },
        DialogActionButton {
            id: cancelButton

            objectName: "RelayUrlCancel"
            text: Texts.current.common.cancel
            filled: false
            onPressed: root.close()
            onNavigateLeft: resetButton.requestFocus()
            onNavigateRight: saveButton.requestFocus()
        },
        DialogActionButton {
            id: saveButton

            objectName: "RelayUrlSave"
            text: Texts.current.common.save
            filled: false
            onPressed: root.dialog.save(root)
            onNavigateLeft: cancelButton.requestFocus()
            // Over the label the button's text gives its node.
            Component.onCompleted: FocusNode.debugLabel = "WatchTogetherRelaySave"
        }
    ]
}
