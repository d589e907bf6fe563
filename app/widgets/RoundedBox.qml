import QtQuick

// A filled box with its own radius at each corner (Rectangle has one radius
// for all four). Each quarter shows one corner of a full-size rounded
// rectangle, so edges and the border run on unbroken.
Item {
    id: root

    property color color: "white"
    property real topLeftRadius: 0
    property real topRightRadius: 0
    property real bottomLeftRadius: 0
    property real bottomRightRadius: 0
    property color borderColor: "transparent"
    property real borderWidth: 0

    component Quarter: Item {
        id: quarter

        property real radius: 0
        property bool atRight: false
        property bool atBottom: false

        x: atRight ? Math.floor(root.width / 2) : 0
        y: atBottom ? Math.floor(root.height / 2) : 0
        width: atRight ? root.width - Math.floor(root.width / 2) : Math.floor(root.width / 2)
        height: atBottom ? root.height - Math.floor(root.height / 2) : Math.floor(root.height / 2)
        clip: true

        Rectangle {
            x: -quarter.x
            y: -quarter.y
            width: root.width
            height: root.height
            radius: Math.min(quarter.radius, root.width / 2, root.height / 2)
            color: root.color
            border.color: root.borderColor
            border.width: root.borderWidth
            antialiasing: true
        }
    }

    Quarter { radius: root.topLeftRadius }
    Quarter { radius: root.topRightRadius; atRight: true }
    Quarter { radius: root.bottomLeftRadius; atBottom: true }
    Quarter { radius: root.bottomRightRadius; atRight: true; atBottom: true }
}
