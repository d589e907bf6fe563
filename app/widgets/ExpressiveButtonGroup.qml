import QtQuick
import Zorvan

// Segmented buttons: the selected segment filled, the outer corners round and
// the inner ones tight. Select or a tap commits a segment (its value goes to
// `changed` when it differs); Left and Right move between segments and stop
// at the ends; Up and Down are left to the default traversal.
Row {
    id: root

    // Each segment: { value, label, icon }.
    property var segments: []
    property var selectedValue
    signal changed(var value)

    spacing: 2

    Repeater {
        id: repeater

        model: root.segments

        FocusableWrapper {
            id: segment

            required property int index
            required property var modelData
            readonly property bool isSelected: modelData.value === root.selectedValue
            readonly property bool first: index === 0
            readonly property bool last: index === root.segments.length - 1

            objectName: "ButtonGroup[" + index + "]"
            implicitWidth: label.implicitWidth + 32
            implicitHeight: 40
            borderRadius: 20
            useBackgroundFocus: false
            disableScale: true
            semanticLabel: modelData.label
            onSelect: if (!segment.isSelected) root.changed(segment.modelData.value)
            onNavigateLeft: if (!first) repeater.itemAt(index - 1).requestFocus()
            onNavigateRight: if (!last) repeater.itemAt(index + 1).requestFocus()

            RoundedBox {
                width: segment.width
                height: segment.height
                color: segment.isSelected ? FocusTheme.text : FocusTheme.outline
                topLeftRadius: segment.first || segment.isSelected ? 20 : 5
                bottomLeftRadius: topLeftRadius
                topRightRadius: segment.last || segment.isSelected ? 20 : 5
                bottomRightRadius: topRightRadius
            }
            Text {
                id: label

                anchors.centerIn: parent
                text: segment.modelData.label
                color: segment.isSelected ? FocusTheme.background : FocusTheme.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            TapHandler {
                onTapped: segment.select()
            }
        }
    }
}
