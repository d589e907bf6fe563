import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// The dialog over a download being deleted: a spinner and "Deleting..." until
// the deletion reports progress, then the item, a bar, the percentage and the
// step under way. Taps outside leave it alone. The spinners take the text
// colour (the basic style draws them dark, unseen on the dark panel).
DialogShell {
    id: root

    property DeletionProgressDialogState deletion: null

    maxPanelWidth: root.deletion && root.deletion.hasProgress ? 400 : 280

    Loader {
        width: parent.width
        height: item ? item.implicitHeight : 0
        sourceComponent: root.deletion && root.deletion.hasProgress ? progressBody : waitingBody
    }

    Component {
        id: waitingBody

        Row {
            objectName: "deletionWaiting"
            spacing: 20

            BusyIndicator {
                width: 32
                height: 32
                running: true
                palette.dark: FocusTheme.text
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.deletion ? root.deletion.deletingText : ""
                color: FocusTheme.text
                font.pixelSize: 16
            }
        }
    }

    Component {
        id: progressBody

        Column {
            objectName: "deletionProgress"
            spacing: 16

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                running: true
                palette.dark: FocusTheme.text
            }

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.deletion.title
                color: FocusTheme.text
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }

            MediaProgressBar {
                objectName: "deletionProgressBar"
                width: parent.width
                implicitHeight: 6
                value: root.deletion.fraction
                trackColor: FocusTheme.outline
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.deletion.percentText
                color: FocusTheme.text
                font.pixelSize: 12
            }

            Text {
                width: parent.width
                visible: root.deletion.hasOperation
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.deletion.currentOperation
                color: FocusTheme.text
                opacity: 0.7
                font.pixelSize: 12
            }
        }
    }
}
