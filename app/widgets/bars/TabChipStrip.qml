import QtQuick
import Zorvan

// A horizontally scrolling row of tab chips, used as an app bar title. Each
// chip reports its keys and clicks as `chipAction(index, key)`, the key a
// TabChipKeys.Key, and hands itself
// to `chipCreated` so the owner can keep its focus node.
ListView {
    id: root

    property var labels: []
    property int currentIndex: 0
    property bool tvMode: false
    signal chipAction(int index, int key)
    signal chipCreated(int index, Item chip)

    orientation: ListView.Horizontal
    spacing: 8
    clip: true
    interactive: contentWidth > width
    boundsBehavior: Flickable.StopAtBounds
    implicitHeight: 40
    implicitWidth: contentWidth
    model: root.labels

    delegate: FocusableTabChip {
        id: chip

        required property int index
        required property string modelData

        objectName: "tabChip_" + index
        label: modelData
        selected: index === root.currentIndex
        tvMode: root.tvMode
        onSelect: root.chipAction(index, TabChipKeys.Key.select)
        onNavigateLeft: root.chipAction(index, TabChipKeys.Key.left)
        onNavigateRight: root.chipAction(index, TabChipKeys.Key.right)
        onNavigateUp: root.chipAction(index, TabChipKeys.Key.up)
        onNavigateDown: root.chipAction(index, TabChipKeys.Key.down)
        onBack: root.chipAction(index, TabChipKeys.Key.back)
        Component.onCompleted: root.chipCreated(index, chip)
        onFocusedChanged: if (focused) root.positionViewAtIndex(index, ListView.Contain)
    }
}
