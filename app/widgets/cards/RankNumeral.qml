import QtQuick
import QtQuick.Shapes
import Zorvan

// A top-ten card's rank as a white outline in "MPLUSRounded1c" 900 at 0.55 ×
// the artwork height; brighter while its card has focus.
Shape {
    id: root

    property int rank: 0
    property real artworkHeight: 0
    property bool emphasised: false
    readonly property real fontSize: 0.55 * artworkHeight

    width: numeral.width
    height: artworkHeight
    opacity: emphasised ? 0.85 : 0.5
    Accessible.ignored: true

    Behavior on opacity {
        NumberAnimation {
            duration: 150
        }
    }

    ShapePath {
        strokeColor: "white"
        strokeWidth: Math.max(1.5, Math.min(5.0, 0.024 * root.fontSize))
        fillColor: "transparent"

        PathText {
            id: numeral

            x: 0
            y: root.height - root.fontSize * 0.78
            text: root.rank > 0 ? String(root.rank) : ""
            font.family: "MPLUSRounded1c"
            font.pixelSize: Math.max(1, root.fontSize)
            font.weight: Font.Black
            font.letterSpacing: -0.04 * root.fontSize
        }
    }
}
