import QtQuick
import Zorvan

// The lobby: the relay's state (unreachable, or why there is no relay),
// Create and Join, and the recent rooms of this relay.
Column {
    id: root

    required property NotInSessionViewState lobby
    readonly property var texts: Texts.current.watchTogether

    objectName: "WatchTogetherLobby"
    spacing: 16

    AppIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        icon: 0xEA21
        size: 80
        color: FocusTheme.primary
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.texts.title
        color: FocusTheme.text
        font.pixelSize: 28
        font.weight: Font.DemiBold
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.texts.description
        color: FocusTheme.textMuted
        font.pixelSize: 15
        wrapMode: Text.Wrap
    }

    // The relay does not answer, or there is none to ask.
    Rectangle {
        objectName: "WatchTogetherRelayCard"
        visible: !!root.lobby && (root.lobby.showsRelayUnreachable || root.lobby.relayProblem.length > 0)
        width: parent.width
        height: cardRow.implicitHeight + 24
        radius: 12
        color: Qt.rgba(FocusTheme.destructive.r, FocusTheme.destructive.g, FocusTheme.destructive.b, 0.15)
        border.color: FocusTheme.destructive
        border.width: 1

        Row {
            id: cardRow

            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12

            AppIcon {
                icon: 0xE002
                size: 24
                color: FocusTheme.destructive
            }
            Text {
                objectName: "WatchTogetherRelayCardText"
                width: parent.width - 36
                text: root.lobby && root.lobby.relayProblem.length > 0 ? root.lobby.relayProblem : root.texts.relayUnreachable
                color: FocusTheme.destructive
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
        }
    }

    FocusableButton {
        id: createButton

        objectName: "WatchTogetherCreate"
        width: parent.width
        enabled: !!root.lobby && root.lobby.canStartSessions
        autofocus: !!root.lobby && !root.lobby.hasRecentRooms && root.lobby.canStartSessions
        text: root.lobby && root.lobby.isCreating ? root.texts.creating : root.texts.createSession
        icon: root.lobby && root.lobby.isCreating ? 0 : 0xE145
        onPressed: root.lobby.createSession()

        LoadingIndicatorBox {
            visible: !!root.lobby && root.lobby.isCreating
            size: 20
            anchors.verticalCenter: parent.verticalCenter
            x: parent.width / 2 - 80
        }
    }

    FocusableButton {
        id: joinButton

        objectName: "WatchTogetherJoin"
        width: parent.width
        enabled: !!root.lobby && root.lobby.canStartSessions
        filled: false
        text: root.lobby && root.lobby.isJoining ? root.texts.joining : root.texts.joinSession
        icon: root.lobby && root.lobby.isJoining ? 0 : 0xE7F0
        onPressed: root.lobby.joinSession()

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.color: FocusTheme.outline
            border.width: 1
            opacity: joinButton.enabled ? 1 : 0.4
        }
        LoadingIndicatorBox {
            visible: !!root.lobby && root.lobby.isJoining
            size: 20
            anchors.verticalCenter: parent.verticalCenter
            x: parent.width / 2 - 70
        }
    }

    Text {
        objectName: "WatchTogetherRecentRoomsHeading"
        visible: !!root.lobby && root.lobby.hasRecentRooms
        width: parent.width
        topPadding: 8
        text: root.texts.recentRooms
        color: FocusTheme.text
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }

    Repeater {
        model: root.lobby && root.lobby.hasRecentRooms ? root.lobby.recentRooms : null

        delegate: RecentRoomTile {
            required property int index
            required title
            required subtitle
            required entering

            objectName: "RecentRoom[" + index + "]"
            width: root.width
            busy: !!root.lobby && root.lobby.busy
            actionsTooltip: root.texts.renameRoom
            onEnter: root.lobby.enterRoom(index)
            onActions: root.lobby.showRoomActions(index)
        }
    }
}
