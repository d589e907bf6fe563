import QtQuick
import Zorvan

// The home screen's app bar, laid in a toolbar row (DiscoverAppBarState
// decides what shows): the title on the desktop, the clock on TV, then the
// actions, one focus stop each: refresh, watch together and the companion
// remote (not on phones and tablets), the server activities while a Plex
// server is online, and always last the user menu. Down from any action
// enters the content, Left from the first reaches the side navigation, Right
// on the last stays.
Item {
    id: root

    required property DiscoverAppBarState bar
    required property DiscoverScreenState screen
    // How far the page reaches past the window's right edge while the side
    // rail is wide: the actions draw that much further left, inside the
    // window.
    property real overhang: 0

    // Focuses the first action.
    function focusFirstAction() {
        return actions.requestFocusOnFirst();
    }

    // The builder's entries with the pictures the menu draws for them: each
    // profile's avatar and lock, the mirrored log-out door.
    function decoratedMenuItems() {
        const entries = root.bar.userMenuItems();
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i];
            if (entry.profileId !== undefined) {
                for (let f = 0; f < profileFaces.count; ++f) {
                    const face = profileFaces.itemAt(f);
                    if (face && face.profileId === entry.profileId)
                        entry.leading = face.face;
                }
                if (entry.pinProtected)
                    entry.trailing = lockMark;
            } else if (entry.mirrored) {
                entry.leading = logoutMark;
            }
        }
        return entries;
    }

    implicitHeight: 44

    Text {
        objectName: "discoverTitle"
        visible: root.bar.showsTitle
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: Texts.current.discover.title
        color: FocusTheme.onSurface
        font.pixelSize: 22
        font.bold: true
    }

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        transform: Translate {
            x: -root.overhang
        }

        SystemClock {
            objectName: "discoverTvClock"
            visible: root.bar.tv
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        Item {
            visible: root.bar.tv
            width: 12
            height: 1
        }

        FocusableActionBarState {
            id: actions

            objectName: "discoverAppBarActions"
            width: slots.implicitWidth
            height: slots.implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            onNavigateDown: root.screen.focusContentFromAppBar()
            onNavigateLeft: root.screen.focusSidebar()

            Row {
                id: slots

                spacing: 4

                FocusableWrapper {
                    id: refreshSlot

                    readonly property bool shown: root.bar.showsBarActions

                    objectName: "discoverRefresh"
                    visible: shown
                    width: 44
                    height: 44
                    borderRadius: 20
                    useBackgroundFocus: true
                    disableScale: true
                    canRequestFocus: shown
                    semanticLabel: Texts.current.common.refresh
                    onShownChanged: shown ? actions.attachAction(0, refreshAction, refreshSlot) : actions.detachAction(0)
                    Component.onCompleted: if (shown) actions.attachAction(0, refreshAction, refreshSlot)

                    AppIcon {
                        anchors.centerIn: parent
                        icon: 0xe5d5
                        size: 24
                        color: FocusTheme.onSurface
                    }
                    ClickableCursor {
                        anchors.fill: parent
                    }
                    TapHandler {
                        onTapped: root.bar.refresh()
                    }
                }

                WatchTogetherBarAction {
                    id: watchTogetherSlot

                    readonly property bool shown: root.bar.showsBarActions

                    objectName: root.bar.tv ? "discoverTvWatchTogether" : "discoverWatchTogether"
                    visible: shown
                    canRequestFocus: shown
                    onShownChanged: shown ? actions.attachAction(1, watchTogetherAction, watchTogetherSlot)
                                          : actions.detachAction(1)
                    Component.onCompleted: if (shown) actions.attachAction(1, watchTogetherAction, watchTogetherSlot)
                }

                FocusableWrapper {
                    id: remoteSlot

                    readonly property bool shown: root.bar.showsCompanionRemote
                    readonly property bool connected: root.bar.companionRemoteConnected

                    objectName: "discoverCompanionRemote"
                    visible: shown
                    width: 44
                    height: 44
                    borderRadius: 20
                    useBackgroundFocus: true
                    disableScale: true
                    canRequestFocus: shown
                    semanticLabel: Texts.current.companionRemote.title
                    onShownChanged: shown ? actions.attachAction(2, remoteAction, remoteSlot) : actions.detachAction(2)
                    Component.onCompleted: if (shown) actions.attachAction(2, remoteAction, remoteSlot)

                    AppIcon {
                        anchors.centerIn: parent
                        icon: 0xf2db
                        size: 24
                        fill: remoteSlot.connected ? 1 : 0
                        color: remoteSlot.connected ? FocusTheme.primary : FocusTheme.onSurface
                    }
                    Rectangle {
                        objectName: "discoverCompanionRemoteDot"
                        visible: remoteSlot.connected
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.topMargin: 6
                        anchors.rightMargin: 6
                        width: 8
                        height: 8
                        radius: 4
                        color: "#4caf50"
                        border.color: FocusTheme.onSurface
                        border.width: 1
                    }
                    ClickableCursor {
                        anchors.fill: parent
                    }
                    TapHandler {
                        onTapped: root.bar.openCompanionRemote()
                    }
                }

                Loader {
                    id: activitiesSlot

                    objectName: "discoverServerActivities"
                    active: root.bar.showsServerActivities
                    visible: active
                    onLoaded: actions.attachAction(3, activitiesAction, item)
                    onActiveChanged: if (!active) actions.detachAction(3)
                    sourceComponent: ServerActivitiesButton {
                        implicitWidth: 44
                        implicitHeight: 44
                        servers: root.bar.servers
                    }
                }

                FocusableWrapper {
                    id: userMenuSlot

                    objectName: "discoverUserMenu"
                    width: 44
                    height: 44
                    borderRadius: 22
                    useBackgroundFocus: true
                    disableScale: true
                    semanticLabel: Texts.current.profiles.sectionTitle
                    Component.onCompleted: actions.attachAction(4, userMenuAction, userMenuSlot)

                    AppMenuButton {
                        id: userMenu

                        objectName: "discoverUserMenuButton"
                        anchors.centerIn: parent
                        enabled: !root.bar.switchingProfile
                        tooltip: Texts.current.profiles.sectionTitle
                        // The popup lines up with the button's end edge.
                        anchorAlignment: 1
                        itemBuilder: function () { return root.decoratedMenuItems(); }
                        onSelected: value => root.bar.handleUserMenuAction(value.action, value.profileId)

                        ProfileAvatar {
                            visible: root.bar.hasActiveProfile
                            size: 32
                            displayName: root.bar.activeName
                            avatarThumbUrl: root.bar.activeAvatarThumb
                            imageUrl: root.bar.activeAvatarUrl
                            pinProtected: root.bar.activePinProtected
                        }
                        AppIcon {
                            visible: !root.bar.hasActiveProfile
                            icon: 0xf20b
                            size: 32
                            color: "white"
                        }
                    }
                }
            }
        }
    }

    FocusableAction {
        id: refreshAction

        actionId: "refresh"
        onPressed: root.bar.refresh()
    }
    FocusableAction {
        id: watchTogetherAction

        actionId: "watchTogether"
        onPressed: root.bar.openWatchTogether()
    }
    FocusableAction {
        id: remoteAction

        actionId: "companionRemote"
        onPressed: root.bar.openCompanionRemote()
    }
    FocusableAction {
        id: activitiesAction

        actionId: "serverActivities"
        onPressed: if (activitiesSlot.item) activitiesSlot.item.tasks.togglePanel()
    }
    FocusableAction {
        id: userMenuAction

        actionId: "userMenu"
        onPressed: if (!root.bar.switchingProfile) userMenu.openMenu(true)
    }

    // One avatar picture per profile the menu offers.
    Item {
        visible: false

        Repeater {
            id: profileFaces

            model: root.bar.otherProfiles

            Item {
                required property var entry
                readonly property string profileId: entry.id
                readonly property Component face: faceComponent

                Component {
                    id: faceComponent

                    ProfileAvatar {
                        size: 24
                        displayName: entry.displayName
                        avatarThumbUrl: entry.avatarThumb
                        imageUrl: entry.avatarUrl
                    }
                }
            }
        }
    }

    Component {
        id: lockMark

        AppIcon {
            objectName: "menuProfileLock"
            icon: 0xe899
            size: 14
            color: FocusTheme.textMuted
        }
    }
    Component {
        id: logoutMark

        AppIcon {
            icon: 0xe9ba
            size: 20
            color: FocusTheme.text
            transform: Scale {
                origin.x: 10
                xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1
            }
        }
    }
}
