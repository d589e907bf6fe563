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

    maximumLineCount: 1
    elide: Text.ElideRight
    textFormat: Text.PlainText
    font.underline: hovered && !root.keyboardMode

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: Texts.current.mediaMenu.viewDetails
    Accessible.onPressAction: root.activated()

    MouseArea {
        anchors.fill: parent
        enabled: !root.keyboardMode
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: root.hovered = true
        onExited: root.hovered = false
        onClicked: root.activated()
    }
}
