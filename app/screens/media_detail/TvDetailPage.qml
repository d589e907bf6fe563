import QtQuick
import Zorvan

// The TV detail page: the spotlight background (outside the gate, visible at
// once), then behind the reveal gate the foreground panel at the left, the
// back button and the rail across the bottom. Until the page state reveals
// it, the content is transparent, takes no pointer and no focus; then it
// fades in over 160 ms.
Item {
    id: root

    required property var page
    required property var hero
    property Component background: null
    property Component actionRow: null
    property real scale: 1
    property real inset: 24
    readonly property alias rail: rail
    readonly property alias foregroundBox: foregroundBox

    signal backPressed

    Loader {
        anchors.fill: parent
        active: root.background !== null
        sourceComponent: root.background
    }

    Item {
        id: gate
        objectName: "tvDetailRevealGate"
        anchors.fill: parent
        opacity: root.page.revealed ? 1 : 0
        enabled: root.page.revealed
        Behavior on opacity {
            NumberAnimation { duration: 160; easing.type: Easing.OutCubic }
        }

        Item {
            id: foregroundBox
            objectName: "tvDetailForegroundBox"
            x: root.inset
            y: Math.min(Math.max(0.08 * root.height, 44 * root.scale), 110 * root.scale)
            width: Math.max(0, root.width * 0.57 - x)
            height: Math.max(0, root.height - (root.page.railReserve - 8 * root.scale) - y)

            TvDetailForeground {
                anchors.fill: parent
                page: root.page
                hero: root.hero
                scale: root.scale
                actionRow: root.actionRow
            }
        }

        AppBarBackButton {
            objectName: "media_detail_back"
            x: root.inset
            y: 16 * root.scale
            style: "circular"
            onPressed: root.backPressed()
        }

        TvBrowseRail {
            id: rail
            objectName: "tvDetailRail"
            visible: hubCount > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: root.page.railReserve
            screenSize: Qt.size(root.width, root.height)
        }
    }
}
