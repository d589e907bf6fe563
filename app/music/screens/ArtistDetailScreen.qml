import QtQuick
import Zorvan

// The page of one music artist (ArtistDetailScreenState): the list page
// frame with play, shuffle and instant mix, the round portrait, name, genres
// and biography under it, and the discography: one grid, or a titled grid per
// group whose cards keep counting their grid index across the groups.
ListDetailPage {
    id: root

    required property ArtistDetailScreenState screen

    objectName: "artistDetailScreen"
    page: screen
    content: screen.sections.count > 1 ? groupedDiscography : null

    header: Component {
        MusicDetailHeader {
            width: root.width
            coverSize: 140
            coverGap: 12
            bottomGap: 8
            rowAlignment: Qt.AlignVCenter
            coverBuilder: Component {
                OptimizedMediaImage {
                    property real edge: 140

                    width: edge
                    height: edge
                    serverId: root.screen.serverId
                    imagePath: root.screen.thumbPath
                    fallbackIcon: 0xE7FD
                    fadeInDuration: 300
                    cornerRadius: edge / 2
                }
            }
            infoBuilder: Component {
                Column {
                    property bool centered: false

                    Text {
                        width: parent.width
                        text: root.screen.title
                        textFormat: Text.PlainText
                        horizontalAlignment: parent.centered ? Text.AlignHCenter : Text.AlignLeft
                        wrapMode: Text.Wrap
                        color: FocusTheme.text
                        font.pixelSize: 28
                        font.weight: Font.Bold
                    }
                    Text {
                        width: parent.width
                        visible: root.screen.genresLine !== ""
                        topPadding: 4
                        text: root.screen.genresLine
                        textFormat: Text.PlainText
                        horizontalAlignment: parent.centered ? Text.AlignHCenter : Text.AlignLeft
                        color: FocusTheme.textMuted
                        font.pixelSize: 14
                    }
                    Item {
                        width: 1
                        height: 12
                        visible: root.screen.summary !== ""
                    }
                    CollapsibleText {
                        objectName: "artist_bio"
                        visible: root.screen.summary !== ""
                        width: Math.min(parent.width, 720)
                        text: root.screen.summary
                        maxLines: 3
                        font.pixelSize: 14
                        color: FocusTheme.textMuted
                    }
                }
            }
        }
    }

    Component {
        id: groupedDiscography

        Column {
            width: root.width
            bottomPadding: 96

            Repeater {
                model: root.screen.sections

                delegate: Column {
                    id: section

                    required property var entry

                    width: root.width
                    spacing: 8

                    Text {
                        x: 16
                        topPadding: 8
                        width: root.width - 32
                        text: section.entry.title
                        color: FocusTheme.text
                        font.pixelSize: root.screen.isTv ? 28 : 24
                        font.weight: Font.Bold
                    }
                    Grid {
                        x: 8
                        columns: root.columns
                        spacing: root.listMode ? 0 : root.geometry.spacing

                        Repeater {
                            model: section.entry.count

                            Loader {
                                id: cell

                                required property int index
                                readonly property int cellIndex: section.entry.offset + index
                                readonly property var cardState: {
                                    root.cellsRevision;
                                    return root.screen.cardAt(cellIndex);
                                }

                                width: root.cellWidth
                                height: root.cellHeight
                                sourceComponent: cardState ? cardComponent : null

                                Component {
                                    id: cardComponent

                                    FocusableMediaCard {
                                        id: tile

                                        objectName: "artistAlbumCard:" + cell.cellIndex
                                        card: cell.cardState
                                        semanticLabel: root.screen.tileLabel(cell.cellIndex, root.columns, !root.listMode)
                                        disableScale: root.listMode
                                        Component.onCompleted: root.screen.tileFocusAnchor(cell.cellIndex).parent = tile
                                        onFocusedChanged: root.screen.tileFocusChanged(cell.cellIndex, focused)
                                        onNavigateUp: root.screen.groupTileUp(cell.cellIndex, root.columns)
                                        onBack: root.screen.tileBack()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
