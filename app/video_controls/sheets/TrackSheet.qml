import QtQuick
import Zorvan

// Audio and subtitles: one or two columns of the player's tracks or the
// server's streams, the subtitle search below the subtitles of a Plex item.
TrackSheetState {
    id: root

    texts: Texts.current
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    component TrackRow: FocusableListTile {
        required property var entry
        required property int index

        width: ListView.view.width
        dense: true
        selected: entry.selected
        title: entry.primary
        subtitle: entry.secondary
        trailing: entry.badge > 0 ? badgeComponent : (entry.selected ? checkComponent : null)

        Component {
            id: checkComponent

            AppIcon {
                icon: 0xE5CA
                size: 20
                color: FocusTheme.primary
            }
        }
        Component {
            id: badgeComponent

            Rectangle {
                implicitWidth: 18
                implicitHeight: 18
                radius: 4
                color: FocusTheme.primary

                Text {
                    anchors.centerIn: parent
                    text: entry.badge
                    color: FocusTheme.filledButtonForeground
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }
    }

    BaseVideoControlSheet {
        id: frame

        anchors.fill: parent
        title: root.title
        icon: root.icon

        Row {
            width: parent.width

            SheetSelectionColumn {
                id: audioColumn

                objectName: "audioColumn"
                visible: root.showAudio
                width: root.split ? (parent.width - 1) / 2 : parent.width
                header: root.split ? Texts.current.videoControls.audioLabel : ""
                busy: root.audioBusy
                model: root.audioRows
                initialIndex: root.initialAudioRow
                delegate: TrackRow {
                    objectName: "audioRow" + index
                    onTapped: root.activateAudio(index)
                }
            }
            Rectangle {
                visible: root.split
                width: 1
                height: Math.max(audioColumn.height, subtitleColumn.height)
                color: FocusTheme.outline
            }
            SheetSelectionColumn {
                id: subtitleColumn

                objectName: "subtitleColumn"
                visible: !root.showAudio || root.split
                width: root.split ? (parent.width - 1) / 2 : parent.width
                header: root.split ? Texts.current.videoControls.subtitlesLabel : ""
                busy: root.subtitleBusy
                model: root.subtitleRows
                initialIndex: root.initialSubtitleRow
                delegate: TrackRow {
                    objectName: "subtitleRow" + index
                    onTapped: root.activateSubtitle(index)
                    onLongPressed: root.secondarySubtitleAction(index)

                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: root.secondarySubtitleAction(index)
                    }
                }
                trailing: [
                    Rectangle {
                        visible: root.canSearchSubtitles
                        width: subtitleColumn.width
                        height: visible ? 1 : 0
                        color: FocusTheme.outline
                    },
                    FocusableListTile {
                        objectName: "searchSubtitlesRow"
                        visible: root.canSearchSubtitles
                        width: subtitleColumn.width
                        dense: true
                        title: Texts.current.videoControls.searchSubtitles
                        leading: Component {
                            AppIcon {
                                icon: 0xE8B6
                                size: 20
                                color: FocusTheme.text
                            }
                        }
                        onTapped: root.searchSubtitles()
                    }
                ]
            }
        }
    }
}
