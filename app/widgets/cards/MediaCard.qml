import QtQuick
import Zorvan

// One browsable thing (item, playlist, catalogue entry) as a grid card, a
// full-bleed card or a list row, over the MediaCardState that decided every
// text, image and reaction. Pointer input goes to the state; keys reach it
// through the host's focus wrapper (FocusableMediaCard).
Item {
    id: root

    required property MediaCardState card
    // Focus drawn by the card itself inside a focus wrapper's card scope.
    property bool keyboardMode: false
    // Rows with one focus node for all their cards lock the border to their
    // own flag (`lockedFocus`) and take the pointer themselves.
    property bool focusLocked: false
    property bool lockedFocus: false
    property bool pointerInput: true
    // How much the artwork is darkened (0..1; the TV rail's inactive hubs).
    property real artworkDim: 0
    readonly property bool isList: card.presentation === MediaCardState.Presentation.list
    readonly property bool isFullBleed: card.presentation === MediaCardState.Presentation.fullBleed
    readonly property real density: card.densityFactor

    implicitWidth: card.cardWidth > 0 ? card.cardWidth : 160
    implicitHeight: isList ? (body.item ? body.item.contentHeight : 0) + 16 : 260

    Accessible.role: Accessible.Button
    Accessible.name: card.semanticLabel
    Accessible.description: card.semanticValue
    Accessible.onPressAction: card.handleTap()

    // The card's context menu, centred on the card (hosts' menu keys).
    function showContextMenu() {
        card.showContextMenu();
    }

    // The card's state opens a menu asked for by key at this element, set as
    // each card arrives. Nothing is written back to a card let go of: an
    // element kept from before can be deleted since, and the state forgets a
    // deleted one itself.
    onCardChanged: {
        if (root.card)
            root.card.element = root;
    }
    Component.onCompleted: {
        if (root.card)
            root.card.element = root;
    }

    // The tap region: taps, right clicks and long presses.
    component TapRegion: MouseArea {
        id: region

        required property MediaCardState card

        anchors.fill: parent
        enabled: root.pointerInput
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onPressed: mouse => region.card.storeTapPosition(mapToGlobal(mouse.x, mouse.y))
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                region.card.showContextMenuFromTap();
            else
                region.card.tap();
        }
        onPressAndHold: region.card.showContextMenuFromTap()
    }

    component CardOverlays: Item {
        id: overlays

        required property MediaCardState card

        Loader {
            anchors.fill: parent
            active: overlays.card.showsWatchedIndicator
            sourceComponent: WatchedIndicator {
                watchedMark: overlays.card.watchedMark
                unwatchedCountText: overlays.card.unwatchedCountText
                playbackProgress: overlays.card.playbackProgress
                seasonProgress: overlays.card.seasonProgress
            }
        }

        // Only catalogue entries have badges.
        Loader {
            anchors.fill: parent
            active: overlays.card.badges.length > 0
            sourceComponent: Item {
                CatalogBadges {
                    labels: overlays.card.badges
                }
            }
        }
    }

    // Only the presentation in use is built.
    Loader {
        id: body

        anchors.fill: parent
        sourceComponent: root.isList ? listRowCard : root.isFullBleed ? fullBleedCard : gridCardView
    }

    // The presentations below are sized as they are made (the loader would
    // size them only afterwards, laying every card out twice).

    // ---- full-bleed grid card ----
    Component {
        id: fullBleedCard

        Item {
            width: root.width
            height: root.height

            CardFocusBorder {
                anchors.fill: parent
                radius: root.card.focusRadius
                borderStrokeAlign: 1
                locked: root.focusLocked
                lockedFocus: root.lockedFocus

                Item {
                    width: root.width
                    height: root.height

                    CardArtwork {
                        anchors.fill: parent
                        card: root.card
                        radius: 8
                        artworkDim: root.artworkDim
                    }

                    CardOverlays {
                        anchors.fill: parent
                        card: root.card
                    }
                }
            }

            TapRegion {
                card: root.card
            }
        }
    }

    // ---- standard grid card ----
    Component {
        id: gridCardView

        Item {
            id: gridCard

            width: root.width
            height: root.height

            readonly property real rankRoom: root.card.rank > 0 ? root.card.rankInset : 0

            TapRegion {
                card: root.card
            }

            Column {
                x: 3
                y: 3
                width: parent.width - 6
                height: parent.height - 4
                spacing: 0

                Item {
                    id: artworkBlock

                    width: parent.width
                    height: root.card.artworkHeight > 0 ? root.card.artworkHeight
                                                        : Math.max(0, parent.height - titleColumn.height - titleGap.height)

                    // Made only for a ranked card (a shape is costly to make).
                    Loader {
                        active: root.card.rank > 0
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        sourceComponent: RankNumeral {
                            rank: root.card.rank
                            artworkHeight: artworkBlock.height
                            emphasised: root.focusLocked ? root.lockedFocus : gridBorder.focused
                        }
                    }

                    CardFocusBorder {
                        id: gridBorder

                        x: gridCard.rankRoom
                        width: parent.width - gridCard.rankRoom
                        height: parent.height
                        radius: root.card.focusRadius
                        borderStrokeAlign: 1
                        locked: root.focusLocked
                        lockedFocus: root.lockedFocus

                        Item {
                            // The overlaid title's band: its margins, the title's
                            // line and the subtitle's (15 and 12 px at 1.2).
                            readonly property real overlayTitleHeight: 12 + 18 + (root.card.subtitle.length > 0 ? 2 + 14.4 : 0) + 12

                            width: artworkBlock.width - gridCard.rankRoom
                            height: artworkBlock.height

                            CardArtwork {
                                anchors.fill: parent
                                card: root.card
                                artworkDim: root.artworkDim
                                // Above the title drawn over the artwork's bottom.
                                iconBottomInset: root.card.overlayTitle ? parent.overlayTitleHeight : 0
                            }

                            // The title over the artwork's bottom on a dark gradient.
                            Loader {
                                anchors.fill: parent
                                active: root.card.overlayTitle
                                sourceComponent: Item {
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: root.card.imageRadius
                                        gradient: Gradient {
                                            GradientStop { position: 0.55; color: "transparent" }
                                            GradientStop { position: 1.0; color: "#D9000000" }
                                        }
                                    }

                                    Column {
                                        anchors.left: parent.left
                                        anchors.right: parent.right
                                        anchors.bottom: parent.bottom
                                        anchors.margins: 12
                                        spacing: 2

                                        Text {
                                            width: parent.width
                                            text: root.card.title
                                            color: "white"
                                            font.family: "Outfit"
                                            font.pixelSize: 15
                                            font.weight: Font.DemiBold
                                            lineHeight: 1.2
                                            maximumLineCount: 1
                                            elide: Text.ElideRight
                                            textFormat: Text.PlainText
                                        }

                                        Text {
                                            width: parent.width
                                            visible: text.length > 0
                                            text: root.card.subtitle
                                            color: "#A6FFFFFF"
                                            font.family: "Outfit"
                                            font.pixelSize: 12
                                            lineHeight: 1.2
                                            maximumLineCount: 1
                                            elide: Text.ElideRight
                                            textFormat: Text.PlainText
                                        }
                                    }
                                }
                            }

                            CardOverlays {
                                anchors.fill: parent
                                card: root.card
                            }
                        }
                    }
                }

                Item {
                    id: titleGap

                    width: 1
                    height: root.card.overlayTitle ? 0 : (root.card.largeTitleStyle ? 6 : 2)
                }

                Column {
                    id: titleColumn

                    x: gridCard.rankRoom
                    width: parent.width - gridCard.rankRoom
                    visible: !root.card.overlayTitle
                    height: visible ? implicitHeight : 0

                    // One line, a detail link or plain text.
                    ClickableText {
                        width: parent.width
                        link: root.card.titleIsLink
                        keyboardMode: root.keyboardMode
                        reachable: root.card.detailLinks
                        hint: root.card.viewDetailsHint
                        text: root.card.title
                        color: FocusTheme.text
                        font.family: "Outfit"
                        font.pixelSize: root.card.largeTitleStyle ? 14 : 13
                        font.weight: root.card.largeTitleStyle ? Font.Medium : Font.DemiBold
                        lineHeight: root.card.largeTitleStyle ? 1.2 : 1.1
                        onActivated: root.card.openDetails()
                    }

                    CardSubtitleLine {
                        width: parent.width
                        card: root.card
                        keyboardMode: root.keyboardMode
                        fontSize: root.card.largeTitleStyle ? 12 : 11
                        lineHeight: root.card.largeTitleStyle ? 1.2 : 1.1
                        color: root.card.largeTitleStyle
                               ? Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.75)
                               : FocusTheme.textMuted
                    }
                }
            }
        }
    }

    // ---- list row ----
    Component {
        id: listRowCard

        CardFocusBorder {
            id: listRowBorder

            readonly property real contentHeight: Math.max(listArtwork.height, listTexts.implicitHeight)

            width: root.width
            height: root.height
            radius: 8
            borderStrokeAlign: -1
            locked: root.focusLocked
            lockedFocus: root.lockedFocus

            Item {
                width: root.width
                height: root.implicitHeight

                TapRegion {
                    card: root.card
                }

                Row {
                    id: listRow

                    x: 8
                    y: 8
                    width: root.width - 16
                    spacing: 12

                    Item {
                        id: listArtwork

                        width: root.card.listPosterWidth
                        height: root.card.listPosterHeight

                        CardArtwork {
                            anchors.fill: parent
                            card: root.card
                        }

                        WatchedIndicator {
                            anchors.fill: parent
                            visible: root.card.showsWatchedIndicator
                            watchedMark: root.card.watchedMark
                            unwatchedCountText: root.card.unwatchedCountText
                            playbackProgress: root.card.playbackProgress
                            seasonProgress: root.card.seasonProgress
                        }
                    }

                    Column {
                        id: listTexts

                        width: listRow.width - listArtwork.width - listRow.spacing
                        spacing: 0

                        ClickableText {
                            width: parent.width
                            visible: root.card.titleIsLink
                            keyboardMode: root.keyboardMode
                            reachable: root.card.detailLinks
                            hint: root.card.viewDetailsHint
                            text: root.card.title
                            color: FocusTheme.text
                            font.pixelSize: 13 + 3 * root.density
                            font.weight: Font.DemiBold
                            lineHeight: 1.2
                            onActivated: root.card.openDetails()
                        }

                        Text {
                            width: parent.width
                            visible: !root.card.titleIsLink
                            text: root.card.title
                            color: FocusTheme.text
                            font.pixelSize: 13 + 3 * root.density
                            font.weight: Font.DemiBold
                            lineHeight: 1.2
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }

                        Item { width: 1; height: 4 }

                        Text {
                            width: parent.width
                            visible: text.length > 0
                            text: root.card.metadataLine
                            color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.9)
                            font.pixelSize: 10 + 3 * root.density
                            font.weight: Font.Medium
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }

                        Item { width: 1; height: root.card.metadataLine.length > 0 ? 2 : 0 }

                        CardSubtitleLine {
                            width: parent.width
                            visible: root.card.subtitleIsEpisodeRow
                            card: root.card
                            keyboardMode: root.keyboardMode
                            fontSize: 11 + 3 * root.density
                            color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.85)
                        }

                        Text {
                            width: parent.width
                            visible: !root.card.subtitleIsEpisodeRow && text.length > 0
                            text: root.card.listSubtitle
                            color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.85)
                            font.pixelSize: 11 + 3 * root.density
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }

                        Item { width: 1; height: 4 }

                        Text {
                            width: parent.width
                            visible: text.length > 0
                            text: root.card.summary
                            color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.7)
                            font.pixelSize: 10 + 3 * root.density
                            lineHeight: 1.3
                            maximumLineCount: root.card.summaryMaxLines
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }

                        Row {
                            visible: root.card.showsSourceLine
                            spacing: 4
                            topPadding: 4

                            BackendBadge {
                                y: 0.115 * (10 + 3 * root.density)
                                width: 12 + 3 * root.density
                                height: width
                                backend: root.card.backend
                                color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.6)
                            }

                            Text {
                                text: root.card.sourceLine
                                color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.6)
                                font.pixelSize: 10 + 3 * root.density
                                lineHeight: 1.3
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }
            }
        }
    }
}
