import QtQuick
import Zorvan

// One hub: a header and a horizontal row of cards under one focus node. The
// state is the root; the row lists every entry in keyboard mode (the last one
// View All when the hub has more) and the items alone for pointer users, who
// open the listing from the header. While a pointer scrolls the row, cards
// beyond the first new one of a frame show skeletons until a later frame.
//
// `cardDelegate` draws one card: it gets `section`, `index`, `focused`,
// `cardWidth` and `artworkHeight` as properties.
HubSectionState {
    id: section

    property Component cardDelegate: defaultCard
    // The setting "library_density" and "episode_poster_mode", from the host.
    density: 5
    availableWidth: width
    windowSize: Qt.size(Window.width, Window.height)
    implicitHeight: column.implicitHeight

    Component {
        id: defaultCard
        Item {
            property HubSectionState section
            property int index
            property bool focused
            property real cardWidth
            property real artworkHeight
            width: cardWidth
            height: artworkHeight + 40
            Rectangle {
                width: parent.cardWidth
                height: parent.artworkHeight
                radius: 12
                color: FocusTheme.surface
            }
            Text {
                y: parent.artworkHeight + 6
                width: parent.cardWidth
                text: section.itemTitle(index)
                color: FocusTheme.onSurface
                elide: Text.ElideRight
                font.pixelSize: 14
                font.weight: 500
            }
        }
    }

    Column {
        id: column
        width: section.width
        bottomPadding: section.tv ? (section.embedded ? 0 : 32) : 12

        // The header: never a focus target; opens the listing when the hub has more.
        Item {
            id: header
            width: parent.width
            height: headerRow.implicitHeight + (section.tv ? 14 : 4)
            Row {
                id: headerRow
                x: section.embedded ? 0 : section.leadingPadding - 4
                y: section.tv ? 6 : 2
                spacing: 0
                AppIcon {
                    visible: section.tv
                    anchors.verticalCenter: parent.verticalCenter
                    icon: section.icon
                    size: 28
                    color: FocusTheme.onSurface
                }
                Item { width: section.tv ? 12 : 0; height: 1 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: FocusTheme.onSurface
                    font.family: section.tv ? FocusTheme.fontFamily : "Outfit"
                    font.pixelSize: section.tv ? 26 : 18
                    font.weight: section.tv ? 700 : 600
                    font.letterSpacing: section.tv ? 0 : -0.1
                    lineHeight: section.tv ? 1 : 1.2
                }
                Text {
                    visible: section.totalResults >= 0
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: section.tv ? 12 : 8
                    text: Texts.current.explore.totalResults({n: section.totalResults})
                    color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.62)
                    font.pixelSize: section.tv ? 17 : 14
                    font.weight: 600
                }
                Text {
                    visible: section.showServerName && section.serverName.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 8
                    text: "•  " + section.serverName
                    color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.7)
                    font.pixelSize: section.tv ? 17 : 14
                }
                AppIcon {
                    visible: section.hasMore && !section.keyboardMode
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xE5CC
                    transform: Scale { origin.x: 9; xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1 }
                    size: section.tv ? 26 : 18
                    color: FocusTheme.onSurface
                }
            }
            TapHandler {
                enabled: section.hasMore
                onTapped: section.openViewAll()
            }
            HoverHandler {
                enabled: section.hasMore
                cursorShape: Qt.PointingHandCursor
            }
        }

        Text {
            visible: section.itemCount === 0
            x: section.embedded ? 0 : 16
            topPadding: 8
            bottomPadding: 8
            text: Texts.current.messages.noItemsAvailable
            color: FocusTheme.textMuted
            font.pixelSize: 13
        }

        HorizontalScrollWithArrows {
            visible: section.itemCount > 0
            width: parent.width
            height: section.rowHeight
            flickable: row

            ListView {
                id: row
                objectName: "hubRow"
                anchors.fill: parent
                orientation: ListView.Horizontal
                clip: false
                reuseItems: false
                cacheBuffer: section.tv ? 320 : 0
                boundsBehavior: Flickable.StopAtBounds
                leftMargin: section.embedded ? 0 : (section.tv ? section.leadingPadding : 8)
                rightMargin: leftMargin
                topMargin: section.tv ? 6 : 2
                model: section.entryCount
                Component.onCompleted: section.row = row

                delegate: Item {
                    id: entry
                    required property int index
                    readonly property bool viewAll: index >= section.itemCount
                    readonly property bool focused: section.hasFocus && section.focusedIndex === index
                    readonly property bool full: !viewAll && section.cardRevision >= 0 && section.shouldBuildCard(index, entry)
                    width: (viewAll ? (section.tv ? 118 : 80) : section.cardWidth) + section.spacing * (section.embedded ? 2 : 2)
                    height: section.entryHeight
                    Component.onCompleted: section.registerEntry(index, entry)

                    Loader {
                        x: section.embedded ? 0 : section.spacing
                        active: !entry.viewAll
                        sourceComponent: entry.full ? section.cardDelegate : skeleton
                        scale: entry.focused && section.keyboardMode ? 1.02 : 1
                        onLoaded: {
                            if (!entry.full)
                                return
                            item.section = section
                            item.index = Qt.binding(() => entry.index)
                            item.focused = Qt.binding(() => entry.focused)
                            item.cardWidth = Qt.binding(() => section.cardWidth)
                            item.artworkHeight = Qt.binding(() => section.artworkHeight)
                            section.registerCard(entry.index, item)
                        }
                    }
                    Component {
                        id: skeleton
                        Rectangle {
                            objectName: "skeletonCard"
                            width: section.cardWidth
                            height: section.artworkHeight
                            radius: 12
                            color: Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.6)
                        }
                    }
                    Rectangle {
                        visible: entry.focused && section.keyboardMode && !entry.viewAll
                        x: (section.embedded ? 0 : section.spacing) - 2.5
                        y: -2.5
                        width: section.cardWidth + 5
                        height: section.artworkHeight + 5
                        radius: 14.5
                        color: "transparent"
                        border.width: FocusTheme.borderWidth
                        border.color: FocusTheme.borderColor
                    }

                    // View All.
                    Column {
                        visible: entry.viewAll
                        x: section.spacing
                        width: section.tv ? 118 : 80
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        scale: entry.focused && section.keyboardMode ? 1.02 : 1
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            icon: 0xE5C8
                            transform: Scale { origin.x: 21; xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1 }
                            size: section.tv ? 42 : 32
                            color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.7)
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: Texts.current.common.viewAll
                            color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.7)
                            font.pixelSize: section.tv ? 16 : 13
                        }
                    }

                    TapHandler {
                        onTapped: entry.viewAll ? section.openViewAllAt(entry.index) : section.tapItem(entry.index)
                        onLongPressed: if (!entry.viewAll) section.longPressItem(entry.index)
                    }
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }
        }
    }
}
