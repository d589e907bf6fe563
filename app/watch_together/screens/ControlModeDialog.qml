import QtQuick
import Zorvan

// Who may control a new room's playback: Cancel (no answer), Host Only, or
// the primary Anyone. Left and Right move between the three.
DialogShell {
    id: root

    readonly property var texts: Texts.current.watchTogether

    objectName: "ControlModeDialog"
    title: texts.controlMode
    maxPanelWidth: 460

    Text {
        width: parent.width
        text: root.texts.controlModeQuestion
        color: FocusTheme.textMuted
        font.pixelSize: 15
        wrapMode: Text.Wrap
    }

    actions: [
        DialogActionButton {
            id: cancelButton

            objectName: "ControlModeCancel"
            text: Texts.current.common.cancel
            filled: false
            onPressed: root.close()
            onNavigateRight: hostOnlyButton.requestFocus()
        },
        DialogActionButton {
            id: hostOnlyButton

            objectName: "ControlModeHostOnly"
            text: root.texts.hostOnly
            filled: false
            onPressed: root.close("hostOnly")
            onNavigateLeft: cancelButton.requestFocus()
            onNavigateRight: anyoneButton.requestFocus()
        },
        DialogActionButton {
            id: anyoneButton

            objectName: "ControlModeAnyone"
            text: root.texts.anyone
            isPrimary: true
            autofocus: true
            onPressed: root.close("anyone")
            onNavigateLeft: hostOnlyButton.requestFocus()
        }
    ]
}
