import QtQuick
import Zorvan

// The one error line under a form (AsyncFormStateMixin's error text): a gap
// of `gap` above the text in the error colour, centred when `center`. Without
// a text it is hidden and takes no room, so a Column around it keeps no gap.
Text {
    id: root

    property real gap: 12
    property bool center: false

    visible: text.length > 0
    width: parent ? parent.width : implicitWidth
    topPadding: gap
    horizontalAlignment: center ? Text.AlignHCenter : Text.AlignLeft
    color: FocusTheme.destructive
    font.pixelSize: 13
    wrapMode: Text.Wrap
}
