import QtQuick
import Zorvan

// A time such as "1:05:09" with every digit in a cell as wide as the widest
// digit, so the text keeps its width while the time runs (the font's tabular
// figures are not reachable here). Up to twelve characters, a cell each: a new
// time rewrites only the cells whose character changed, and makes or drops
// cells only when it is longer or shorter.
Row {
    id: root

    property string text
    property real pixelSize: 14
    property color color: "white"
    property int weight: Font.Normal

    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    TextMetrics {
        id: digit

        font.pixelSize: root.pixelSize
        font.weight: root.weight
        text: "0"
    }

    TabularTimeCells {
        id: cells

        text: root.text
    }

    Repeater {
        model: cells

        // The cell takes the width; the glyph keeps its own size, centred in
        // it (a Text whose width follows its own implicit width lays itself
        // out again inside that binding).
        Item {
            width: model.isDigit ? digit.advanceWidth : glyph.implicitWidth
            height: glyph.implicitHeight

            Text {
                id: glyph

                anchors.horizontalCenter: parent.horizontalCenter
                text: model.character
                color: root.color
                font.pixelSize: root.pixelSize
                font.weight: root.weight
                Accessible.ignored: true
            }
        }
    }
}
