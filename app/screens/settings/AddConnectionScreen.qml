import QtQuick
import Zorvan

// The one entry for a new connection outside first run: Plex, Jellyfin, Emby
// and, for a target profile, borrowing another profile's connection. Each
// card opens its screen as a page with a yes/no result; a yes closes the
// chooser with true.
FocusedScrollScaffold {
    id: root

    objectName: "AddConnectionScreen"

    // The profile the connection is added for; empty: none.
    property string profileId: ""
    property string profileName: ""
    readonly property bool hasProfile: profileId.length > 0
    readonly property var options: ConnectionScreens.options(hasProfile, profileName)

    title: hasProfile ? Texts.current.addServer.addConnectionTitleScoped({
            "name": root.profileName
        }) : Texts.current.addServer.addConnectionTitle

    function navigator() {
        let item = root.parent;
        while (item && (item.pushComponent === undefined || item.depth === undefined))
            item = item.parent;
        return item ? item : RootNavigation.rootNavigator;
    }

    function open(option) {
        if (option.borrows) {
            // The borrow page stays open after a borrow; the chooser is left
            // as it is.
            ProfileScreens.openBorrowConnection(root, root.profileId, false, null);
            return;
        }
        const pages = {
            "plex": ["qrc:/Zorvan/screens/settings/AddPlexAccountScreen.qml", {
                    "profileId": root.profileId
                }],
            "jellyfin": ["qrc:/Zorvan/screens/settings/AddJellyfinScreen.qml", {
                    "profileId": root.profileId,
                    "dialect": "jellyfin"
                }],
            "emby": ["qrc:/Zorvan/screens/settings/AddJellyfinScreen.qml", {
                    "profileId": root.profileId,
                    "dialect": "emby"
                }]
        };
        const page = pages[option.key];
        const component = Qt.createComponent(page[0]);
        const nav = root.navigator();
        if (!nav || component.status !== Component.Ready) {
            console.warn("The connection screen could not be opened: " + component.errorString());
            return;
        }
        const route = nav.pushComponent(component, page[1]);
        if (route)
            route.popped.connect(result => {
                // At exit the route pops after this screen has gone.
                if (result === true && root && root.visible)
                    nav.pop(true);
            });
    }

    Column {
        width: parent.width
        spacing: FocusTheme.groupGap

        Repeater {
            model: root.options

            FocusableWrapper {
                id: card

                required property var modelData
                required property int index
                readonly property bool first: index === 0
                readonly property bool last: index === root.options.length - 1

                objectName: "AddConnection:" + modelData.key
                width: parent.width
                height: 76
                borderRadius: FocusTheme.radiusLarge
                semanticLabel: modelData.title
                onSelect: root.open(modelData)

                Rectangle {
                    width: card.width
                    height: card.height
                    color: FocusTheme.surface
                    radius: card.first || card.last ? FocusTheme.radiusLarge : FocusTheme.radiusSmall

                    BackendBadge {
                        id: badge

                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        backend: card.modelData.backend
                        color: FocusTheme.text
                        visible: card.modelData.backend.length > 0
                    }
                    AppIcon {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xe7ef
                        size: 28
                        color: FocusTheme.text
                        visible: card.modelData.backend.length === 0
                    }
                    Column {
                        x: 60
                        width: parent.width - 60 - 48
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            width: parent.width
                            text: card.modelData.title
                            color: FocusTheme.text
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            text: card.modelData.subtitle
                            color: FocusTheme.textMuted
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    AppIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xe5cc
                        size: 22
                        color: FocusTheme.textMuted
                    }

                    TapHandler {
                        onTapped: root.open(card.modelData)
                    }
                }
            }
        }
    }
}
