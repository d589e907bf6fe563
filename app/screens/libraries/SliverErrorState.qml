import QtQuick
import Zorvan

// An error state with the error glyph and the default retry label that fills
// the rest of a scroll view.
ErrorStateWidget {
    property real remainingHeight: 0

    icon: 0xE000
    autofocus: false
    useBackgroundFocus: false
    width: parent ? parent.width : implicitWidth
    height: Math.max(implicitHeight, remainingHeight)
}
