import QtQuick
import Zorvan

// The watch-together page: the lobby out of a room, the in-session view in
// one (WatchTogetherScreenState switches them on the provider's changes). A
// guest in a room sees no back button and cannot leave the page by Back.
FocusedScrollScaffold {
    id: root

    required property WatchTogetherScreenState screen
    readonly property var texts: Texts.current.watchTogether

    objectName: "WatchTogetherScreen"
    title: texts.title
    showBackButton: screen.canLeavePage

    Item {
        id: body

        width: parent.width
        height: Math.max(lobbyLoader.item ? lobbyLoader.item.implicitHeight + 48 : 0,
                         sessionLoader.item ? sessionLoader.item.implicitHeight + 48 : 0,
                         root.height - 56 - 16)

        Loader {
            id: lobbyLoader

            objectName: "WatchTogetherLobbyLoader"
            active: root.screen.lobby !== null
            width: Math.min(400, body.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: item ? Math.max(16, (body.height - item.implicitHeight) / 2) : 0
            sourceComponent: WatchTogetherLobby {
                lobby: root.screen.lobby
            }
        }

        Loader {
            id: sessionLoader

            // The room the content shows: kept while the content goes, so
            // its bindings never read a room that has just ended.
            property ActiveSessionContentState session: null

            objectName: "WatchTogetherSessionLoader"
            // Only once the room is held, so the content never starts without one.
            active: sessionLoader.session !== null && root.screen.activeSession !== null
            width: Math.min(600, body.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            sourceComponent: ActiveSessionContent {
                session: sessionLoader.session
            }

            Binding on session {
                when: root.screen.activeSession !== null
                value: root.screen.activeSession
                restoreMode: Binding.RestoreNone
            }
        }
    }
}
