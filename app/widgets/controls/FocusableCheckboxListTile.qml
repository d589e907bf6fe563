import QtQuick
import Zorvan

// A dense list row led by a checkbox; Select or a tap flips it.
FocusableListTile {
    id: root

    property bool checked: false
    signal toggled(bool checked)

    dense: true
    horizontalPadding: 0
    leading: Component {
        Rectangle {
            implicitWidth: 20
            implicitHeight: 20
            radius: 4
            color: root.checked ? FocusTheme.text : "transparent"
            border.color: FocusTheme.text
            border.width: 2

            AppIcon {
                anchors.centerIn: parent
                icon: root.checked ? 0xE5CA : 0
                size: 16
                color: FocusTheme.background
            }
        }
    }
    onTapped: root.toggled(!root.checked)
}
