import QtQuick
import Zorvan

// The focus border of a card drawn over its content (a poster, not the title
// under it), for a FocusableWrapper that delegates its border
// (`delegateFocusBorder: true`) to the card. Outside such a wrapper it is its
// content alone. The border follows the wrapper's focus over the focus
// animation duration. A host that keeps the focus itself (a row with one
// focus node for all its cards) locks the border to its own flag instead.
CardFocusBorderState {
    id: root

    // With `locked`, the border shows `lockedFocus` whatever scope is above.
    property bool locked: false
    property bool lockedFocus: false

    default property alias content: holder.data
    property real radius: 0
    property real topLeftRadius: radius
    property real topRightRadius: radius
    property real bottomLeftRadius: radius
    property real bottomRightRadius: radius
    // Where the border lies on the edge: -1 inside, 0 centred, 1 outside.
    property real borderStrokeAlign: -1

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
    }

    RoundedBox {
        objectName: "cardFocusBorder"

        readonly property real outset: FocusTheme.borderWidth * (root.borderStrokeAlign + 1) / 2

        visible: root.locked || root.inScope
        x: -outset
        y: -outset
        width: root.width + 2 * outset
        height: root.height + 2 * outset
        color: "transparent"
        topLeftRadius: root.topLeftRadius + outset
        topRightRadius: root.topRightRadius + outset
        bottomLeftRadius: root.bottomLeftRadius + outset
        bottomRightRadius: root.bottomRightRadius + outset
        borderWidth: FocusTheme.borderWidth
        borderColor: (root.locked ? root.lockedFocus : root.focused) ? FocusTheme.borderColor : "transparent"

        Behavior on borderColor {
            ColorAnimation {
                duration: FocusTheme.animationDuration
                easing.type: Easing.OutCubic
            }
        }
    }
}
