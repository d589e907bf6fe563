import QtQuick
import Zorvan

// Where downloads go: the description and the current path, then Reset to
// Default (only while a folder of the user's is set), Cancel and Select
// Folder. None of the buttons takes the first focus; Select Folder and Reset
// to Default close the dialog once they changed the location.
DialogShell {
    id: root

    required property SettingsRootFlows flows
    property bool offersReset: false

    objectName: "DownloadLocationDialog"

    Column {
        width: parent.width

        Text {
            width: parent.width
            text: Texts.current.settings.downloadLocationDescription
            color: FocusTheme.text
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 16
        }
        Text {
            objectName: "downloadLocationCurrentPath"
            width: parent.width
            text: Texts.current.settings.currentPath({
                "path": root.flows.downloadPath
            })
            color: FocusTheme.textMuted
            font.pixelSize: 13
            wrapMode: Text.WrapAnywhere
        }
    }

    actions: [
        DialogActionButton {
            objectName: "resetToDefaultButton"
            visible: root.offersReset
            text: Texts.current.settings.resetToDefault
            filled: false
            onPressed: root.flows.resetDownloadLocationFrom(root)
        },
        DialogActionButton {
            objectName: "cancelButton"
            text: Texts.current.common.cancel
            filled: false
            onPressed: root.close()
        },
        DialogActionButton {
            objectName: "selectFolderButton"
            text: Texts.current.settings.selectFolder
            filled: true
            foregroundColor: FocusTheme.background
            backgroundColor: FocusTheme.text
            onPressed: root.flows.selectFolderFrom(root)
        }
    ]
}
