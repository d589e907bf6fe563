import QtQuick

// Draws its one child scaled by `paintScale` about the centre of its box while
// layout and hit testing stay those of the unscaled child: a focused element
// grows over its neighbours without moving them, and taps land where its box
// is. At 1 the child is drawn directly; otherwise it is drawn through a layer
// (hidden in place, shown scaled). The child keeps its own size; PaintScale
// takes it.
Item {
    id: root

    property real paintScale: 1.0
    readonly property bool scaled: paintScale !== 1.0
    default property alias content: holder.data
    readonly property Item child: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: child ? child.width : 0
    implicitHeight: child ? child.height : 0

    Item {
        id: holder
        width: root.width
        height: root.height
    }

    ShaderEffectSource {
        id: layer
        objectName: "paintScaleLayer"
        width: root.width
        height: root.height
        visible: root.scaled && root.child !== null
        sourceItem: visible ? holder : null
        hideSource: visible
        live: true
        smooth: true
        scale: root.paintScale
        transformOrigin: Item.Center
    }
}
