import QtQuick
import Zorvan

// Segmented buttons bound to an enumeration preference (`tile`): the segment
// of the stored value is selected; pressing another one writes it.
SegmentedSetting {
    id: root

    required property SettingSegmentedTileState tile

    icon: tile.icon
    title: tile.title
    segments: tile.segments
    selected: tile.selected
    onSelectionChanged: value => root.tile.select(value, root)
}
