import QtQuick
import Zorvan

// The rows under the rail's "Libraries" entry: revealed over 250 ms while the
// section is open and the rail expanded; its rows lose focus while it is not.
Item {
    id: root

    required property SideNavigationRailState rail
    readonly property var section: rail.librarySection
    readonly property bool open: section.open

    property real reveal: open ? 1 : 0
    Behavior on reveal {
        NumberAnimation { duration: 250; easing.type: Easing.InOutCubic }
    }

    objectName: "railLibrarySection"
    width: 196
    height: body.height * reveal
    clip: true

    Column {
        id: body

        width: parent.width
        topPadding: 4
        spacing: 0

        Item {
            visible: root.section.body === SideNavigationRailState.LibraryBody.spinner
            width: parent.width
            height: 20 + 32

            LoadingIndicatorBox {
                anchors.centerIn: parent
                size: 20
            }
        }

        Text {
            visible: root.section.body === SideNavigationRailState.LibraryBody.empty
            width: parent.width
            padding: 16
            text: root.section.emptyText
            color: FocusTheme.textMuted
            font.family: FocusTheme.fontFamily
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }

        Repeater {
            model: root.section.body === SideNavigationRailState.LibraryBody.rows ? root.rail.libraryRowsModel : null

            delegate: Loader {
                id: rowLoader

                required property string key
                required property var entry

                sourceComponent: entry.kind === SideNavigationRailState.LibraryRowKind.library ? libraryRow : headerRow
            }
        }
    }

    Component {
        id: libraryRow

        NavigationRailItem {
            rail: root.rail
            key: parent.key
            icon: parent.entry.icon
            label: parent.entry.label
            labelSize: 13
            secondLine: parent.entry.serverName
            iconSize: 18
            minHeight: 40
            isSelected: parent.entry.selected
            suppressSelection: parent.entry.suppressSelection
            focusable: root.open
            onTapped: root.rail.activate(key)
        }
    }

    Component {
        id: headerRow

        RailCollapsibleHeader {
            readonly property bool hidden: parent.entry.kind === SideNavigationRailState.LibraryRowKind.hiddenHeader
            rail: root.rail
            key: parent.key
            icon: parent.entry.icon
            iconSize: hidden ? 16 : 14
            label: parent.entry.label
            labelSize: hidden ? 12 : 11
            labelWeight: hidden ? Font.Medium : Font.DemiBold
            letterSpacing: hidden ? 0 : 0.4
            verticalPadding: hidden ? 8 : 6
            chevron: parent.entry.chevron
            focusable: root.open
            onTapped: root.rail.activate(key)
        }
    }
}
