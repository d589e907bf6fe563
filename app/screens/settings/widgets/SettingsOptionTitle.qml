import QtQuick
import Zorvan

// The title of a settings row that is not a list row (a segmented row, a
// slider row): the large body style at size 13.
Text {
    color: FocusTheme.text
    font.pixelSize: 13
    elide: Text.ElideRight
}
