import QtQuick
import Zorvan

// The home bar's watch-together action: the icon filled in the primary colour
// while the user is in a room (outlined otherwise), the number of people in
// the room once there is more than one, and the page on a press.
FocusableWrapper {
    id: root

    // The session the action follows: the current profile session's by default.
    property var provider: WatchTogetherScreens ? WatchTogetherScreens.provider : null
    readonly property bool inSession: !!provider && provider.inSession
    readonly property int participantCount: provider ? provider.participantCount : 0
    readonly property string tooltip: Texts.current.watchTogether.title

    objectName: "WatchTogetherBarAction"
    width: 44
    height: 44
    borderRadius: 20
    useBackgroundFocus: true
    disableScale: true
    semanticLabel: tooltip
    onSelect: WatchTogetherScreens.open(root)

    AppIcon {
        anchors.centerIn: parent
        icon: 0xEA21
        size: 24
        fill: root.inSession ? 1 : 0
        color: root.inSession ? FocusTheme.primary : FocusTheme.onSurface
    }

    Rectangle {
        objectName: "WatchTogetherBarBadge"
        visible: root.inSession && root.participantCount > 1
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 6 - height / 2
        anchors.rightMargin: 6 - width / 2
        width: Math.max(height, badgeText.implicitWidth + 8)
        height: badgeText.implicitHeight + 2
        radius: 8
        color: FocusTheme.primary

        Text {
            id: badgeText

            anchors.centerIn: parent
            text: root.participantCount
            color: FocusTheme.filledButtonForeground
            font.pixelSize: 10
            font.bold: true
        }
    }

    // The tooltip, while the pointer rests on the action.
    Rectangle {
        visible: hover.hovered
        anchors.top: parent.bottom
        anchors.topMargin: 4
        anchors.horizontalCenter: parent.horizontalCenter
        width: tipText.implicitWidth + 16
        height: tipText.implicitHeight + 8
        radius: 4
        color: FocusTheme.surface
        border.color: FocusTheme.outline

        Text {
            id: tipText

            anchors.centerIn: parent
            text: root.tooltip
            color: FocusTheme.text
            font.pixelSize: 12
        }
    }

    HoverHandler {
        id: hover
    }
    ClickableCursor {
        anchors.fill: parent
    }
    TapHandler {
        onTapped: WatchTogetherScreens.open(root)
    }
}
