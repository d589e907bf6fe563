import QtQuick
import Zorvan

// One hub: a header and a horizontal row of cards under one focus node. The
// state is the root; the row lists every entry in keyboard mode (the last one
// View All when the hub has more) and the items alone for pointer users, who
// open the listing from the header. While a pointer scrolls the row, cards
// beyond the first new one of a frame show skeletons until a later frame.
//
// Each card entry is a Loader holding a skeleton until the row hands it
// the card's view model (at most one new card per frame while a pointer
// scrolls); the row draws the focus chrome around it.
HubSectionState {
    id: hubView

    availableWidth: width
    windowSize: Qt.size(Window.width, Window.height)
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: hubView.width
        bottomPadding: hubView.tv ? (hubView.embedded ? 0 : 32) : 12

        // The header: never a focus target; opens the listing when the hub has more.
        Item {
            id: header
            width: parent.width
            height: headerRow.implicitHeight + (hubView.tv ? 14 : 4)
            Row {
                id: headerRow
                x: hubView.embedded ? 0 : hubView.leadingPadding - 4
                y: hubView.tv ? 6 : 2
                spacing: 0
                AppIcon {
                    visible: hubView.tv
                    anchors.verticalCenter: parent.verticalCenter
                    icon: hubView.icon
                    size: 28
                    color: FocusTheme.onSurface
                }
                Item { width: hubView.tv ? 12 : 0; height: 1 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: hubView.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: FocusTheme.onSurface
                    font.family: hubView.tv ? FocusTheme.fontFamily : "Outfit"
                    font.pixelSize: hubView.tv ? 26 : 18
                    font.weight: hubView.tv ? 700 : 600
                    font.letterSpacing: hubView.tv ? 0 : -0.1
                    lineHeight: hubView.tv ? 1 : 1.2
                }
                Text {
                    visible: hubView.totalResults >= 0
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: hubView.tv ? 12 : 8
                    text: Texts.current.explore.totalResults({n: hubView.totalResults})
                    color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.62)
                    font.pixelSize: hubView.tv ? 17 : 14
                    font.weight: 600
                }
                Text {
                    visible: hubView.showServerName && hubView.serverName.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 8
                    text: "•  " + hubView.serverName
                    color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.7)
                    font.pixelSize: hubView.tv ? 17 : 14
                }
                AppIcon {
                    visible: hubView.hasMore && !hubView.keyboardMode
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xE5CC
                    transform: Scale { origin.x: 9; xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1 }
                    size: hubView.tv ? 26 : 18
                    color: FocusTheme.onSurface
                }
            }
            TapHandler {
                enabled: hubView.hasMore
                onTapped: hubView.openViewAll()
            }
            HoverHandler {
                enabled: hubView.hasMore
                cursorShape: Qt.PointingHandCursor
            }
        }

        Text {
            visible: hubView.itemCount === 0
            x: hubView.embedded ? 0 : 16
            topPadding: 8
            bottomPadding: 8
            text: Texts.current.messages.noItemsAvailable
            color: FocusTheme.textMuted
            font.pixelSize: 13
        }

        HorizontalScrollWithArrows {
            visible: hubView.itemCount > 0
            width: parent.width
            height: hubView.rowHeight
            flickable: row

            ListView {
                id: row
                objectName: "hubRow"
                anchors.fill: parent
                orientation: ListView.Horizontal
                clip: false
                reuseItems: false
                cacheBuffer: hubView.tv ? 320 : 0
                boundsBehavior: Flickable.StopAtBounds
                leftMargin: hubView.embedded ? 0 : (hubView.tv ? hubView.leadingPadding : 8)
                rightMargin: leftMargin
                topMargin: hubView.tv ? 6 : 2
                model: hubView.entryCount
                Component.onCompleted: hubView.row = row

                delegate: Item {
                    id: entry
                    required property int index
                    readonly property bool viewAll: index >= hubView.itemCount
                    readonly property bool focused: hubView.hasFocus && hubView.focusedIndex === index
                    // Null while the card is a skeleton.
                    readonly property MediaCardState card: !viewAll && hubView.cardRevision >= 0
                                                           ? hubView.cardFor(index, row.contentItem) : null
                    width: (viewAll ? (hubView.tv ? 118 : 80) : hubView.cardWidth + hubView.rankInsetAt(index))
                           + hubView.spacing * 2
                    height: hubView.entryHeight
                    Component.onCompleted: hubView.registerEntry(index, entry)

                    Loader {
                        id: cardLoader
                        x: hubView.embedded ? 0 : hubView.spacing
                        active: !entry.viewAll
                        sourceComponent: entry.card ? mediaCard : skeleton
                        scale: entry.focused && hubView.keyboardMode ? 1.02 : 1
                        onLoaded: {
                            if (entry.card)
                                hubView.registerCard(entry.index, item)
                        }
                    }
                    Component {
                        id: mediaCard
                        MediaCard {
                            objectName: "mediaCard"
                            card: entry.card
                            width: hubView.cardWidth + hubView.rankInsetAt(entry.index)
                            height: hubView.entryHeight
                            keyboardMode: hubView.keyboardMode
                            pointerInput: false
                            focusLocked: true
                            lockedFocus: entry.focused && hubView.keyboardMode
                        }
                    }
                    Component {
                        id: skeleton
                        Rectangle {
                            objectName: "skeletonCard"
                            width: hubView.cardWidth + hubView.rankInsetAt(entry.index)
                            height: hubView.artworkHeight
                            radius: 12
                            color: Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.6)
                        }
                    }

                    // View All: a box under the cards' focus border.
                    CardFocusBorder {
                        objectName: "viewAllEntry"
                        visible: entry.viewAll
                        x: hubView.spacing
                        width: hubView.tv ? 118 : 80
                        height: hubView.entryHeight - 10
                        radius: 12
                        locked: true
                        lockedFocus: entry.focused && hubView.keyboardMode
                        scale: lockedFocus ? 1.02 : 1
                        Column {
                            width: parent.width
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            AppIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                icon: 0xE5C8
                                transform: Scale { origin.x: 21; xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1 }
                                size: hubView.tv ? 42 : 32
                                color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.7)
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: Texts.current.common.viewAll
                                color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.7)
                                font.pixelSize: hubView.tv ? 16 : 13
                            }
                        }
                    }

                    TapHandler {
                        onTapped: entry.viewAll ? hubView.openViewAllAt(entry.index) : hubView.tapItem(entry.index)
                        onLongPressed: if (!entry.viewAll) hubView.longPressItem(entry.index)
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: if (!entry.viewAll) hubView.longPressItem(entry.index)
                    }
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }
        }
    }
}
