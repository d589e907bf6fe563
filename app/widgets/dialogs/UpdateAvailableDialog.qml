import QtQuick
import Zorvan

// A newer version exists: its version and the current one, then Later, Skip
// This Version and View Release (filled). UpdateDialogState acts.
DialogShell {
    id: root

    property UpdateDialogState update: null

    Column {
        width: parent.width
        spacing: 8

        Text {
            objectName: "updateVersion"
            width: parent.width
            text: root.update ? root.update.versionText : ""
            color: FocusTheme.text
            font.pixelSize: 16
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "updateCurrent"
            width: parent.width
            text: root.update ? root.update.currentText : ""
            color: FocusTheme.textMuted
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }

    actions: [
        DialogActionButton {
            objectName: "laterButton"
            text: root.update ? root.update.texts.later : ""
            filled: false
            autofocus: true
            onPressed: root.update.later(root)
        },
        DialogActionButton {
            objectName: "skipButton"
            text: root.update ? root.update.texts.skip : ""
            filled: false
            onPressed: root.update.skip(root)
        },
        DialogActionButton {
            objectName: "viewReleaseButton"
            text: root.update ? root.update.texts.viewRelease : ""
            filled: true
            onPressed: root.update.viewRelease(root)
        }
    ]
}
