import QtQuick
import Zorvan

// Yes or no. Cancel comes first and takes the focus; the confirm button is
// filled, in the error colours when destructive. A warning shows in a red box
// under the message.
DialogShell {
    id: root

    property string message
    property string warning
    property string confirmText
    property string cancelText
    property bool isDestructive: false

    Flickable {
        objectName: "dialogScroll"
        width: parent.width
        height: Math.min(contentHeight, root.height - 220)
        contentHeight: texts.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: texts

            width: parent.width
            spacing: 16

            Text {
                objectName: "dialogMessage"
                width: parent.width
                text: root.message
                color: FocusTheme.text
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "dialogWarning"
                visible: root.warning.length > 0
                width: parent.width
                height: warningText.implicitHeight + 24
                radius: 8
                color: FocusTheme.dark ? "#93000A" : "#FFDAD6"

                Text {
                    id: warningText

                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: root.warning
                    color: FocusTheme.dark ? "#FFDAD6" : "#410002"
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    actions: [
        DialogActionButton {
            objectName: "cancelButton"
            text: root.cancelText
            filled: false
            autofocus: true
            onPressed: root.close(false)
        },
        DialogActionButton {
            objectName: "confirmButton"
            text: root.confirmText
            filled: true
            backgroundColor: root.isDestructive ? FocusTheme.destructive : FocusTheme.text
            foregroundColor: root.isDestructive ? FocusTheme.onDestructive : FocusTheme.background
            onPressed: root.close(true)
        }
    ]
}
