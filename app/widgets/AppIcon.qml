import QtQuick

// A glyph of the Material Symbols Rounded icon font at weight 700 by its code
// point; `fill` at or above 0.5 draws the filled glyph, below it the outlined
// one. Without an icon (0) it draws nothing and takes no space. The glyphs
// are square, one em wide and high, so the box is the size itself: bound to
// the text's implicit size instead, a glyph that changes while its layout is
// pending re-enters the binding through the text's own relayout.
Text {
    id: root

    property int icon: 0
    property real size: 24
    property real fill: 1
    property string semanticLabel: ""

    readonly property bool hasIcon: icon > 0

    visible: hasIcon
    width: hasIcon ? size : 0
    height: hasIcon ? size : 0
    text: hasIcon ? String.fromCodePoint(icon) : ""
    font.family: fill >= 0.5 ? "MaterialSymbolsRounded" : "MaterialSymbolsRoundedOutlined"
    font.pixelSize: size
    color: "white"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    renderType: Text.QtRendering

    Accessible.role: Accessible.Graphic
    Accessible.name: semanticLabel
    Accessible.ignored: semanticLabel.length === 0
}
