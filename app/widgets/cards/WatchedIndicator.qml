import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The watch state over an item's artwork, as its card state decided it: the
// check mark, the unwatched count, the playback bar and a partly watched
// season's bar. Sizes of the standard indicator unless `compact`.
Item {
    id: root

    property bool compact: false
    property bool watchedMark: false
    property string unwatchedCountText: ""
    property real playbackProgress: -1
    property real seasonProgress: -1

    readonly property real inset: compact ? 3 : 4
    readonly property real padding: compact ? 2 : 4
    readonly property real iconSize: compact ? 12 : 16
    readonly property real badgeHeight: compact ? 20 : 24
    readonly property real badgeFontSize: compact ? 10 : 12
    readonly property real cornerRadius: compact ? 6 : 8
    readonly property real barHeight: compact ? 3 : 4

    // Each part is made only while it shows: a card makes its indicator
    // whatever its watch state, and the badge's shadow and the bar's rounded
    // clip are offscreen passes.
    Loader {
        active: root.watchedMark
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: root.inset
        width: root.iconSize + 2 * root.padding
        height: width

        sourceComponent: Item {
            Rectangle {
                id: checkCircle

                anchors.fill: parent
                radius: width / 2
                color: FocusTheme.text
            }

            DropShadow {
                anchors.fill: checkCircle
                source: checkCircle
                radius: 4
                color: Qt.rgba(0, 0, 0, 0.3)
                z: -1
            }

            AppIcon {
                anchors.centerIn: parent
                icon: 0xE5CA
                size: root.iconSize
                color: FocusTheme.background
            }
        }
    }

    Loader {
        active: root.unwatchedCountText.length > 0
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: root.inset

        sourceComponent: UnwatchedCountBadge {
            text: root.unwatchedCountText
            size: root.badgeHeight
            fontSize: root.badgeFontSize
        }
    }

    // Both bars run along the bottom edge with the artwork's bottom corners.
    Loader {
        active: root.playbackProgress >= 0 || root.seasonProgress >= 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.barHeight

        sourceComponent: RoundedBox {
            color: "transparent"
            bottomLeftRadius: root.cornerRadius
            bottomRightRadius: root.cornerRadius
            layer.enabled: true

            MediaProgressBar {
                anchors.fill: parent
                value: root.playbackProgress >= 0 ? root.playbackProgress : root.seasonProgress
                trackColor: root.playbackProgress >= 0 ? FocusTheme.surface : FocusTheme.outline
            }
        }
    }
}
