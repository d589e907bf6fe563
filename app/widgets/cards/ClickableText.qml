import QtQuick
import Zorvan

// A one-line detail link: an accessibility button with the "View details"
// hint; with the pointer it shows the click cursor and underlines on hover.
Text {
    id: root

    signal activated()

    property bool hovered: false
    // In keyboard mode the link is only an accessibility button.
    property bool keyboardMode: false
    // False where the card merges its texts into its own node (TV without
    // accessible navigation).
    property bool reachable: true
    // The accessibility hint ("View details").
    property string hint: ""
    // False: the same line as plain text, no link (not in the accessibility
    // tree, no pointer reaction).
    property bool link: true

    maximumLineCount: 1
    elide: Text.ElideRight
    textFormat: Text.PlainText
    font.underline: hovered && root.link && !root.keyboardMode

    Accessible.ignored: !reachable || !link
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: hint
    Accessible.onPressAction: root.activated()

    MouseArea {
        anchors.fill: parent
        enabled: root.link && !root.keyboardMode
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: root.hovered = true
        onExited: root.hovered = false
        onClicked: root.activated()
    }
}
