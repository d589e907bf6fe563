import QtQuick
import Zorvan

// A title, a body text and one filled Close button that has the focus.
DialogShell {
    id: root

    property string body
    property string closeText

    Text {
        objectName: "dialogMessage"
        width: parent.width
        text: root.body
        color: FocusTheme.text
        font.pixelSize: 15
        wrapMode: Text.Wrap
    }

    actions: [
        DialogActionButton {
            objectName: "closeButton"
            text: root.closeText
            filled: true
            autofocus: true
            onPressed: root.close()
        }
    ]
}
