import QtQuick
import Zorvan

// The grouping sheet (GroupingBottomSheetState decides): "Grouping" and one
// row per offered grouping with a radio mark on the current one. `sheet` is
// set by the host once the page is made.
BottomSheetPageScaffold {
    id: root

    property GroupingBottomSheetState sheet: null

    objectName: "groupingBottomSheet"
    title: Texts.current.libraries.groupings.title
    icon: 0xE574
    dividerBelowHeader: true
    implicitWidth: 480
    implicitHeight: 64 + 1 + list.height

    ListView {
        id: list

        objectName: "groupingOptions"
        width: root.width
        height: Math.min(contentHeight, 480)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.sheet ? root.sheet.rows : []

        delegate: FocusableListTile {
            id: row

            required property int index
            required property var entry

            objectName: "grouping_" + entry.name
            width: list.width
            dense: true
            title: entry.label
            onTapped: root.sheet.select(index)
            leading: Component {
                Rectangle {
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: 10
                    color: "transparent"
                    border.color: row.entry.checked ? FocusTheme.primary : FocusTheme.text
                    border.width: 2

                    Rectangle {
                        anchors.centerIn: parent
                        visible: row.entry.checked
                        width: 10
                        height: 10
                        radius: 5
                        color: FocusTheme.primary
                    }
                }
            }
        }
    }
}
