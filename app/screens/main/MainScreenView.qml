import QtQuick
import Zorvan

// The main screen with side navigation: the rail at the left edge over the
// tab bodies, the content beside it sliding right while the rail has focus
// (SideNavigationContent: only its offset follows the 250 ms animation, its
// width stays), a dimming layer while hover or a tap expands the rail, and
// in the content the expired sign-in banner over one body per visible tab
// kept alive in a stack. MainScreenState decides everything; this file lays
// it out and forwards focus and rail events.
Item {
    id: root

    required property MainScreenState screen
    // Draws the body of a tab; `body` is its TabBodyState. Without one every
    // body is a stand-in page.
    property Component bodyDelegate: null

    objectName: "mainScreenView"
    Component.onCompleted: root.screen.attachKeyHandler(root)
    onWidthChanged: root.screen.layoutWidth = width

    MainScreenFocusScope {
        id: scope

        objectName: "mainScreenFocusScope"
        anchors.fill: parent
        Component.onCompleted: root.screen.attachFocusScope(scope)
        sideNavigationBleed: root.screen.targetNavigationWidth
        restingNavigationWidth: root.screen.restingNavigationWidth
        foregroundLeft: root.screen.contentLeft
        foregroundWidth: root.screen.contentWidth
        fullBleedWidth: root.width

        Rectangle {
            objectName: "mainScreenBackground"
            anchors.fill: parent
            color: FocusTheme.background
        }

        SideNavigationContent {
            id: content

            objectName: "mainScreenContent"
            FocusNode.scope: true
            FocusNode.debugLabel: "Content"
            FocusNode.onHasFocusChanged: root.screen.onContentFocusChanged(FocusNode.hasFocus, FocusNode.hasPrimaryFocus)
            FocusNode.onHasPrimaryFocusChanged: root.screen.onContentFocusChanged(FocusNode.hasFocus,
                                                                                  FocusNode.hasPrimaryFocus)
            Component.onCompleted: root.screen.attachContent(content)
            contentLeft: root.screen.contentLeft
            targetNavigationWidth: root.screen.targetNavigationWidth
            y: 0
            width: root.screen.contentWidth
            height: parent.height

            // Above the tabs while a server's sign-in has expired; no height otherwise.
            AuthErrorBanner {
                id: authBanner

                width: parent.width
                provider: root.screen.serverProvider
            }

            Item {
                id: tabStack

                objectName: "mainScreenTabStack"
                y: authBanner.height
                width: parent.width
                height: parent.height - authBanner.height

                Repeater {
                    model: root.screen.bodies

                    delegate: Loader {
                        required property var entry
                        required property int index

                        anchors.fill: parent
                        visible: index === root.screen.currentIndex
                        enabled: visible
                        sourceComponent: root.bodyDelegate ? root.bodyDelegate
                                                           : (body && body.discoverScreen) ? discoverBody
                                                           : (body && body.exploreScreen) ? exploreBody
                                                           : (body && body.searchScreen) ? searchBody
                                                           : (body && body.librariesScreen) ? librariesBody
                                                           : (body && body.downloadsScreen) ? downloadsBody
                                                           : (body && body.liveTvScreen) ? liveTvBody
                                                           : (body && body.settingsScreen) ? settingsBody
                                                           : standInBody
                        property var body: entry.body
                    }
                }
            }
        }

        Rectangle {
            objectName: "mainScreenDim"
            anchors.fill: parent
            color: "#66000000"
            opacity: root.screen.isRailExpanded ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 250
                    easing.type: Easing.InOutCubic
                }
            }
        }

        Item {
            id: sidebar

            objectName: "mainScreenSidebar"
            FocusNode.scope: true
            FocusNode.debugLabel: "Sidebar"
            x: 0
            y: 0
            width: rail.width
            height: parent.height

            SideNavigationRail {
                id: rail

                objectName: "mainScreenRail"
                selectedTab: root.screen.selectedTabId
                selectedLibraryKey: root.screen.selectedLibraryKey
                isOffline: root.screen.isOfflineMode
                isFocused: root.screen.isSidebarFocused
                alwaysExpanded: root.screen.sidebarPinned
                isReconnecting: root.screen.isReconnecting
                hasNetwork: root.screen.hasNetworkConnection
                hasLiveTv: root.screen.hasLiveTv
                showExplore: root.screen.showExploreTab
                Component.onCompleted: root.screen.attachRail(rail)
            }
        }
    }

    // The home tab's screen.
    Component {
        id: discoverBody

        DiscoverScreen {
            body: parent ? parent.body : null
            overhang: content.overhang
        }
    }

    // The explore tab's screen.
    Component {
        id: exploreBody

        ExploreScreen {
            body: parent ? parent.body : null
            overhang: content.overhang
        }
    }

    // The search tab's screen.
    Component {
        id: searchBody

        SearchScreen {
            body: parent ? parent.body : null
        }
    }

    // The libraries tab's page.
    Component {
        id: librariesBody

        Item {
            id: librariesHolder

            readonly property var body: parent ? parent.body : null

            objectName: "librariesTabBody"

            Loader {
                anchors.fill: parent
                active: librariesHolder.body !== null
                sourceComponent: Component {
                    LibrariesScreen {
                        id: librariesPage

                        screen: librariesHolder.body.librariesScreen
                        overhang: content.overhang
                        Component.onCompleted: librariesHolder.body.attachView(librariesPage)
                    }
                }
            }
        }
    }

    // The downloads tab's screen.
    Component {
        id: downloadsBody

        Item {
            id: downloadsHolder

            readonly property var body: parent ? parent.body : null

            objectName: "downloadsTabBody"

            Loader {
                anchors.fill: parent
                active: downloadsHolder.body !== null
                sourceComponent: Component {
                    DownloadsScreen {
                        id: downloadsPage

                        screen: downloadsHolder.body.downloadsScreen
                        overhang: content.overhang
                        Component.onCompleted: downloadsHolder.body.attachView(downloadsPage)
                    }
                }
            }
        }
    }

    // The live TV tab's screen.
    Component {
        id: liveTvBody

        Item {
            id: liveTvHolder

            readonly property var body: parent ? parent.body : null

            objectName: "liveTvTabBody"

            Loader {
                anchors.fill: parent
                active: liveTvHolder.body !== null
                sourceComponent: Component {
                    LiveTvTabRoot {
                        tabRoot: liveTvHolder.body.tabRoot
                        serverScreen: Component {
                            LiveTvScreen {
                                id: liveTvPage

                                screen: liveTvHolder.body.liveTvScreen
                                overhang: content.overhang
                                sourceControl: parent ? parent.sourceControl : null
                                Component.onCompleted: liveTvHolder.body.attachView(liveTvPage)
                            }
                        }
                    }
                }
            }
        }
    }

    // The settings tab's root.
    Component {
        id: settingsBody

        Item {
            id: settingsHolder

            readonly property var body: parent ? parent.body : null

            objectName: "settingsTabBody"

            Loader {
                id: settingsLoader

                anchors.fill: parent
                active: settingsHolder.body !== null && settingsHolder.body.settingsScreen !== null
                sourceComponent: Component {
                    SettingsScreen {
                        screen: settingsHolder.body.settingsScreen
                    }
                }
                onLoaded: if (settingsHolder.body.takeFocusRequest()) settingsHolder.body.settingsScreen.focusActiveTabIfReady()
            }
            Connections {
                target: settingsHolder.body

                function onFocusRequested() {
                    if (settingsLoader.item && settingsHolder.body.takeFocusRequest())
                        settingsHolder.body.settingsScreen.focusActiveTabIfReady();
                }
            }
        }
    }

    Component {
        id: standInBody

        StandInTabBodyView {
            body: parent ? parent.body : null
        }
    }

    Connections {
        target: root.screen

        function onSidebarFocusRequested() {
            sidebar.FocusNode.requestFocus();
        }
        function onContentFocusRequested(restore) {
            content.FocusNode.requestFocus();
        }
    }
}
