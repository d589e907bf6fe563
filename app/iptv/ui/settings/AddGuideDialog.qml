import QtQuick
import Zorvan

// Asks for a guide address; closes with it trimmed, or with nothing.
DialogShell {
    id: root

    objectName: "AddGuideDialog"
    title: Texts.current.iptv.addGuide

    TextEditingController {
        id: address
    }

    FocusableTextField {
        objectName: "AddGuide:Url"
        width: parent.width
        controller: address
        labelText: Texts.current.iptv.guideAddress
        autofocus: true
        textInputAction: FocusableTextFieldBase.InputAction.done
        onEditingComplete: root.close(address.text.trim())
    }
    Text {
        width: parent.width
        text: Texts.current.iptv.guideAddressHint
        color: FocusTheme.textMuted
        font.pixelSize: 13
        wrapMode: Text.Wrap
        maximumLineCount: 3
    }

    actions: [
        DialogActionButton {
            objectName: "AddGuide:Cancel"
            text: Texts.current.common.cancel
            filled: false
            onPressed: root.close()
        },
        DialogActionButton {
            objectName: "AddGuide:Add"
            text: Texts.current.iptv.add
            filled: true
            onPressed: root.close(address.text.trim())
        }
    ]
}
