import QtQuick
import Zorvan

// The profile session: one subtree per active profile (rebuilt when the
// profile changes) holding the profile navigator, whose first route is the
// main screen, inside the main screen's snack-bar messenger. Routes inside
// find their navigator through the scope; the music mini player floats over
// the navigator. The rules live in ProfileSessionState.
ProfileNavigationScope {
    id: root

    objectName: "ProfileSessionScreen"

    required property MainAppState appState
    property bool isOfflineMode: false
    property bool skipInitialProfileSelection: false
    // The main screen's file; a stand-in page while it cannot be loaded.
    property url mainScreenUrl: "qrc:/Zorvan/screens/main/MainScreen.qml"
    readonly property ProfileSessionState session: appState.createProfileSessionState(isOfflineMode,
                                                                                      skipInitialProfileSelection, root)

    navigator: subtree.item ? subtree.item.navigator : null
    messenger: subtree.item ? subtree.item.messenger : null
    routeObserver: session.routeObserver

    Loader {
        id: subtree

        anchors.fill: parent
        sourceComponent: sessionSubtree
    }

    Connections {
        target: root.session

        // A new profile: the whole subtree goes and a fresh one is built.
        function onSessionChanged() {
            subtree.active = false;
            subtree.active = true;
        }
    }

    Component {
        id: sessionSubtree

        SnackBarMessenger {
            id: messenger

            property alias navigator: navigator
            property alias messenger: messenger

            Navigator {
                id: navigator

                anchors.fill: parent
            }
            // The music mini player floats over every page of the navigator.
            MusicMiniPlayerOverlay {
                anchors.fill: parent
                service: root.session.musicPlayback
                insetController: root.session.miniPlayerInset
                routeObserver: root.session.musicRouteObserver
                openSheetCount: RootNavigation.openSheetCount
                onNowPlayingRequested: root.session.openNowPlaying(navigator)
                onContextMenuRequested: globalPoint => root.session.openTrackMenu(navigator, globalPoint)
            }

            Component.onCompleted: {
                root.session.attachNavigator(navigator, messenger);
                const main = Qt.createComponent(root.mainScreenUrl, Component.PreferSynchronous);
                const page = main.status === Component.Ready ? main : standInMain;
                if (page !== main)
                    console.error("The main screen did not load:", main.errorString());
                const pushed = navigator.pushComponent(page, {
                    "isOfflineMode": root.session.isOfflineMode,
                    "skipInitialProfileSelection": root.session.skipInitialProfileSelection
                });
                // The main screen's state is made for its view, once it exists.
                const view = pushed && pushed.item ? pushed.item : null;
                if (view && page === main)
                    view.screen = root.appState.createMainScreenState(root.session.isOfflineMode,
                                                                      root.session.skipInitialProfileSelection, view,
                                                                      root.session);
            }
            Component.onDestruction: root.session.detachNavigator(navigator, messenger)
        }
    }

    Component {
        id: standInMain

        Rectangle {
            objectName: "MainScreenStandIn"

            property bool isOfflineMode
            property bool skipInitialProfileSelection

            color: FocusTheme.background
        }
    }

    Component.onCompleted: Qt.callLater(() => root.session.firstFrameDone())
}
