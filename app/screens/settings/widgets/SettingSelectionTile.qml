import QtQuick
import Zorvan

// A choice row (`tile`): its subtitle the label of the stored value; Select
// or a tap opens the option dialog.
SettingRow {
    id: root

    required property SettingSelectionTileState tile

    icon: tile.icon
    title: tile.title
    subtitle: tile.subtitle
    onTapped: root.tile.activate(root)
}
