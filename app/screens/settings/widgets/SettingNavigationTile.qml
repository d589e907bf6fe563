import QtQuick
import Zorvan

// A row that opens a page or runs an action (`tile`), with a chevron.
SettingRow {
    id: root

    required property SettingNavigationTileState tile

    icon: tile.icon
    title: tile.title
    subtitle: tile.subtitle
    onTapped: root.tile.activate(root)
}
