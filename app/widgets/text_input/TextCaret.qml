import QtQuick
import Zorvan

// The caret of an editor (a cursorDelegate of TextInput and TextEdit): a thin
// bar of its own that blinks at the platform's flash time and shows at once
// after each move, hidden while the editor is read-only. Blinking changes
// only this item's opacity, so the editor's text is not laid out or rebuilt
// for it; a flash time of 0 keeps it shown.
Rectangle {
    id: caret

    // The editor it belongs to (its parent, as the editor makes it).
    readonly property Item editor: parent
    readonly property int flashTime: Qt.styleHints.cursorFlashTime

    width: 1
    color: FocusTheme.text
    visible: editor !== null && editor.cursorVisible && !editor.readOnly
    opacity: 1

    Connections {
        target: caret.editor

        function onCursorPositionChanged() {
            caret.opacity = 1;
            if (blink.running)
                blink.restart();
        }
    }

    Timer {
        id: blink

        interval: caret.flashTime / 2
        repeat: true
        running: caret.visible && caret.flashTime > 0
        onTriggered: caret.opacity = caret.opacity > 0 ? 0 : 1
        onRunningChanged: if (!running) caret.opacity = 1
    }
}
