import QtQuick
import Zorvan

// A title in at most two lines whose font shrinks until it fits its box; in
// an unbounded box it keeps the style's size.
Text {
    id: root

    // The style's size; 0 when it has none (the fitting then starts at 14).
    property real baseSize: 0
    property real textScale: 1
    // The style fitted (family, weight, letter spacing); the size is the fit's.
    // Kept apart from `font`, whose size the fit writes.
    property font fitFont: Qt.font({family: Qt.application.font.family, weight: Font.Normal})
    readonly property bool bounded: width > 0 && height > 0 && isFinite(width) && isFinite(height)

    maximumLineCount: 2
    wrapMode: Text.Wrap
    elide: Text.ElideRight
    textFormat: Text.PlainText
    font.family: fitFont.family
    font.weight: fitFont.weight
    font.letterSpacing: fitFont.letterSpacing
    font.pixelSize: Math.max(1, Math.floor(bounded
        ? FittedTextRules.fitFontSize(fitFont, baseSize, text, textScale, height, width)
        : (baseSize > 0 ? baseSize : 14)))
}
