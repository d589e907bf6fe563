import QtQuick
import Zorvan

// The remote's search sheet: one field ("Search on desktop...") with a
// search icon in front and a send button at its end. It takes the focus when
// it opens and rises with the on-screen keyboard; submitting (the keyboard's
// action or Send) hands the text to the screen, which searches with the
// trimmed text unless it is empty and closes the sheet either way.
Item {
    id: root

    required property MobileRemoteScreenState screen
    readonly property var texts: Texts.current.companionRemote.remote

    function submit() {
        root.screen.submitSearch(query.text);
    }

    objectName: "RemoteSearchSheet"
    implicitWidth: 480
    implicitHeight: field.height + 32 + Qt.inputMethod.keyboardRectangle.height

    TextEditingController {
        id: query
    }

    FocusableTextField {
        id: field

        objectName: "RemoteSearchField"
        x: 16
        y: 16
        width: parent.width - 32 - send.width - 8
        controller: query
        hintText: root.texts.searchHint
        leadingIcon: 0xE8B6
        autofocus: true
        onSubmitted: root.submit()
    }
    FocusableWrapper {
        id: send

        objectName: "RemoteSearchSend"
        anchors.verticalCenter: field.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 16
        width: 44
        height: 44
        borderRadius: 22
        useBackgroundFocus: true
        disableScale: true
        semanticLabel: root.texts.searchHint
        onSelect: root.submit()

        AppIcon {
            anchors.centerIn: parent
            icon: 0xE163
            size: 22
            color: FocusTheme.primary
        }
        ClickableCursor {
            anchors.fill: parent
        }
        TapHandler {
            onTapped: root.submit()
        }
    }
}
