import QtQuick
import Zorvan

// The app bar's back button: a 40 by 40 circle (margin 8) with the back
// arrow, coloured by its look; under the mouse the circle turns to its hover
// colour over 150 ms. Without a handler of `pressed` it pops the nearest route.
FocusableWrapper {
    id: root

    property string style: "circular"
    property string label: "Back"
    property real hover: 0
    // Given `onPressed`, that runs; else the nearest route is popped.
    signal pressed

    implicitWidth: 56
    implicitHeight: 56
    borderRadius: 20
    disableScale: true
    semanticLabel: label
    onSelect: action.press()

    AppBarBackButtonAction {
        id: action

        target: root
        onPressed: root.pressed()
        popsRoute: !root.hasPressedHandler
    }
    // Set by callers that handle `pressed` themselves.
    property bool hasPressedHandler: false

    Behavior on hover {
        NumberAnimation {
            duration: 150
            easing.type: Easing.InOutQuad
        }
    }

    BackButtonColors {
        id: colors

        style: root.style
        dark: FocusTheme.dark
    }

    Rectangle {
        objectName: "backCircle"
        x: 8
        y: 8
        width: 40
        height: 40
        radius: 20
        color: Qt.rgba(colors.rest.r + (colors.hover.r - colors.rest.r) * root.hover,
                       colors.rest.g + (colors.hover.g - colors.rest.g) * root.hover,
                       colors.rest.b + (colors.hover.b - colors.rest.b) * root.hover,
                       colors.rest.a + (colors.hover.a - colors.rest.a) * root.hover)

        AppIcon {
            anchors.centerIn: parent
            icon: 0xE5C4
            size: 20
            fill: 1
            color: colors.icon
            transform: Scale {
                origin.x: 10
                xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1
            }
        }

        HoverHandler {
            onHoveredChanged: root.hover = hovered ? 1 : 0
        }
        TapHandler {
            onTapped: action.press()
        }
    }
}
