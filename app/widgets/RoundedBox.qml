import QtQuick

// A filled box with its own radius at each corner (Rectangle has one radius
// for all four). With one radius for all corners it is a plain Rectangle;
// otherwise each quarter shows one corner of a full-size rounded rectangle,
// so edges and the border run on unbroken. A box with nothing to paint (a
// transparent fill and border) draws nothing.
Item {
    id: root

    property color color: "white"
    property real topLeftRadius: 0
    property real topRightRadius: 0
    property real bottomLeftRadius: 0
    property real bottomRightRadius: 0
    property color borderColor: "transparent"
    property real borderWidth: 0

    readonly property bool uniform: topLeftRadius === topRightRadius && topLeftRadius === bottomLeftRadius
                                    && topLeftRadius === bottomRightRadius
    readonly property bool paints: color.a > 0 || (borderWidth > 0 && borderColor.a > 0)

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

    Rectangle {
        anchors.fill: parent
        visible: root.uniform && root.paints
        radius: Math.min(root.topLeftRadius, root.width / 2, root.height / 2)
        color: root.color
        border.color: root.borderColor
        border.width: root.borderWidth
        antialiasing: true
    }

    Loader {
        anchors.fill: parent
        active: !root.uniform
        visible: root.paints
        sourceComponent: Item {
            Quarter { radius: root.topLeftRadius }
            Quarter { radius: root.topRightRadius; atRight: true }
            Quarter { radius: root.bottomLeftRadius; atBottom: true }
            Quarter { radius: root.bottomRightRadius; atRight: true; atBottom: true }
        }
    }
}
