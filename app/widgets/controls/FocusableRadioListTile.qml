import QtQuick
import Zorvan

// A dense list row with a radio mark; its group's `value` selects it and a
// choice sets the group's value.
FocusableListTile {
    id: root

    property var value
    property QtObject group: null // an object with `value` and `chosen(value)`
    readonly property bool checked: group !== null && group.value === value

    dense: true
    leading: Component {
        Rectangle {
            implicitWidth: 20
            implicitHeight: 20
            radius: 10
            color: "transparent"
            border.color: FocusTheme.text
            border.width: 2

            Rectangle {
                anchors.centerIn: parent
                visible: root.checked
                width: 10
                height: 10
                radius: 5
                color: FocusTheme.text
            }
        }
    }
    onTapped: if (group) group.chosen(root.value)
}
