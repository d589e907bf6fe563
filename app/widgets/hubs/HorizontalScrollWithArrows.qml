import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// A horizontally scrolling row (the child, a Flickable given as `flickable`)
// with two round arrows for pointer users: shown while the pointer is over the
// row and the row can scroll that way; a click pages the row by most of its
// width. Keyboard, remote and touch users never see them.
Item {
    id: root

    required property Flickable flickable
    default property alias content: body.data
    readonly property HorizontalScrollWithArrowsState state: arrows

    HorizontalScrollWithArrowsState {
        id: arrows
        flickable: root.flickable
        pageDuration: FocusTheme.reducedEffects ? 0 : 300
    }

    Item {
        id: body
        anchors.fill: parent
    }

    HoverHandler {
        onHoveredChanged: arrows.hovered = hovered
    }

    component NavigationArrow: Item {
        id: arrow

        property int icon: 0
        property bool shown: false
        property bool madeGlow: false
        signal tapped

        width: 48
        height: 48
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        opacity: shown ? 1 : 0
        enabled: shown
        onShownChanged: if (shown) madeGlow = true
        Behavior on opacity {
            NumberAnimation {
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }

        // The glow is a shader of its own: made the first time the arrow
        // shows, not with every row.
        Loader {
            anchors.fill: parent
            active: arrow.madeGlow
            sourceComponent: RectangularGlow {
                glowRadius: 8
                color: Qt.rgba(0, 0, 0, 0.3)
                cornerRadius: width / 2 + glowRadius
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(0, 0, 0, tap.pressed ? 0.9 : 0.7)
        }
        AppIcon {
            anchors.centerIn: parent
            icon: arrow.icon
            size: 32
            color: "white"
        }
        // Keeps the press: a click on an arrow never reaches the card or
        // tab beneath it.
        TapHandler {
            id: tap
            gesturePolicy: TapHandler.WithinBounds
            onTapped: arrow.tapped()
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }

    NavigationArrow {
        objectName: "leftArrow"
        x: 8
        icon: Qt.application.layoutDirection === Qt.RightToLeft ? 0xE5CC : 0xE5CB
        shown: arrows.hovered && arrows.canScrollLeft
        onTapped: arrows.scrollLeft()
    }
    NavigationArrow {
        objectName: "rightArrow"
        x: root.width - width - 8
        icon: Qt.application.layoutDirection === Qt.RightToLeft ? 0xE5CB : 0xE5CC
        shown: arrows.hovered && arrows.canScrollRight
        onTapped: arrows.scrollRight()
    }
}
