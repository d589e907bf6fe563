import QtQuick
import Zorvan

// A regular-expression row (`tile`) with its fixed subtitle; Select or a tap
// opens the pattern dialog.
SettingRow {
    id: root

    required property SettingRegexTileState tile

    icon: tile.icon
    title: tile.title
    subtitle: tile.subtitle
    onTapped: root.tile.activate(root)
}
