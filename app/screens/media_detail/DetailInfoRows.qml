import QtQuick
import Zorvan

// Studio, director(s) and content rating: a label 120 wide, then the value;
// the rows are one focus stop ("info_rows") whose keys the sections decide.
FocusableWrapper {
    id: root

    property var rows: []

    objectName: "info_rows"
    visible: rows.length > 0
    canRequestFocus: rows.length > 0
    width: parent ? parent.width : 0
    height: visible ? column.implicitHeight : 0
    borderRadius: 8

    Column {
        id: column
        width: root.width
        spacing: 12

        Repeater {
            model: root.rows

            Row {
                required property var modelData
                width: column.width

                Text {
                    width: 120
                    text: parent.modelData.label
                    color: FocusTheme.textMuted
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width - 120
                    text: parent.modelData.value
                    color: FocusTheme.text
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
