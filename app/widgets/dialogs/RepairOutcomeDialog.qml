import QtQuick
import Zorvan

// What a storage repair did: whether sign-ins survived, whether tracker or
// Seerr connections were lost, and the copy of the damaged file with a button
// that deletes it. RepairOutcomeDialogState holds the outcome.
DialogShell {
    id: root

    property RepairOutcomeDialogState outcome: null
    readonly property bool backupShown: !!outcome && outcome.backupPath.length > 0 && !outcome.backupDeleted

    Column {
        width: parent.width
        spacing: 12

        Text {
            objectName: "repairSignIns"
            width: parent.width
            text: root.outcome ? root.outcome.signInsText : ""
            color: FocusTheme.text
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "repairLostSessions"
            width: parent.width
            visible: text.length > 0
            text: root.outcome ? root.outcome.lostSessionsText : ""
            color: FocusTheme.text
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        Column {
            objectName: "repairBackup"
            width: parent.width
            spacing: 6
            visible: root.backupShown

            Text {
                width: parent.width
                text: root.outcome ? root.outcome.texts.backupTitle : ""
                color: FocusTheme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            TextEdit {
                objectName: "repairBackupPath"
                width: parent.width
                readOnly: true
                selectByMouse: true
                text: root.outcome ? root.outcome.backupPath : ""
                color: FocusTheme.text
                font.family: "monospace"
                font.pointSize: 12
                wrapMode: TextEdit.WrapAnywhere
            }
            Text {
                objectName: "repairBackupWarning"
                width: parent.width
                visible: !!root.outcome && root.outcome.backupHoldsCredentials
                text: root.outcome ? root.outcome.texts.backupWarning : ""
                color: FocusTheme.dark ? "#FFB4AB" : "#BA1A1A"
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            DialogActionButton {
                objectName: "deleteBackupButton"
                text: root.outcome ? root.outcome.texts.deleteBackup : ""
                filled: false
                onPressed: root.outcome.deleteBackup()
            }
        }
        Text {
            objectName: "repairBackupDeleted"
            width: parent.width
            visible: !!root.outcome && root.outcome.backupDeleted
            text: root.outcome ? root.outcome.texts.backupDeleted : ""
            color: FocusTheme.text
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
    }

    actions: [
        DialogActionButton {
            objectName: "closeButton"
            text: root.outcome ? root.outcome.texts.close : ""
            filled: true
            autofocus: true
            onPressed: root.close()
        }
    ]
}
