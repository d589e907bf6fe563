import QtQuick
import Zorvan

// The shortcut recorder dialog: "Current shortcut:", the recording field (a
// bordered box of key caps, focused as the dialog opens) with the clear
// button beside it while there is a shortcut, the hint under them, then
// Cancel and Save. Every control is reached with the arrows; Back cancels
// (not while saving).
DialogShell {
    id: root

    required property HotKeyRecorderWidgetState dialog
    readonly property string hint: dialog.isCapturing ? Texts.current.hotkeys.recordingShortcut
                                                      : Texts.current.hotkeys.pressToRecord

    objectName: "HotKeyRecorderWidget"
    title: dialog.title
    minPanelWidth: 420
    barrierDismissible: !dialog.isSaving

    Connections {
        target: root.dialog

        function onFocusFieldRequested() {
            field.requestFocus();
        }
        function onFocusSaveRequested() {
            if (root.dialog.canSave)
                saveButton.requestFocus();
        }
    }

    Column {
        width: parent.width
        spacing: 12

        Text {
            text: Texts.current.hotkeys.currentShortcut
            color: FocusTheme.text
            font.pixelSize: 15
            font.bold: true
        }
        Item {
            width: parent.width
            height: field.height

            FocusableWrapper {
                id: field

                objectName: "HotKeyRecorderField"
                width: parent.width - (clearButton.visible ? clearButton.width + 8 : 0)
                height: 64
                autofocus: true
                borderRadius: 6
                semanticLabel: root.hint
                semanticValue: root.dialog.shownText
                onSelect: root.dialog.startCapturing()
                onNavigateDown: root.dialog.canSave ? saveButton.requestFocus() : cancelButton.requestFocus()
                onNavigateRight: {
                    if (clearButton.visible && !root.dialog.isSaving)
                        clearButton.requestFocus();
                }
                onBack: root.dialog.cancel()

                Rectangle {
                    objectName: "HotKeyRecorderBox"
                    width: field.width
                    height: field.height
                    radius: 6
                    color: "transparent"
                    border.width: root.dialog.isCapturing ? 2 : 1
                    border.color: root.dialog.isCapturing ? FocusTheme.primary : FocusTheme.outline

                    TapHandler {
                        onTapped: root.dialog.startCapturing()
                    }
                    HotKeyRecorderView {
                        objectName: "HotKeyRecorderCaps"
                        x: 12
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        recorder: root.dialog.recorder
                        placeholder: Component {
                            Text {
                                text: root.hint
                                color: FocusTheme.textMuted
                                font.pixelSize: 15
                            }
                        }
                    }
                }
            }
            FocusableButton {
                id: clearButton

                objectName: "HotKeyRecorderClear"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: root.dialog.hasHotKey
                canRequestFocus: visible
                icon: 0xe14c // clear
                filled: false
                implicitWidth: 48
                semanticLabel: Texts.current.hotkeys.clearShortcut
                onPressed: root.dialog.clear()
                onNavigateDown: {
                    if (root.dialog.canSave)
                        saveButton.requestFocus();
                }
                onNavigateLeft: field.requestFocus()
                onBack: root.dialog.cancel()
            }
        }
        Text {
            objectName: "HotKeyRecorderHint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.hint
            color: FocusTheme.textMuted
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }

    actions: [
        DialogActionButton {
            id: cancelButton

            objectName: "HotKeyRecorderCancel"
            text: Texts.current.common.cancel
            filled: false
            onPressed: root.dialog.cancel()
            onNavigateUp: field.requestFocus()
            onNavigateRight: {
                if (root.dialog.canSave)
                    saveButton.requestFocus();
            }
            onBack: root.dialog.cancel()
        },
        DialogActionButton {
            id: saveButton

            objectName: "HotKeyRecorderSave"
            text: Texts.current.common.save
            isPrimary: true
            enabled: handlerProbe.connected && root.dialog.canSave
            onPressed: root.dialog.save()
            onNavigateUp: field.requestFocus()
            onNavigateLeft: cancelButton.requestFocus()
            onBack: root.dialog.cancel()
        }
    ]
}
