import QtQuick
import Zorvan

// The page of one music album (AlbumDetailScreenState): the list page frame
// with the album's actions, the cover, title, artist link and metadata line
// under it, and the tracks as track rows grouped by disc.
ListDetailPage {
    id: root

    required property AlbumDetailScreenState screen

    objectName: "albumDetailScreen"
    page: screen

    header: Component {
        MusicDetailHeader {
            width: root.width
            coverSize: 200
            coverGap: 16
            bottomGap: 0
            rowAlignment: Qt.AlignBottom
            coverBuilder: Component {
                OptimizedMediaImage {
                    property real edge: 200

                    width: edge
                    height: edge
                    serverId: root.screen.serverId
                    imagePath: root.screen.thumbPath
                    fallbackIcon: 0xE019
                    fadeInDuration: 300
                    cornerRadius: FocusTheme.radiusLarge
                }
            }
            infoBuilder: Component {
                Column {
                    property bool centered: false

                    spacing: 4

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
                    FocusableWrapper {
                        id: artistLink

                        objectName: "album_artist_link"
                        visible: root.screen.artistText !== ""
                        anchors.horizontalCenter: parent.centered ? parent.horizontalCenter : undefined
                        width: artistLabel.implicitWidth + 8
                        height: artistLabel.implicitHeight + 4
                        canRequestFocus: root.screen.artistLinkActive
                        useBackgroundFocus: true
                        borderRadius: 6
                        semanticLabel: root.screen.artistText
                        onSelect: root.screen.openArtist()

                        Text {
                            id: artistLabel

                            anchors.centerIn: parent
                            text: root.screen.artistText
                            textFormat: Text.PlainText
                            color: FocusTheme.text
                            font.pixelSize: 16
                            font.weight: Font.Medium
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: root.screen.artistLinkActive
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.screen.openArtist()
                        }
                    }
                    Text {
                        width: parent.width
                        visible: text !== ""
                        text: root.screen.metadataLine
                        textFormat: Text.PlainText
                        horizontalAlignment: parent.centered ? Text.AlignHCenter : Text.AlignLeft
                        color: FocusTheme.textMuted
                        font.pixelSize: 14
                    }
                }
            }
        }
    }

    content: Component {
        Column {
            id: tracks

            x: 16
            width: root.width - 32
            topPadding: 8
            bottomPadding: 24
            visible: root.screen.stateRow === ListPageRowModel.None

            Repeater {
                model: root.screen.rows

                delegate: Loader {
                    required property int kind
                    required property string discLabel
                    required property int trackIndex
                    required property bool isFirst
                    required property bool leading

                    width: tracks.width
                    sourceComponent: kind === AlbumTrackListModel.Kind.disc ? discHeader : trackEntry

                    Component {
                        id: discHeader

                        Text {
                            leftPadding: 16
                            rightPadding: 16
                            topPadding: leading ? 0 : 16
                            bottomPadding: 8
                            text: discLabel
                            color: FocusTheme.textMuted
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                    }
                    Component {
                        id: trackEntry

                        Item {
                            readonly property real gap: isFirst ? 0 : FocusTheme.groupGap

                            width: tracks.width
                            height: 56 + gap

                            TrackRow {
                                id: trackRow

                                objectName: "albumTrack:" + trackIndex
                                y: parent.gap
                                width: parent.width
                                row: root.screen.trackRowAt(trackIndex)
                                Component.onCompleted: {
                                    const anchor = root.screen.tileFocusAnchor(trackIndex);
                                    if (anchor)
                                        anchor.parent = trackRow;
                                }
                            }
                        }
                    }
                }
            }
            // Keeps the last row clear of the mini player (its card and margin).
            Item {
                width: 1
                height: 96
            }
        }
    }
}
