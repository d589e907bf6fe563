import QtQuick
import Zorvan

// A number row (`tile`): its subtitle made from the stored number; Select or
// a tap opens the numeric input dialog.
SettingRow {
    id: root

    required property SettingNumberTileState tile

    icon: tile.icon
    title: tile.title
    subtitle: tile.subtitle
    onTapped: root.tile.activate(root)
}
