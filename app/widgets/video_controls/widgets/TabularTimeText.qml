import QtQuick

// A time such as "1:05:09" with every digit in a cell as wide as the widest
// digit, so the text keeps its width while the time runs (the font's tabular
// figures are not reachable here). Up to twelve characters; the cells are made
// once and only their text changes.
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

    Repeater {
        model: 12

        Text {
            required property int index
            readonly property string character: index < root.text.length ? root.text.charAt(index) : ""
            readonly property bool isDigit: character >= "0" && character <= "9"

            visible: character !== ""
            width: isDigit ? digit.advanceWidth : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: character
            color: root.color
            font.pixelSize: root.pixelSize
            font.weight: root.weight
            Accessible.ignored: true
        }
    }
}
