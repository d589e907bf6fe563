import QtQuick
import Zorvan

// The Music tab (DownloadedMusicListState decides): each downloaded album as
// a header with its stored cover, followed by its downloaded tracks as one
// block of rows; a track plays the album from it.
Item {
    id: root

    required property DownloadedMusicListState music

    objectName: "downloadedMusicList"

    EmptyStateWidget {
        objectName: "downloadedMusicEmpty"
        anchors.fill: parent
        visible: root.music.isEmpty
        message: root.music.emptyMessage
        subtitle: root.music.emptyDescription
        icon: root.music.emptyIcon
        iconSize: 80
    }

    ListView {
        id: list

        objectName: "downloadedMusicRows"
        x: 16
        width: parent.width - 32
        height: parent.height
        visible: !root.music.isEmpty
        clip: true
        model: root.music.entries
        // Clear of the mini player: the last row can be scrolled above it.
        bottomMargin: root.music.bottomInset
        boundsBehavior: Flickable.StopAtBounds

        delegate: Loader {
            id: entry

            required property int index
            required property string key
            required property bool isHeader
            required property string title
            required property string subtitle
            required property string cover
            required property var trackNumber
            required property bool isFirst
            required property bool isLast

            width: list.width
            sourceComponent: isHeader ? header : track

            Component {
                id: header

                Row {
                    objectName: "downloadedAlbumHeader:" + entry.key
                    topPadding: 16
                    bottomPadding: 8
                    spacing: 12

                    Item {
                        width: 48
                        height: 48

                        Image {
                            id: coverImage

                            anchors.fill: parent
                            source: entry.cover.length > 0 ? "file://" + entry.cover : ""
                            sourceSize: Qt.size(48 * Screen.devicePixelRatio, 48 * Screen.devicePixelRatio)
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            visible: status === Image.Ready
                        }
                        Rectangle {
                            objectName: "fallbackCover"
                            anchors.fill: parent
                            visible: coverImage.status !== Image.Ready
                            radius: FocusTheme.radiusSmall
                            color: FocusTheme.surface

                            AppIcon {
                                anchors.centerIn: parent
                                icon: 0xE019
                                size: 24
                                color: FocusTheme.textMuted
                            }
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            text: entry.title
                            color: FocusTheme.text
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            visible: entry.subtitle.length > 0
                            text: entry.subtitle
                            color: FocusTheme.textMuted
                            font.pixelSize: 12
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
            Component {
                id: track

                // The album's tracks as one block: a small gap above each but the first.
                Item {
                    height: trackRow.height + (entry.isFirst ? 0 : FocusTheme.groupGap)

                    TrackRow {
                        id: trackRow

                        objectName: "downloadedTrack:" + entry.key
                        FocusNode.debugLabel: entry.index === 1 ? "DownloadsMusic_firstItem" : ""
                        y: entry.isFirst ? 0 : FocusTheme.groupGap
                        width: parent.width
                        row: root.music.trackRowAt(entry.index)
                        autofocus: entry.index === 1 && !root.music.suppressFirstItemFocus
                    }
                }
            }
        }
    }

    Component.onCompleted: root.music.followMiniPlayer()

    Connections {
        target: root.music

        function onFirstItemFocusRequested() {
            Qt.callLater(() => {
                list.positionViewAtBeginning();
                const first = list.itemAtIndex(1);
                if (first && first.item && first.item.children.length > 0)
                    first.item.children[0].requestFocus();
            });
        }
    }
}
