import QtQuick
import Zorvan

// The queue sheet: the header with the track count and the shuffle, repeat
// and clear-queue actions (MusicQueueSheetState), over the queue's rows, which
// take the rest of the sheet and focus the current track in keyboard mode.
Item {
    id: root

    property QtObject service: null
    readonly property var musicTexts: Texts.current.music
    readonly property var repeatLabels: [musicTexts.repeat, musicTexts.repeatAll, musicTexts.repeatOne]

    objectName: "MusicQueueSheet"
    implicitWidth: 560
    implicitHeight: header.height + Math.max(queue.implicitHeight, 60)

    MusicQueueSheetState {
        id: sheet

        service: root.service
    }

    BottomSheetHeader {
        id: header

        width: root.width
        title: root.musicTexts.queue
        trailing: Row {
            spacing: 8

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.musicTexts.trackCount({ n: sheet.trackCount })
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: FocusTheme.textMuted
            }
            FocusableActionBar {
                anchors.verticalCenter: parent.verticalCenter
                actions: [shuffleAction, repeatAction, clearAction]

                FocusableAction {
                    id: shuffleAction

                    actionId: "queue_shuffle"
                    icon: 0xE043
                    color: sheet.shuffled ? FocusTheme.primary : FocusTheme.textMuted
                    tooltip: Texts.current.common.shuffle
                    onPressed: sheet.toggleShuffle()
                }
                FocusableAction {
                    id: repeatAction

                    actionId: "queue_repeat"
                    icon: sheet.repeatIcon
                    color: sheet.repeatMode !== 0 ? FocusTheme.primary : FocusTheme.textMuted
                    tooltip: root.repeatLabels[sheet.repeatMode]
                    onPressed: sheet.cycleRepeat()
                }
                FocusableAction {
                    id: clearAction

                    actionId: "queue_clear"
                    icon: 0xE0B8
                    color: FocusTheme.textMuted
                    tooltip: root.musicTexts.clearQueue
                    onPressed: sheet.clearUpcoming()
                }
            }
        }
    }
    QueueList {
        id: queue

        y: header.height
        width: root.width
        height: root.height - header.height
        service: root.service
        autofocusCurrent: true
    }
}
