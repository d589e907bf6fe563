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
    id: railView

    property Component cardDelegate: defaultCard
    readonly property real s: railView.scale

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
            height: cardHeight + 42 * railView.s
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
                y: parent.cardHeight + 6 * railView.s
                width: parent.cardWidth
                text: railView.itemTitle(hubIndex, slot)
                color: FocusTheme.onSurface
                elide: Text.ElideRight
                font.pixelSize: 13 * railView.s
                font.weight: 700
            }
        }
    }

    Item {
        id: band
        objectName: "railBand"
        width: railView.width
        height: railView.bandHeight
        y: railView.height - height
        visible: railView.hubCount > 0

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
            x: railView.inset
            y: 12 * railView.s
            width: parent.width - railView.inset
            height: railView.windowHeight
            interactive: false
            clip: false
            cacheBuffer: 0
            reuseItems: false
            boundsBehavior: Flickable.StopAtBounds
            bottomMargin: railView.bottomPadding
            model: railView.layoutRevision >= 0 ? railView.hubCount : 0
            Accessible.ignored: true
            Component.onCompleted: railView.attachVerticalList(hubList)

            delegate: Item {
                id: section
                required property int index
                // Re-read the measures whenever the layout changes.
                readonly property int revision: railView.layoutRevision
                width: hubList.width
                height: revision >= 0 ? railView.sectionHeight(index) : 0
                layer.enabled: railView.snapshotting
                Component.onCompleted: railView.registerSection(index, section)

                TvRailHeaderFocus {
                    id: header
                    rail: railView
                    hubIndex: section.index
                }

                Row {
                    id: headerRow
                    height: 36 * railView.s
                    spacing: 8 * railView.s
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: railView.hubIcon(section.index)
                        size: 20 * railView.s
                        color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, header.active ? 1 : 0.42)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: railView.hubTitle(section.index)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        lineHeight: 1.0
                        font.pixelSize: 18 * railView.s
                        font.weight: header.active ? 800 : 700
                        color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, header.active ? 1 : 0.54)
                    }
                    Text {
                        visible: railView.showServerName && railView.serverName(section.index).length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "•   " + railView.serverName(section.index)
                        font.pixelSize: 15 * railView.s
                        font.weight: 700
                        color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, header.active ? 0.7 : 0.4)
                    }
                    AppIcon {
                        visible: railView.trailingAt(section.index) === 3
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xE5CC
                        size: 20 * railView.s
                        color: FocusTheme.onSurface
                    }
                }

                HorizontalScrollWithArrows {
                    id: arrows
                    x: -railView.expansion
                    y: headerRow.height
                    width: railView.rowViewportWidth
                    height: section.revision >= 0 ? railView.railHeight(section.index) : 0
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
                        leftMargin: section.revision >= 0 ? railView.rowPadding(section.index) : 0
                        rightMargin: leftMargin
                        topMargin: 2 * railView.s
                        model: railView.slotCount(section.index)
                        Component.onCompleted: {
                            contentX = railView.initialRowOffset(section.index) - leftMargin
                            railView.attachRow(section.index, row)
                        }
                        onContentXChanged: railView.setRowOffset(section.index, contentX + leftMargin)

                        delegate: Item {
                            id: slotItem
                            required property int index
                            readonly property bool trailing: index >= railView.itemCount(section.index)
                            width: section.revision >= 0 ? railView.slotExtent(section.index, index) : 0
                            height: row.height

                            TvRailSlotFocus {
                                id: slotFocus
                                rail: railView
                                hubIndex: section.index
                                slot: slotItem.index
                            }

                            Loader {
                                id: card
                                active: !slotItem.trailing
                                sourceComponent: railView.cardDelegate
                                scale: slotFocus.focused ? (railView.fullCardLayout ? 1.03 : 1.02) : 1
                                Behavior on scale {
                                    NumberAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic }
                                }
                                onLoaded: {
                                    item.rail = railView
                                    item.hubIndex = Qt.binding(() => section.index)
                                    item.slot = Qt.binding(() => slotItem.index)
                                    item.focused = Qt.binding(() => slotFocus.focused)
                                    item.cardWidth = Qt.binding(() => section.revision >= 0 ? railView.cardWidth(section.index) : 0)
                                    item.cardHeight = Qt.binding(() => section.revision >= 0 ? railView.cardHeight(section.index) : 0)
                                    item.artworkDim = railView.artworkDim(section.index)
                                    railView.registerCard(section.index, slotItem.index, item)
                                }
                            }
                            Rectangle {
                                objectName: "cardFocusBorder"
                                visible: slotFocus.focused && !slotItem.trailing
                                width: (section.revision >= 0 ? railView.cardWidth(section.index) : 0) + 5
                                height: (section.revision >= 0 ? railView.cardHeight(section.index) : 0) + 5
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
                                rail: railView
                                trailing: railView.trailingAt(section.index)
                                focused: slotFocus.focused
                                onTapped: railView.selectHubItem(section.index, slotItem.index)
                            }

                            HoverHandler {
                                enabled: !slotItem.trailing
                                onHoveredChanged: if (hovered) railView.setHoveredItem(section.index, slotItem.index)
                            }
                            TapHandler {
                                enabled: !slotItem.trailing
                                onTapped: railView.selectHubItem(section.index, slotItem.index)
                                onLongPressed: railView.selectHubItem(section.index, slotItem.index, true)
                            }
                        }
                    }
                }
            }
        }

        // The one node that stands for the focused slot.
        Item {
            objectName: "tv_browse_rail_semantic_proxy"
            x: railView.inset
            y: 12 * railView.s
            width: parent.width - railView.inset
            height: railView.windowHeight
            Accessible.role: Accessible.Button
            Accessible.name: railView.semanticLabel
            Accessible.focusable: true
            Accessible.focused: railView.focusModel.railHasFocus
        }

        AnimatedDimScrim {
            objectName: "railScrim"
            x: -railView.bleed
            width: Math.max(band.width + railView.bleed, railView.screenWidth)
            height: band.height
            active: !railView.focusModel.railHasFocus
            color: FocusTheme.background
            maxOpacity: 0.4
            topFadeHeight: 36 * railView.s
        }
    }
}
