import QtQuick
import Zorvan

// The TV browse rail: a band at the bottom of its page with a fading
// backdrop, a window onto the hubs (a header and a row of cards each), a dim
// scrim while the rail does not have the focus, and one accessibility node for
// the focused slot. The state is the root; every card, pill and header follows
// the focus model through a selector of its own, so a key move touches only
// the two cards (and, between hubs, the two headers) it concerns.
//
// `cardDelegate` draws one card: it gets `rail`, `hubIndex`, `slot`,
// `focused`, `cardWidth`, `cardHeight` and `artworkDim` as properties.
TvBrowseRailState {
    id: rail

    property Component cardDelegate: defaultCard
    readonly property real s: rail.scale

    focusDuration: FocusTheme.animationDuration
    reducedEffects: FocusTheme.reducedEffects
    texts: Texts.current
    availableWidth: width
    clip: false

    Accessible.ignored: true

    Component {
        id: defaultCard
        Item {
            property TvBrowseRailState rail
            property int hubIndex
            property int slot
            property bool focused
            property real cardWidth
            property real cardHeight
            property HubArtworkDim artworkDim
            width: cardWidth
            height: cardHeight + 42 * rail.s
            Rectangle {
                width: parent.cardWidth
                height: parent.cardHeight
                radius: FocusTheme.radiusMedium
                color: FocusTheme.surface
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: "black"
                    opacity: artworkDim ? artworkDim.value : 0
                }
            }
            Text {
                y: parent.cardHeight + 6 * rail.s
                width: parent.cardWidth
                text: rail.itemTitle(hubIndex, slot)
                color: FocusTheme.onSurface
                elide: Text.ElideRight
                font.pixelSize: 13 * rail.s
                font.weight: 700
            }
        }
    }

    Item {
        id: band
        objectName: "railBand"
        width: rail.width
        height: rail.bandHeight
        y: rail.height - height
        visible: rail.hubCount > 0

        // The backdrop fading in towards the page colour at the bottom.
        Rectangle {
            width: parent.width
            height: parent.height
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(FocusTheme.background.r, FocusTheme.background.g, FocusTheme.background.b, 0.7) }
            }
        }

        ListView {
            id: hubList
            objectName: "tv_browse_rail_vertical"
            x: rail.inset
            y: 12 * rail.s
            width: parent.width - rail.inset
            height: rail.windowHeight
            interactive: false
            clip: false
            cacheBuffer: 0
            reuseItems: false
            boundsBehavior: Flickable.StopAtBounds
            bottomMargin: rail.bottomPadding
            model: rail.layoutRevision >= 0 ? rail.hubCount : 0
            Accessible.ignored: true
            Component.onCompleted: rail.attachVerticalList(hubList)

            delegate: Item {
                id: section
                required property int index
                width: hubList.width
                height: rail.sectionHeight(index)
                layer.enabled: rail.snapshotting
                Component.onCompleted: rail.registerSection(index, section)

                TvRailHeaderFocus {
                    id: header
                    rail: rail
                    hubIndex: section.index
                }

                Row {
                    id: headerRow
                    height: 36 * rail.s
                    spacing: 8 * rail.s
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: rail.hubIcon(section.index)
                        size: 20 * rail.s
                        color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, header.active ? 1 : 0.42)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: rail.hubTitle(section.index)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        lineHeight: 1.0
                        font.pixelSize: 18 * rail.s
                        font.weight: header.active ? 800 : 700
                        color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, header.active ? 1 : 0.54)
                    }
                    Text {
                        visible: rail.showServerName && rail.serverName(section.index).length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "•   " + rail.serverName(section.index)
                        font.pixelSize: 15 * rail.s
                        font.weight: 700
                        color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, header.active ? 0.7 : 0.4)
                    }
                    AppIcon {
                        visible: rail.trailingAt(section.index) === 3
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xE5CC
                        size: 20 * rail.s
                        color: FocusTheme.onSurface
                    }
                }

                HorizontalScrollWithArrows {
                    id: arrows
                    x: -rail.expansion
                    y: headerRow.height
                    width: rail.rowViewportWidth
                    height: rail.railHeight(section.index)
                    flickable: row

                    ListView {
                        id: row
                        objectName: "tv_rail_row_" + section.index
                        anchors.fill: parent
                        orientation: ListView.Horizontal
                        interactive: false
                        clip: false
                        cacheBuffer: 0
                        reuseItems: false
                        leftMargin: rail.rowPadding(section.index)
                        rightMargin: rail.rowPadding(section.index)
                        topMargin: 2 * rail.s
                        model: rail.slotCount(section.index)
                        Component.onCompleted: {
                            contentX = rail.initialRowOffset(section.index) - leftMargin
                            rail.attachRow(section.index, row)
                        }
                        onContentXChanged: rail.setRowOffset(section.index, contentX + leftMargin)

                        delegate: Item {
                            id: slotItem
                            required property int index
                            readonly property bool trailing: index >= rail.itemCount(section.index)
                            width: rail.slotExtent(section.index, index)
                            height: row.height

                            TvRailSlotFocus {
                                id: slotFocus
                                rail: rail
                                hubIndex: section.index
                                slot: slotItem.index
                            }

                            Loader {
                                id: card
                                active: !slotItem.trailing
                                sourceComponent: rail.cardDelegate
                                scale: slotFocus.focused ? (rail.fullCardLayout ? 1.03 : 1.02) : 1
                                Behavior on scale {
                                    NumberAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic }
                                }
                                onLoaded: {
                                    item.rail = rail
                                    item.hubIndex = Qt.binding(() => section.index)
                                    item.slot = Qt.binding(() => slotItem.index)
                                    item.focused = Qt.binding(() => slotFocus.focused)
                                    item.cardWidth = Qt.binding(() => rail.cardWidth(section.index))
                                    item.cardHeight = Qt.binding(() => rail.cardHeight(section.index))
                                    item.artworkDim = rail.artworkDim(section.index)
                                    rail.registerCard(section.index, slotItem.index, item)
                                }
                            }
                            Rectangle {
                                objectName: "cardFocusBorder"
                                visible: slotFocus.focused && !slotItem.trailing
                                width: rail.cardWidth(section.index) + 5
                                height: rail.cardHeight(section.index) + 5
                                x: -2.5
                                y: -2.5
                                radius: FocusTheme.radiusMedium + 2.5
                                color: "transparent"
                                border.width: FocusTheme.borderWidth
                                border.color: FocusTheme.borderColor
                                scale: card.scale
                            }

                            TvRailPill {
                                visible: slotItem.trailing
                                anchors.verticalCenter: parent.verticalCenter
                                rail: rail
                                trailing: rail.trailingAt(section.index)
                                focused: slotFocus.focused
                                onTapped: rail.selectHubItem(section.index, slotItem.index)
                            }

                            HoverHandler {
                                enabled: !slotItem.trailing
                                onHoveredChanged: if (hovered) rail.setHoveredItem(section.index, slotItem.index)
                            }
                            TapHandler {
                                enabled: !slotItem.trailing
                                onTapped: rail.selectHubItem(section.index, slotItem.index)
                                onLongPressed: rail.selectHubItem(section.index, slotItem.index, true)
                            }
                        }
                    }
                }
            }
        }

        // The one node that stands for the focused slot.
        Item {
            objectName: "tv_browse_rail_semantic_proxy"
            x: rail.inset
            y: 12 * rail.s
            width: parent.width - rail.inset
            height: rail.windowHeight
            Accessible.role: Accessible.Button
            Accessible.name: rail.semanticLabel
            Accessible.focusable: true
            Accessible.focused: rail.focusModel.railHasFocus
        }

        AnimatedDimScrim {
            objectName: "railScrim"
            x: -rail.bleed
            width: Math.max(band.width + rail.bleed, rail.screenWidth)
            height: band.height
            active: !rail.focusModel.railHasFocus
            color: FocusTheme.background
            maxOpacity: 0.4
            topFadeHeight: 36 * rail.s
        }
    }
}
