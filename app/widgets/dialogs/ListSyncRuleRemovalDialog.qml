import QtQuick
import Zorvan

// Stops a collection or playlist rule: "Stop syncing "<title>"?" with a switch
// to delete the rule's downloads too. Closes with the switch's value, or null
// on Cancel; the remove button turns destructive while the switch is on.
DialogShell {
    id: root

    property string message
    property string switchLabel
    property string switchDescription
    property string confirmText
    property string cancelText
    property bool deleteDownloads: false

    Column {
        width: parent.width
        spacing: 12

        Text {
            objectName: "dialogMessage"
            width: parent.width
            text: root.message
            color: FocusTheme.text
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        FocusableSwitchListTile {
            objectName: "delete_sync_rule_downloads"
            width: parent.width
            title: root.switchLabel
            subtitle: root.switchDescription
            subtitleMaxLines: 2
            checked: root.deleteDownloads
            onToggled: checked => root.deleteDownloads = checked
        }
    }

    actions: [
        DialogActionButton {
            objectName: "cancelButton"
            text: root.cancelText
            filled: false
            autofocus: true
            onPressed: root.close(null)
        },
        DialogActionButton {
            objectName: "confirmButton"
            text: root.confirmText
            filled: true
            backgroundColor: root.deleteDownloads ? FocusTheme.destructive : FocusTheme.text
            foregroundColor: root.deleteDownloads ? FocusTheme.onDestructive : FocusTheme.background
            onPressed: root.close(root.deleteDownloads)
        }
    ]
}
