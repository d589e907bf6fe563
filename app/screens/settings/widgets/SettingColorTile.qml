import QtQuick
import Zorvan

// A colour row (`tile`): a swatch of the stored colour at its end; Select or
// a tap opens the colour dialog.
SettingRow {
    id: root

    required property SettingColorTileState tile

    icon: tile.icon
    title: tile.title
    trailing: swatchComponent
    onTapped: root.tile.activate(root)

    Component {
        id: swatchComponent

        Rectangle {
            objectName: "SettingColorTile:swatch"
            width: 28
            height: 28
            radius: 6
            color: root.tile.color
            border.width: 1
            border.color: FocusTheme.outline
        }
    }
}
