import QtQuick
import Zorvan

// A switch row bound to a bool preference (`tile`): Select or a tap flips the
// switch through the tile, and the switch follows the stored value.
FocusableSwitchListTile {
    id: root

    required property SettingSwitchTileState tile

    width: parent ? parent.width : implicitWidth
    autofocus: false
    title: tile.title
    subtitle: tile.subtitle
    checked: tile.checked
    leading: tile.icon > 0 ? iconComponent : null
    onToggled: checked => root.tile.setChecked(checked, root)

    Component {
        id: iconComponent

        AppIcon {
            icon: root.tile.icon
            color: FocusTheme.text
        }
    }
}
