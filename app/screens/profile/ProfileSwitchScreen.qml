import QtQuick
import Zorvan

// The profile picker: one tile per profile (avatar, name, "Active" badge,
// connection chips and a menu of actions), the add-profile button and, while
// a switch runs, a blocking overlay. The rules live in ProfileSwitchScreenState.
FocusedScrollScaffold {
    id: root

    required property ProfileSwitchScreenState screen
    // Read once: every tile's texts come from here.
    readonly property var texts: screen.texts
    // The index of the tile that last had the focus.
    property int focusedTile: 0

    title: texts.title
    onBack: root.screen.back()

    // The loading box and the empty state, made only while shown.
    Loader {
        width: parent.width
        active: !root.screen.initialized && root.screen.tiles.count === 0
        visible: active
        sourceComponent: Item {
            height: 56

            LoadingIndicatorBox {
                anchors.centerIn: parent
            }
        }
    }

    Loader {
        width: parent.width
        active: root.screen.initialized && root.screen.tiles.count === 0
        visible: active
        sourceComponent: Column {
            objectName: "emptyProfiles"
            spacing: 8
            topPadding: 48

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: 0xe510
                size: 64
                color: FocusTheme.textMuted
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.texts.noProfilesTitle
                color: FocusTheme.text
                font.pixelSize: 18
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.texts.noProfilesText
                color: FocusTheme.textMuted
                wrapMode: Text.Wrap
            }
        }
    }

    Column {
        id: tiles

        width: parent.width
        spacing: 2

        Repeater {
            model: root.screen.tiles

            // A tile is made only while its place lies in the visible stretch
            // of the page or next to it, or while it holds the focus or is
            // next to the one that does: a long list of profiles costs its
            // first frame only the tiles it shows, and a held key always finds
            // the next tile, however far the scrolling lags behind.
            Item {
                id: place

                required property var entry
                required property int index
                readonly property Flickable page: root.flickable
                // From the index, not from `y`: the column places its children
                // only after they are all made.
                readonly property real pageY: root.contentTop + tiles.y + index * (height + tiles.spacing)
                readonly property bool nearView: pageY + 2 * height > page.contentY
                                                 && pageY < page.contentY + page.height + height
                readonly property bool nearFocus: Math.abs(index - root.focusedTile) <= 1

                width: parent.width
                height: 72

                Loader {
                    active: place.nearView || place.nearFocus
                    sourceComponent: FocusableWrapper {
                        id: tile

                        readonly property var entry: place.entry
                        readonly property int index: place.index

                        objectName: "ProfileTile:" + entry.id
                        width: place.width
                        height: 72
                        autofocus: index === 0
                        selectLongPress: entry.hasActions
                        semanticLabel: entry.displayName
                        onFocusChange: focused => {
                            if (focused)
                                root.focusedTile = index;
                        }
                        onSelect: if (entry.choosable) root.screen.choose(entry.id)
                        onLongPress: if (entry.hasActions) root.screen.openMenu(entry.id, tile)
                        onNavigateRight: if (entry.hasActions) actionsButton.requestFocus()

                        // A click chooses the profile, a long press opens its menu.
                        TapHandler {
                            onTapped: if (tile.entry.choosable) root.screen.choose(tile.entry.id)
                            onLongPressed: if (tile.entry.hasActions) root.screen.openMenu(tile.entry.id, tile)
                        }

                        Rectangle {
                            width: tile.width
                            height: tile.height
                            color: FocusTheme.surface
                            radius: tile.entry.first || tile.entry.last ? 16 : 4

                            ProfileAvatar {
                                id: avatar

                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                size: 44
                                displayName: tile.entry.displayName
                                avatarThumbUrl: tile.entry.avatarThumbUrl
                                imageUrl: tile.entry.avatarUrl
                                pinProtected: tile.entry.locked
                            }

                            Column {
                                x: avatar.x + avatar.width + 14
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - x - 64
                                spacing: 4

                                Row {
                                    spacing: 8

                                    Text {
                                        text: tile.entry.displayName
                                        color: FocusTheme.text
                                        font.pixelSize: 16
                                        elide: Text.ElideRight
                                    }
                                    // Made only for the marked tile.
                                    Loader {
                                        active: tile.entry.markedActive
                                        visible: active
                                        anchors.verticalCenter: parent.verticalCenter
                                        sourceComponent: activeBadge
                                    }
                                }

                                Flow {
                                    width: parent.width
                                    spacing: 6

                                    Repeater {
                                        model: tile.entry.chips

                                        Rectangle {
                                            required property var modelData

                                            width: chipText.implicitWidth + 16
                                            height: 22
                                            radius: 11
                                            color: "transparent"
                                            border.color: FocusTheme.outline

                                            Text {
                                                id: chipText

                                                anchors.centerIn: parent
                                                text: parent.modelData.label
                                                color: FocusTheme.textMuted
                                                font.pixelSize: 12
                                            }
                                        }
                                    }
                                    Loader {
                                        active: tile.entry.chips.length === 0
                                        visible: active
                                        sourceComponent: noConnectionsText
                                    }
                                }
                            }

                            FocusableWrapper {
                                id: actionsButton

                                objectName: "ProfileActions:" + tile.entry.id
                                visible: tile.entry.hasActions
                                canRequestFocus: visible
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                width: 40
                                height: 40
                                semanticLabel: root.texts.manage
                                onSelect: root.screen.openMenu(tile.entry.id, actionsButton)
                                onNavigateLeft: tile.requestFocus()

                                AppIcon {
                                    anchors.centerIn: parent
                                    icon: 0xe5d4
                                }
                                // Takes the press, so the tile under it does not choose.
                                TapHandler {
                                    gesturePolicy: TapHandler.ReleaseWithinBounds
                                    onTapped: root.screen.openMenu(tile.entry.id, actionsButton)
                                }
                            }

                            Loader {
                                active: !tile.entry.hasActions && !tile.entry.markedActive
                                visible: active
                                anchors.right: parent.right
                                anchors.rightMargin: 16
                                anchors.verticalCenter: parent.verticalCenter
                                sourceComponent: chevron
                            }
                        }
                    }
                }
            }
        }
    }

    // The parts only some tiles show, made where they are shown.
    Component {
        id: activeBadge

        Rectangle {
            objectName: "activeBadge"
            width: activeText.implicitWidth + 12
            height: activeText.implicitHeight + 4
            radius: 6
            color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.24)

            Text {
                id: activeText

                anchors.centerIn: parent
                text: root.texts.active
                color: FocusTheme.text
                font.pixelSize: 12
            }
        }
    }
    Component {
        id: noConnectionsText

        Text {
            text: root.texts.noConnections
            color: "#FF453A"
            font.pixelSize: 12
        }
    }
    Component {
        id: chevron

        AppIcon {
            icon: 0xe5cc
        }
    }

    FocusableButton {
        objectName: "addLocalProfile"
        text: root.texts.addProfile
        icon: 0xea4d
        filled: false
        enabled: !root.screen.busy
        onPressed: root.screen.addLocalProfile()
    }

    // While a switch runs nothing under it takes input.
    Loader {
        parent: root
        anchors.fill: parent
        z: 10
        active: root.screen.busy
        sourceComponent: ProfileSwitchingOverlay {}
    }
}
