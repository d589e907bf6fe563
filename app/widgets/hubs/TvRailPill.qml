import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The trailing slot of a rail row: a spinner while the hub loads, Retry after
// an error, View All when the hub has more. Focused, it takes the primary
// colour, a soft glow and a slightly larger scale.
Item {
    id: root

    required property TvBrowseRailState rail
    // TvRailTrailing's index: 1 loading, 2 error, 3 view all.
    property int trailing: 0
    property bool focused: false
    signal tapped

    readonly property real s: rail.layout.scale
    readonly property bool loading: trailing === 1
    readonly property color tint: focused ? FocusTheme.primary
                                          : Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.78)

    visible: trailing > 0
    width: rail.layout.pillWidth
    height: rail.layout.pillHeight
    scale: focused ? 1.04 : 1
    Behavior on scale {
        NumberAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic }
    }

    RectangularGlow {
        anchors.fill: pill
        visible: root.focused
        glowRadius: 18
        spread: 0.05
        color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.2)
        cornerRadius: pill.radius + glowRadius
    }
    Rectangle {
        id: pill
        anchors.fill: parent
        radius: height / 2
        color: root.focused ? Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.2)
                            : Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, root.loading ? 0.18 : 0.42)
        Behavior on color {
            ColorAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic }
        }
    }

    Row {
        visible: !root.loading
        anchors.centerIn: parent
        spacing: Math.min(Math.max(5 * root.s, 4), 7)
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width - 2 * Math.min(Math.max(12 * root.s, 10), 16) - icon.width - parent.spacing)
            text: root.trailing === 2 ? Texts.current.common.retry : Texts.current.common.viewAll
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.tint
            font.pixelSize: Math.min(Math.max(13 * root.s, 12), 16)
            font.weight: 800
            font.letterSpacing: 0.1
        }
        AppIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            icon: root.trailing === 2 ? 0xE5D5 : 0xE5C8
            size: Math.min(Math.max(18 * root.s, 16), 22)
            color: root.tint
        }
    }
    LoadingIndicatorBox {
        visible: root.loading
        anchors.centerIn: parent
        size: 22
    }

    TapHandler {
        enabled: !root.loading
        onTapped: root.tapped()
    }
    HoverHandler {
        enabled: !root.loading
        cursorShape: Qt.PointingHandCursor
    }
}
