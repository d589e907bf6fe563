import QtQuick
import Zorvan

// The handheld layout's "Library options" (BrowseOptionsSheetState decides):
// a row for the grouping, the filters and the sort, each with its icon and a
// chevron, opening its page on the same sheet. `sheet` is set by the host.
BottomSheetPageScaffold {
    id: root

    property BrowseOptionsSheetState sheet: null

    objectName: "browseOptionsSheet"
    title: Texts.current.libraries.libraryOptions
    icon: 0xE429
    dividerBelowHeader: true
    implicitWidth: 480
    implicitHeight: 64 + 1 + rows.height

    Column {
        id: rows

        width: root.width

        Repeater {
            model: root.sheet ? root.sheet.rows : []

            delegate: FocusableListTile {
                id: row

                required property int index
                required property var entry

                objectName: "browseOption_" + entry.page
                width: rows.width
                title: entry.title
                subtitle: entry.subtitle
                onTapped: root.sheet.open(index)
                leading: Component {
                    AppIcon {
                        icon: row.entry.icon
                        size: 24
                        color: FocusTheme.text
                    }
                }
                trailing: Component {
                    AppIcon {
                        icon: 0xE5CC
                        size: 24
                        color: FocusTheme.textMuted
                    }
                }
            }
        }
    }
}
