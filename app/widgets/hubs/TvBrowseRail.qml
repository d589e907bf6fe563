import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The TV browse rail: a band at the bottom of its page with a fading
// backdrop, a window onto the hubs (a header and a row of cards each), a dim
// scrim while the rail does not have the focus, and one accessibility node for
// the focused slot. The state is the root; every card, pill and header follows
// the focus model through a selector of its own, so a key move touches only
// the two cards (and, between hubs, the two headers) it concerns.
//
// Each media slot holds a MediaCard over its TvRailCardModel (a person card
// in cast hubs); the card draws its focus border locked to the slot's flag.
TvBrowseRailState {
    id: railView

    readonly property real s: railView.layout.scale

    focusDuration: FocusTheme.animationDuration
    reducedEffects: FocusTheme.reducedEffects
    texts: Texts.current
    layout.availableWidth: width
    clip: false

    Accessible.ignored: true

    // A cast member: the picture (square, or the whole card with the
    // full-card layout), the name and the role.
    component PersonCard: Item {
        id: person

        property int hubIndex
        property int slot
        property bool focused
        property real cardWidth
        property real cardHeight
        property HubArtworkDim artworkDim
        readonly property string role: railView.personRole(hubIndex, slot)

        width: cardWidth
        height: railView.layout.fullCardLayout ? cardHeight : cardHeight + 58 * railView.s

        CardFocusBorder {
            x: railView.layout.fullCardLayout ? 0 : 3 * railView.s
            y: railView.layout.fullCardLayout ? 0 : 3 * railView.s
            width: railView.layout.fullCardLayout ? person.cardWidth : person.cardHeight
            height: person.cardHeight
            radius: FocusTheme.radiusMedium
            borderStrokeAlign: 1
            locked: true
            lockedFocus: person.focused

            Item {
                id: picture
                width: railView.layout.fullCardLayout ? person.cardWidth : person.cardHeight
                height: person.cardHeight
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: picture.width
                        height: picture.height
                        radius: FocusTheme.radiusMedium
                    }
                }

                OptimizedMediaImage {
                    anchors.fill: parent
                    serverId: railView.itemServerId(person.hubIndex, person.slot)
                    imagePath: railView.itemThumbPath(person.hubIndex, person.slot)
                    imageType: "square"
                    fallbackIcon: 0xF0D3
                    fadeInDuration: 300
                    artworkDim: person.artworkDim ? person.artworkDim.value : 0
                }
                RasterizedGradient {
                    visible: railView.layout.fullCardLayout
                    anchors.fill: parent
                    begin: Qt.point(0, -1)
                    end: Qt.point(0, 1)
                    colors: [Qt.rgba(0, 0, 0, 0), Qt.rgba(0, 0, 0, 0.78)]
                    stops: [0.45, 1]
                }
                Column {
                    visible: railView.layout.fullCardLayout
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 10 * railView.s
                    anchors.rightMargin: 10 * railView.s
                    anchors.bottomMargin: 9 * railView.s
                    spacing: 2 * railView.s
                    Text {
                        width: parent.width
                        text: railView.itemTitle(person.hubIndex, person.slot)
                        color: "white"
                        font.pixelSize: 13 * railView.s
                        font.weight: 800
                        lineHeight: 1.1
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Text {
                        width: parent.width
                        visible: person.role.length > 0
                        text: person.role
                        color: Qt.rgba(1, 1, 1, 0.82)
                        font.pixelSize: 11 * railView.s
                        font.weight: 600
                        lineHeight: 1.1
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
            }
        }

        Column {
            visible: !railView.layout.fullCardLayout
            x: 3 * railView.s
            y: 3 * railView.s + person.cardHeight + 6 * railView.s
            width: person.cardWidth - 6 * railView.s
            spacing: 2 * railView.s
            Text {
                width: parent.width
                text: railView.itemTitle(person.hubIndex, person.slot)
                color: FocusTheme.text
                font.pixelSize: 13 * railView.s
                font.weight: 700
                lineHeight: 1.1
                maximumLineCount: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                visible: person.role.length > 0
                text: person.role
                color: FocusTheme.textMuted
                font.pixelSize: 11 * railView.s
                lineHeight: 1.1
                maximumLineCount: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }

    Item {
        id: band
        objectName: "railBand"
        width: railView.width
        height: railView.layout.bandHeight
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

        // The list's window: the hubs scrolled above it or below it are cut
        // off (they would draw over the spotlight above the band); the cut
        // lies the inset further left, so cards may slide into the padding.
        Item {
            objectName: "railListWindow"
            y: 12 * railView.s
            width: parent.width
            height: railView.layout.windowHeight
            clip: true

            ListView {
                id: hubList
                objectName: "tv_browse_rail_vertical"
                x: railView.layout.inset
                width: parent.width - railView.layout.inset
                height: parent.height
                interactive: false
                clip: false
                cacheBuffer: 0
                reuseItems: false
                boundsBehavior: Flickable.StopAtBounds
                bottomMargin: railView.layout.bottomPadding
                model: railView.layout.layoutRevision >= 0 ? railView.hubCount : 0
                Accessible.ignored: true
                Component.onCompleted: railView.scroller.attachVerticalList(hubList)

                delegate: Item {
                    id: section
                    required property int index
                    // Re-read the measures whenever the layout changes.
                    readonly property int revision: railView.layout.layoutRevision
                    width: hubList.width
                    height: revision >= 0 ? railView.layout.sectionHeight(index) : 0
                    layer.enabled: railView.scroller.snapshotting
                    Component.onCompleted: railView.scroller.registerSection(index, section)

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
                        x: -railView.layout.expansion
                        y: headerRow.height
                        width: railView.layout.rowViewportWidth
                        height: section.revision >= 0 ? railView.layout.railHeight(section.index) : 0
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
                            leftMargin: section.revision >= 0 ? railView.layout.rowPadding(section.index) : 0
                            rightMargin: leftMargin
                            topMargin: 2 * railView.s
                            model: railView.slotCount(section.index)
                            Component.onCompleted: {
                                contentX = railView.scroller.initialRowOffset(section.index) - leftMargin
                                railView.scroller.attachRow(section.index, row)
                            }
                            onContentXChanged: railView.scroller.setRowOffset(section.index, contentX + leftMargin)

                            delegate: Item {
                                id: slotItem
                                required property int index
                                readonly property bool trailing: index >= railView.itemCount(section.index)
                                width: section.revision >= 0 ? railView.layout.slotExtent(section.index, index) : 0
                                height: row.height

                                TvRailSlotFocus {
                                    id: slotFocus
                                    rail: railView
                                    hubIndex: section.index
                                    slot: slotItem.index
                                }

                                TvRailCardModel {
                                    id: cardModel
                                    rail: railView
                                    hubIndex: section.index
                                    slot: slotItem.trailing ? -1 : slotItem.index
                                }

                                Loader {
                                    id: card
                                    readonly property bool person: section.revision >= 0 && railView.layout.isPersonHub(section.index)
                                    active: !slotItem.trailing && (person || cardModel.card !== null)
                                    sourceComponent: person ? personCard : mediaCard
                                    scale: slotFocus.focused ? (railView.layout.fullCardLayout ? 1.03 : 1.02) : 1
                                    Behavior on scale {
                                        NumberAnimation { duration: FocusTheme.animationDuration; easing.type: Easing.OutCubic }
                                    }
                                    onLoaded: railView.registerCard(section.index, slotItem.index, item)
                                }
                                Component {
                                    id: mediaCard
                                    MediaCard {
                                        objectName: "mediaCard"
                                        card: cardModel.card
                                        width: section.revision >= 0 ? railView.layout.cardWidth(section.index) : 0
                                        height: section.revision < 0 ? 0
                                                : railView.layout.fullCardLayout ? railView.layout.cardHeight(section.index)
                                                                          : railView.layout.railHeight(section.index)
                                        keyboardMode: true
                                        pointerInput: false
                                        focusLocked: true
                                        lockedFocus: slotFocus.focused
                                        artworkDim: dim ? dim.value : 0
                                        readonly property HubArtworkDim dim: railView.artworkDim(section.index)
                                    }
                                }
                                Component {
                                    id: personCard
                                    PersonCard {
                                        objectName: "personCard"
                                        hubIndex: section.index
                                        slot: slotItem.index
                                        focused: slotFocus.focused
                                        cardWidth: section.revision >= 0 ? railView.layout.cardWidth(section.index) : 0
                                        cardHeight: section.revision >= 0 ? railView.layout.cardHeight(section.index) : 0
                                        artworkDim: railView.artworkDim(section.index)
                                    }
                                }
                                RectangularGlow {
                                    visible: railView.layout.fullCardLayout && slotFocus.focused && !slotItem.trailing
                                    z: -1
                                    width: section.revision >= 0 ? railView.layout.cardWidth(section.index) : 0
                                    height: section.revision >= 0 ? railView.layout.cardHeight(section.index) : 0
                                    scale: card.scale
                                    glowRadius: 14
                                    spread: 0.1
                                    cornerRadius: FocusTheme.radiusMedium + glowRadius
                                    color: Qt.rgba(FocusTheme.borderColor.r, FocusTheme.borderColor.g, FocusTheme.borderColor.b, 0.45)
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
                                TapHandler {
                                    enabled: !slotItem.trailing
                                    acceptedButtons: Qt.RightButton
                                    onTapped: railView.selectHubItem(section.index, slotItem.index, true)
                                }
                            }
                        }
                    }
                }
            }
        }

        // The one node that stands for the focused slot.
        TvRailSemanticProxy {
            rail: railView
            x: railView.layout.inset
            y: 12 * railView.s
            width: parent.width - railView.layout.inset
            height: railView.layout.windowHeight
            Accessible.role: Accessible.Button
        }

        AnimatedDimScrim {
            objectName: "railScrim"
            x: -railView.layout.bleed
            width: Math.max(band.width + railView.layout.bleed, railView.layout.screenWidth)
            height: band.height
            active: !railView.focusModel.railHasFocus
            color: FocusTheme.background
            maxOpacity: 0.4
            topFadeHeight: 36 * railView.s
        }
    }
}
