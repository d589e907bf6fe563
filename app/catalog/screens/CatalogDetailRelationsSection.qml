import QtQuick
import Zorvan

// "Related titles": a grid of tiles (3 columns from a width of 1100, 2 from
// 700, else 1, never more than the tiles), each the poster, the relation, the
// title with its year and a chevron. A tile's focus anchor sits inside it and
// carries the grid's D-pad moves and Select; Select or a tap opens the
// related entry on a page of its own.
Column {
    id: root

    required property CatalogItemDetailScreenState state
    readonly property int columns: root.state.focusModel.columnsFor(width, tiles.count)
    readonly property real tileWidth: (width - (columns - 1) * 12) / columns

    spacing: 12

    // The focus model follows the grid the user sees.
    Binding {
        target: root.state.focusModel
        property: "relationGridWidth"
        value: root.width
    }

    Text {
        width: root.width
        text: Texts.current.explore.detail.relatedTitles
        color: FocusTheme.text
        font.pixelSize: 18
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    Flow {
        width: root.width
        spacing: 12

        Repeater {
            id: tiles

            model: root.state.relations

            delegate: FocusableWrapper {
                id: tile

                required property int index
                required property string relationLabel
                required property string titleLine
                required property string posterUrl
                required property string accessibleLabel
                required property var focusAnchor

                objectName: "catalog_relation_" + index
                width: root.tileWidth
                height: card.height
                // The anchor inside is the focus target; the tile draws its focus.
                canRequestFocus: false
                borderRadius: 12
                semanticLabel: accessibleLabel

                Component.onCompleted: {
                    if (focusAnchor) {
                        focusAnchor.parent = tile;
                        focusAnchor.width = Qt.binding(() => tile.width);
                        focusAnchor.height = Qt.binding(() => tile.height);
                    }
                }

                Rectangle {
                    id: card

                    width: tile.width
                    height: 60 + 2 * 8
                    radius: 12
                    color: FocusTheme.surface

                    Row {
                        x: 8
                        y: 8
                        width: card.width - 16
                        spacing: 12

                        OptimizedMediaImage {
                            width: 40
                            height: 60
                            imagePath: tile.posterUrl
                            imageType: "poster"
                            fillMode: Image.PreserveAspectCrop
                            cornerRadius: 6
                            fallbackIcon: 0xE02C
                        }

                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: card.width - 16 - 40 - 12 - 18 - 12
                            spacing: 2

                            Text {
                                width: parent.width
                                text: tile.relationLabel
                                color: FocusTheme.onSurface
                                opacity: 0.6
                                font.pixelSize: 12
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                            Text {
                                width: parent.width
                                text: tile.titleLine
                                color: FocusTheme.onSurface
                                font.pixelSize: 15
                                font.weight: Font.Medium
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                        }

                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE5CC
                            size: 18
                            color: FocusTheme.onSurface
                            opacity: 0.5
                        }
                    }

                    TapHandler {
                        onTapped: root.state.lowerSections.openRelation(tile.index)
                    }
                }
            }
        }
    }
}
