import QtQuick
import Zorvan

// A horizontally scrolling row of tab chips, used as an app bar title. Each
// chip reports its keys and clicks as `chipAction(index, action)` with the
// action "select", "left", "right", "up", "down" or "back", and hands itself
// to `chipCreated` so the owner can keep its focus node.
ListView {
    id: root

    property var labels: []
    property int currentIndex: 0
    property bool tvMode: false
    signal chipAction(int index, string action)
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
        onSelect: root.chipAction(index, "select")
        onNavigateLeft: root.chipAction(index, "left")
        onNavigateRight: root.chipAction(index, "right")
        onNavigateUp: root.chipAction(index, "up")
        onNavigateDown: root.chipAction(index, "down")
        onBack: root.chipAction(index, "back")
        Component.onCompleted: root.chipCreated(index, chip)
        onFocusedChanged: if (focused) root.positionViewAtIndex(index, ListView.Contain)
    }
}
