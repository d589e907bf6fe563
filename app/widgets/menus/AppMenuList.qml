import QtQuick
import Zorvan

// The rows of an app menu, top to bottom with 5 of padding: items, divider
// lines and header captions. With `focusFirstItem` the first item takes focus
// right after the first build.
Column {
    id: root

    // The popup's entries (a keyed list model of appMenuEntriesForQml's maps).
    property var entries: null
    property bool focusFirstItem: false

    signal chosen(int index)

    topPadding: 5
    bottomPadding: 5

    Repeater {
        model: root.entries

        delegate: Loader {
            id: row

            required property var entry
            required property int index

            width: root.width
            sourceComponent: entry.type === AppMenuPopupState.EntryType.item ? itemRow
                           : entry.type === AppMenuPopupState.EntryType.divider ? dividerRow
                           : entry.type === AppMenuPopupState.EntryType.header ? headerRow : null
        }
    }

    Component {
        id: itemRow

        AppMenuItemTile {
            objectName: "menuItem" + parent.index
            width: parent.width
            entry: parent.entry
            autofocus: root.focusFirstItem && parent.entry.first === true
            onActivated: root.chosen(parent.index)
        }
    }

    Component {
        id: dividerRow

        Item {
            width: parent.width
            height: 9

            Rectangle {
                y: 4
                width: parent.width
                height: 1
                color: FocusTheme.outline
            }
        }
    }

    Component {
        id: headerRow

        Item {
            readonly property var header: parent.entry

            width: parent.width
            height: Math.max(32, (headerLoader.item ? headerLoader.item.implicitHeight : headerText.implicitHeight) + 12)

            Loader {
                id: headerLoader

                x: 16
                y: 8
                width: parent.width - 32
                active: parent.header.child !== undefined
                sourceComponent: parent.header.child
            }

            Text {
                id: headerText

                x: 16
                y: 8
                width: parent.width - 32
                visible: !headerLoader.active
                text: parent.header.label ?? ""
                color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.62)
                font.family: FocusTheme.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.4
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
