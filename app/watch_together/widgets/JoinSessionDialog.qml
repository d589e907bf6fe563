import QtQuick
import Zorvan

// Asks for the code of a room somebody else hosts: the header with its close
// button, the code field (letters and digits only, upper case, five at most;
// a paste button in it), the instruction and Join. The code is checked only
// when Join is tried (the button, or Enter in the field); a valid one closes
// the dialog with it. Down from the close button and Up from Join land on the
// field. The five-character limit is the state's, after the other rules, so a
// longer paste is cleaned before it is cut.
DialogShell {
    id: root

    required property JoinSessionDialogState dialog
    readonly property var texts: Texts.current.watchTogether

    objectName: "JoinSessionDialog"
    maxPanelWidth: 400

    Column {
        width: parent.width
        spacing: 12

        Row {
            width: parent.width
            height: 40
            spacing: 12

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE7F0
                size: 28
                color: FocusTheme.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28 - 40 - 24
                text: root.texts.joinWatchSession
                color: FocusTheme.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            WatchTogetherIconButton {
                id: closeButton

                objectName: "JoinSessionClose"
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xE5CD
                tooltip: Texts.current.common.close
                onPressed: root.close()
                onNavigateDown: field.requestFocus()
            }
        }

        Item {
            width: parent.width
            height: field.height

            FocusableTextField {
                id: field

                objectName: "JoinSessionCode"
                width: parent.width
                autofocus: true
                controller: root.dialog ? root.dialog.sessionIdController : null
                labelText: root.texts.sessionCode
                hintText: root.texts.enterCodeHint
                leadingIcon: 0xE893
                textInputAction: FocusableTextFieldBase.InputAction.done
                tvPresentation: FocusableTextFieldBase.Presentation.automatic
                tvAutoOpen: FocusableTextFieldBase.AutoOpen.automatic
                submitEnabled: true
                onSubmitted: root.dialog.join()
                onNavigateDown: joinButton.requestFocus()
                onNavigateUp: closeButton.requestFocus()
            }
            WatchTogetherIconButton {
                objectName: "JoinSessionPaste"
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: field.verticalCenter
                icon: 0xE14F
                iconSize: 20
                tooltip: root.texts.pasteFromClipboard
                canRequestFocus: false
                onPressed: root.dialog.pasteFromClipboard()
            }
        }

        Row {
            width: parent.width

            Text {
                objectName: "JoinSessionError"
                width: parent.width - counter.width
                text: root.dialog ? root.dialog.errorText : ""
                color: "#FF453A"
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Text {
                id: counter

                objectName: "JoinSessionCounter"
                text: (root.dialog ? root.dialog.sessionIdController.text.length : 0) + "/5"
                color: FocusTheme.textMuted
                font.pixelSize: 12
            }
        }

        Text {
            width: parent.width
            text: root.texts.joinInstructions
            color: FocusTheme.textMuted
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }

        FocusableButton {
            id: joinButton

            objectName: "JoinSessionSubmit"
            width: parent.width
            text: root.texts.joinSession
            icon: 0xE7F0
            onPressed: root.dialog.join()
            onNavigateUp: field.requestFocus()
        }
    }

    Connections {
        target: root.dialog
        function onAccepted(code) { root.close(code) }
    }
}
