import QtQuick
import Zorvan

// A title in at most two lines whose font shrinks until it fits its box; in
// an unbounded box it keeps the style's size.
Text {
    id: root

    // The style's size; 0 when it has none (the fitting then starts at 14).
    property real baseSize: 0
    property real textScale: 1
    readonly property bool bounded: width > 0 && height > 0 && isFinite(width) && isFinite(height)

    maximumLineCount: 2
    wrapMode: Text.Wrap
    elide: Text.ElideRight
    textFormat: Text.PlainText
    font.pixelSize: Math.max(1, Math.floor(bounded
        ? FittedTextRules.fitFontSize(font, baseSize, text, textScale, height, width)
        : (baseSize > 0 ? baseSize : 14)))
}
