import QtQuick
import Zorvan

// Studio, director(s) and content rating: a label 120 wide, then the value;
// the rows are one focus stop ("info_rows") whose keys the sections decide.
FocusableWrapper {
    id: root

    // A list model of rows with "label" and "value".
    property var rows: null

    objectName: "info_rows"
    visible: rows !== null && rows.count > 0
    canRequestFocus: rows !== null && rows.count > 0
    width: parent ? parent.width : 0
    height: visible ? column.implicitHeight : 0
    borderRadius: 8
    // The frame lies around the rows, clear of their texts.
    chromeOutset: 8
    disableScale: true

    Column {
        id: column
        width: root.width
        spacing: 12

        Repeater {
            model: root.rows

            Row {
                required property var entry
                width: column.width

                Text {
                    width: 120
                    text: parent.entry.label
                    color: FocusTheme.textMuted
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width - 120
                    text: parent.entry.value
                    color: FocusTheme.text
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
