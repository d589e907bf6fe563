import QtQuick
import Zorvan

// The sheet that jumps to another library (LibraryQuickPickerState decides
// what it lists): a "Select library" header, then a spinner, the empty
// message or the library rows under their server headers.
Item {
    id: root

    required property LibraryQuickPickerState picker

    implicitWidth: 420
    implicitHeight: column.implicitHeight

    Column {
        id: column

        width: root.width
        spacing: 8

        Text {
            x: 16
            text: Texts.current.libraries.selectLibrary
            color: FocusTheme.text
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        Item {
            visible: root.picker.showsSpinner
            width: parent.width
            height: visible ? 32 + 40 + 32 : 0

            LoadingIndicatorBox {
                anchors.centerIn: parent
                size: 40
            }
        }
        Text {
            objectName: "quickPickerEmpty"
            visible: root.picker.showsEmpty
            width: parent.width
            text: root.picker.emptyMessage
            color: FocusTheme.text
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
        }
        ListView {
            id: list

            visible: !root.picker.showsSpinner && !root.picker.showsEmpty
            width: parent.width
            height: Math.min(contentHeight, root.parent ? root.parent.height * 0.8 : contentHeight)
            interactive: contentHeight > height
            clip: true
            model: root.picker.entries
            delegate: Loader {
                id: entryLoader

                required property var entry

                width: list.width
                sourceComponent: entry.kind === LibraryQuickPickerState.EntryKind.header ? headerComponent : rowComponent
            }
        }
    }

    Component {
        id: headerComponent

        Item {
            width: list.width
            height: 32

            LibraryServerLabel {
                objectName: "quickPickerHeader"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 32
                name: parent.parent.entry.serverName
                backend: parent.parent.entry.backend
                iconSize: 12
                pixelSize: 11
                fontWeight: Font.DemiBold
                letterSpacing: 0.4
                color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.65)
                flexibleName: true
            }
        }
    }
    Component {
        id: rowComponent

        FocusableListTile {
            id: tile

            readonly property var entryData: parent.entry

            objectName: entryData.rowKey
            width: list.width
            title: entryData.name
            titleColor: entryData.selected ? FocusTheme.primary : FocusTheme.text
            titleWeight: entryData.selected ? Font.DemiBold : Font.Normal
            selected: entryData.selected
            subtitle: ""
            onTapped: root.picker.choose(entryData.key)
            leading: Component {
                AppIcon {
                    icon: tile.entryData.icon
                    size: 22
                    color: tile.entryData.selected ? FocusTheme.primary : FocusTheme.text
                }
            }
            // The server under the library's name, where the name alone would not tell.
            subtitleComponent: tile.entryData.serverName.length > 0 ? serverLabel : null
            trailing: tile.entryData.selected ? checkMark : null

            Component {
                id: serverLabel

                LibraryServerLabel {
                    name: tile.entryData.serverName
                    backend: tile.entryData.backend
                    iconSize: 10
                    pixelSize: 12
                    color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.6)
                    flexibleName: true
                }
            }
            Component {
                id: checkMark

                AppIcon {
                    icon: 0xE5CA
                    size: 20
                    color: FocusTheme.primary
                }
            }
        }
    }
}
