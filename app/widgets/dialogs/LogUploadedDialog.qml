import QtQuick
import Zorvan

// The id the log-collection endpoint gave an upload, selectable, and Close.
DialogShell {
    id: root

    property string label
    property string logId
    property string closeText

    Column {
        width: parent.width
        spacing: 8

        Text {
            width: parent.width
            text: root.label
            color: FocusTheme.text
            font.pixelSize: 15
        }
        TextEdit {
            objectName: "logId"
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: root.logId
            color: FocusTheme.text
            font.family: "monospace"
            font.pointSize: 18
            font.weight: Font.Bold
            wrapMode: TextEdit.WrapAnywhere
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
