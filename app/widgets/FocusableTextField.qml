import QtQuick
import Zorvan

// A text field every input can drive: its text is its controller's (shared
// with the TV keyboard), arrows leave it at its edges, and in the TV layout
// Select or a tap opens the TV keyboard or switches the platform's input on
// (the editor is read-only until then). A one-line field uses a TextInput
// (Enter finishes editing), a multiline one a TextEdit that keeps its arrows.
FocusableTextFieldBase {
    id: root

    readonly property Item editor: multiline ? block : line
    property bool syncing: false

    implicitWidth: 240
    implicitHeight: (multiline ? Math.max(block.contentHeight, 3 * 20) : line.contentHeight) + 24

    function pullFromController() {
        const e = root.editor;
        root.syncing = true;
        if (e.text !== root.controller.text)
            e.text = root.controller.text;
        if (e.selectionStart !== root.controller.selectionStart || e.selectionEnd !== root.controller.selectionEnd)
            e.select(root.controller.selectionStart, root.controller.selectionEnd);
        root.syncing = false;
    }
    function pushToController() {
            if (!root.syncing)
            root.controller.updateFromEditor(root.editor.text, root.editor.selectionStart, root.editor.selectionEnd);
    }

    Connections {
        target: root.controller
        function onValueChanged() { root.pullFromController() }
    }
    Component.onCompleted: pullFromController()
    onMultilineChanged: pullFromController()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: root.FocusNode.hasFocus ? 2 : 1
        border.color: root.FocusNode.hasFocus ? FocusTheme.borderColor : FocusTheme.outline
    }

    TextInput {
        id: line

        objectName: "fieldLine"
        visible: !root.multiline
        focus: !root.multiline
        x: 12
        y: 12
        width: root.width - 24
        clip: true
        readOnly: root.editorReadOnly
        cursorVisible: root.FocusNode.hasFocus
        echoMode: root.obscureText ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        color: FocusTheme.text
        font.pixelSize: 16
        onTextChanged: root.pushToController()
        onCursorPositionChanged: if (text === root.controller.text) root.pushToController()
        onAccepted: root.editingFinished()
    }

    // A caret move can come before its text change: it goes over only once
    // the text agrees, else with the text change.
    TextEdit {
        id: block

        objectName: "fieldBlock"
        visible: root.multiline
        focus: root.multiline
        x: 12
        y: 12
        width: root.width - 24
        readOnly: root.editorReadOnly
        cursorVisible: root.FocusNode.hasFocus
        wrapMode: TextEdit.Wrap
        color: FocusTheme.text
        font.pixelSize: 16
        onTextChanged: root.pushToController()
        onCursorPositionChanged: if (text === root.controller.text) root.pushToController()
    }

    Text {
        visible: root.controller.text.length === 0
        x: 12
        y: 12
        text: root.hintText.length > 0 ? root.hintText : root.labelText
        color: FocusTheme.textMuted
        font.pixelSize: 16
    }

    TapHandler {
        onTapped: {
            root.requestFocus();
            root.tapped();
        }
    }
}
