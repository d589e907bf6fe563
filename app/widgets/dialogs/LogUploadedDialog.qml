import QtQuick
import Zorvan

// The id the log-collection endpoint gave an upload, selectable, and Close;
// with a `copier` (an object with copyLogId(id), the logs page) a copy button
// beside the id.
DialogShell {
    id: root

    property string label
    property string logId
    property string closeText
    property QtObject copier: null

    Column {
        width: parent.width
        spacing: 8

        Text {
            width: parent.width
            text: root.label
            color: FocusTheme.text
            font.pixelSize: 15
        }
        Item {
            width: parent.width
            height: Math.max(idText.implicitHeight, copyButton.visible ? copyButton.height : 0)

            TextEdit {
                id: idText

                objectName: "logId"
                width: parent.width - (copyButton.visible ? copyButton.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                text: root.logId
                color: FocusTheme.text
                font.family: "monospace"
                font.pointSize: 18
                font.weight: Font.Bold
                wrapMode: TextEdit.WrapAnywhere
            }
            FocusableWrapper {
                id: copyButton

                objectName: "copyLogId"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                borderRadius: 20
                useBackgroundFocus: true
                disableScale: true
                visible: root.copier !== null
                canRequestFocus: visible
                semanticLabel: root.label
                onSelect: root.copier.copyLogId(root.logId)

                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xe14d // content_copy
                    size: 20
                    color: FocusTheme.text
                }
                ClickableCursor {
                    anchors.fill: parent
                }
                TapHandler {
                    onTapped: root.copier.copyLogId(root.logId)
                }
            }
        }
    }

    actions: [
        DialogActionButton {
            objectName: "closeButton"
            text: root.closeText
            filled: false
            autofocus: true
            onPressed: root.close()
        }
    ]
}
