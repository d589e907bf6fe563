import QtQuick
import Zorvan

// A text field every input can drive: its text is its controller's (shared
// with the TV keyboard), arrows leave it at its edges, and in the TV layout
// Select or a tap opens the TV keyboard or switches the platform's input on
// (the editor is read-only until then). A one-line field uses a TextInput
// (Enter finishes editing), a multiline one a TextEdit that keeps its arrows.
// The label is the placeholder of an empty field without focus; once the
// field has focus or text it moves above the text, and the hint shows while
// the field is still empty. `leadingIcon` (a glyph, 0: none) goes before the
// text; a one-line field's `prefixText` ("#") and `suffixText` (a unit) stand
// right before and after the text while the label floats (or there is none).
FocusableTextFieldBase {
    id: root

    readonly property Item editor: multiline ? block : line
    property bool syncing: false
    property int leadingIcon: 0
    property string prefixText: ""
    property string suffixText: ""
    readonly property bool labelFloats: labelText.length > 0
                                        && (controller.text.length > 0 || root.FocusNode.hasFocus)
    readonly property bool affixesShown: !multiline && (labelFloats || labelText.length === 0)
    readonly property real textLeft: leadingIcon > 0 ? 12 + 20 + 10 : 12
    readonly property real prefixWidth: affixesShown && prefixText.length > 0 ? prefix.implicitWidth + 2 : 0
    readonly property real suffixWidth: affixesShown && suffixText.length > 0 ? suffix.implicitWidth + 8 : 0
    // The room of the label above the text; a field without a label has none.
    readonly property real textTop: labelText.length > 0 ? 12 + 14 : 12

    implicitWidth: 240
    implicitHeight: (multiline ? Math.max(block.contentHeight, 3 * 20) : line.contentHeight) + textTop + 12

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

    AppIcon {
        objectName: "fieldLeadingIcon"
        x: 12
        y: root.textTop + (20 - height) / 2
        icon: root.leadingIcon
        size: 20
        color: root.FocusNode.hasFocus ? FocusTheme.text : FocusTheme.textMuted
    }

    Text {
        objectName: "fieldLabel"
        visible: root.labelFloats
        x: root.textLeft
        y: 8
        width: root.width - root.textLeft - 12
        elide: Text.ElideRight
        text: root.labelText
        color: root.FocusNode.hasFocus ? FocusTheme.text : FocusTheme.textMuted
        font.pixelSize: 12
    }

    Text {
        id: prefix

        objectName: "fieldPrefix"
        visible: root.prefixWidth > 0
        x: root.textLeft
        y: root.textTop
        text: root.prefixText
        color: FocusTheme.textMuted
        font.pixelSize: 16
    }

    Text {
        id: suffix

        objectName: "fieldSuffix"
        visible: root.suffixWidth > 0
        x: root.width - 12 - implicitWidth
        y: root.textTop
        text: root.suffixText
        color: FocusTheme.textMuted
        font.pixelSize: 16
    }

    RegularExpressionValidator {
        id: characterFilter

        regularExpression: root.editorPattern
    }

    TextInput {
        id: line

        objectName: "fieldLine"
        visible: !root.multiline
        focus: !root.multiline
        x: root.textLeft + root.prefixWidth
        y: root.textTop
        width: root.width - x - 12 - root.suffixWidth
        clip: true
        readOnly: root.editorReadOnly
        maximumLength: root.maxLength > 0 ? root.maxLength : 32767
        validator: root.allowedCharacters.length > 0 ? characterFilter : null
        cursorVisible: root.FocusNode.hasFocus
        cursorDelegate: caretComponent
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
        x: root.textLeft
        y: root.textTop
        width: root.width - root.textLeft - 12
        readOnly: root.editorReadOnly
        cursorVisible: root.FocusNode.hasFocus
        cursorDelegate: caretComponent
        wrapMode: TextEdit.Wrap
        color: FocusTheme.text
        font.pixelSize: 16
        onTextChanged: root.pushToController()
        onCursorPositionChanged: if (text === root.controller.text) root.pushToController()
    }

    Component {
        id: caretComponent

        TextCaret {}
    }

    // The label while it is not on the outline, else the hint.
    Text {
        objectName: "fieldPlaceholder"
        visible: root.controller.text.length === 0 && text.length > 0
        x: root.textLeft
        y: root.textTop
        width: root.width - root.textLeft - 12
        elide: Text.ElideRight
        text: root.labelFloats || root.labelText.length === 0 ? root.hintText : root.labelText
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
