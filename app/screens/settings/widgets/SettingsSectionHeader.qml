import QtQuick
import Zorvan

// The caption above a group of settings rows.
Text {
    property string title

    text: title
    color: FocusTheme.textMuted
    font.pixelSize: 14
    font.weight: Font.DemiBold
    elide: Text.ElideRight
}
