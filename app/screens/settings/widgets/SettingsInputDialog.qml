import QtQuick
import Zorvan

// The save frame of the settings edit dialogs: the title, the content (the
// dialog's children), then the leading actions, Cancel and Save. Cancel
// closes the dialog; Save runs the frame's save step, which closes it once the
// value is stored. The content reaches Save through `saveButton`.
DialogShell {
    id: root

    property SettingsInputDialogState frame: null
    property alias leadingActions: leading.data
    readonly property Item saveButton: saveAction

    title: frame ? frame.title : ""
    minPanelWidth: 320

    actions: [
        Row {
            id: leading

            visible: children.length > 0
            spacing: 8
        },
        DialogActionButton {
            id: cancelAction

            objectName: "SettingsInputCancel"
            text: Texts.current.common.cancel
            filled: false
            onPressed: root.close()
            onNavigateRight: saveAction.requestFocus()
        },
        DialogActionButton {
            id: saveAction

            objectName: "SettingsInputSave"
            text: Texts.current.common.save
            filled: true
            onPressed: root.frame.save(root)
            onNavigateLeft: cancelAction.requestFocus()
        }
    ]
}
