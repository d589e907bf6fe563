import QtQuick
import Zorvan

// The small title above a sheet column.
Text {
    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
    color: FocusTheme.textMuted
    font.pixelSize: 14
    font.weight: Font.Medium
    elide: Text.ElideRight
}
