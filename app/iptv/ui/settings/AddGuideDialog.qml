import QtQuick
import Zorvan

// Asks for a guide address; closes with it trimmed, or with nothing.
DialogShell {
    id: root

    objectName: "AddGuideDialog"
    title: "Add EPG URL"

    TextEditingController {
        id: address
    }

    FocusableTextField {
        objectName: "AddGuide:Url"
        width: parent.width
        controller: address
        labelText: "EPG URL"
        autofocus: true
        textInputAction: FocusableTextFieldBase.InputAction.done
        onEditingComplete: root.close(address.text.trim())
    }
    Text {
        width: parent.width
        text: "An XMLTV guide address (http:// or https://). Compressed .gz guides work too."
        color: FocusTheme.textMuted
        font.pixelSize: 13
        wrapMode: Text.Wrap
        maximumLineCount: 3
    }

    actions: [
        DialogActionButton {
            objectName: "AddGuide:Cancel"
            text: "Cancel"
            filled: false
            onPressed: root.close()
        },
        DialogActionButton {
            objectName: "AddGuide:Add"
            text: "Add"
            filled: true
            onPressed: root.close(address.text.trim())
        }
    ]
}
