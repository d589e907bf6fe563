import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// One row of the episode list: the 16:9 thumbnail with its running or
// remaining time and watch state, then the number, download state, title,
// summary and facts. The row is one focus stop; its state decides every text.
FocusableWrapper {
    id: root

    readonly property alias card: card

    implicitHeight: Math.max(thumb.height, textColumn.implicitHeight) + 16
    borderRadius: 8
    focusScale: 1.02
    selectLongPress: true
    autoScroll: true
    semanticLabel: card.title

    onSelect: card.tap()
    onLongPress: card.openContextMenu()
    Component.onCompleted: card.attachKeys(root)

    EpisodeCardState {
        id: card
        width: root.width
        height: root.height
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered ? Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.05) : "transparent"
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: card.tap()
        onLongPressed: {
            card.rememberPressPosition(root.mapToGlobal(point.position.x, point.position.y));
            card.openContextMenu();
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: {
            card.rememberPressPosition(root.mapToGlobal(point.position.x, point.position.y));
            card.openContextMenu();
        }
    }

    Row {
        x: 0
        y: 8
        width: root.width
        spacing: 12

        Item {
            id: thumb
            width: 144
            height: 144 * 9 / 16
            clip: true

            Item {
                id: picture
                anchors.fill: parent
                visible: !card.showsPlaceholder

                OptimizedMediaImage {
                    id: image
                    anchors.fill: parent
                    serverId: card.serverId
                    imagePath: card.thumbPath
                    localFilePath: card.localThumbPath
                    imageType: "thumb"
                    cornerRadius: 6
                    fallbackIcon: 0xE02C
                    layer.enabled: card.spoilersHidden
                    // A Gaussian of sigma 12 in both directions, clipped to the box.
                    layer.effect: GaussianBlur {
                        radius: 36
                        samples: 73
                        deviation: 12
                    }
                }
            }

            Rectangle {
                anchors.fill: parent
                visible: card.showsPlaceholder
                radius: 6
                color: FocusTheme.surface

                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xE02C
                    size: 28
                    color: FocusTheme.textMuted
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: 6
                gradient: Gradient {
                    GradientStop { position: 0.5; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.6) }
                }
            }

            Row {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 6
                width: parent.width - 12
                spacing: 4

                AppIcon {
                    icon: card.playIcon
                    size: 14
                    color: "white"
                }
                Text {
                    visible: card.durationLabel.length > 0
                    width: parent.width - 18
                    text: card.durationLabel
                    color: Qt.rgba(1, 1, 1, 0.9)
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    style: Text.Raised
                    styleColor: Qt.rgba(0, 0, 0, 0.5)
                }
            }

            WatchedIndicator {
                anchors.fill: parent
                compact: true
                watchedMark: card.watched && !card.showProgress
                playbackProgress: card.showProgress ? card.progress : -1
            }
        }

        Column {
            id: textColumn
            width: root.width - thumb.width - 12
            spacing: 4

            Row {
                width: parent.width
                spacing: 6

                Text {
                    id: number
                    visible: card.numberLabel.length > 0
                    text: card.numberLabel
                    font.pixelSize: 12
                    font.bold: true
                    color: FocusTheme.textMuted
                }
                DownloadRowBadge {
                    id: download
                    objectName: "episodeDownloadState"
                    anchors.verticalCenter: number.verticalCenter
                    queueing: card.showsDownloadState && card.downloadQueueing
                    status: card.showsDownloadState ? card.downloadStatus : -1
                    progress: card.downloadProgress
                }
                Text {
                    width: parent.width - (number.visible ? number.width + 6 : 0)
                           - (download.visible ? download.width + 6 : 0)
                    text: card.title
                    font.pixelSize: 14
                    font.bold: true
                    color: FocusTheme.text
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
            }

            Text {
                visible: card.summary.length > 0
                width: parent.width
                text: card.summary
                font.pixelSize: 12
                lineHeight: 1.3
                color: FocusTheme.textMuted
                maximumLineCount: 3
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }

            Flow {
                width: parent.width
                spacing: 6

                Repeater {
                    model: card.metaItems
                    Row {
                        spacing: 6
                        Text {
                            visible: index > 0
                            text: "•"
                            font.pixelSize: 12
                            color: FocusTheme.textMuted
                        }
                        AppIcon {
                            visible: modelData === card.metaRating && card.metaRating.length > 0
                            icon: 0xF09A
                            size: 12
                            color: "#FFC107"
                        }
                        Text {
                            text: modelData
                            font.pixelSize: 12
                            color: FocusTheme.textMuted
                        }
                    }
                }
            }
        }
    }
}
