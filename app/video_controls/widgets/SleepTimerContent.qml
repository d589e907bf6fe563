import QtQuick
import Zorvan

// The sleep view: the panel of a timer that is set, then "Stop at" and "Timer".
SleepTimerContentState {
    id: root

    texts: Texts.current
    implicitHeight: content.implicitHeight

    Column {
        id: content

        width: root.width

        Rectangle {
            objectName: "sleepTimerStatus"
            visible: root.statusVisible
            width: parent.width
            height: visible ? status.implicitHeight + 32 : 0
            color: Qt.rgba(1, 0.75, 0, 0.1)

            Column {
                id: status

                anchors.centerIn: parent
                spacing: 8

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Texts.current.videoControls.timerActive
                    color: "#FFC107"
                    font.pixelSize: 16
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.statusMessage
                    color: FocusTheme.textMuted
                    font.pixelSize: 14
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    topPadding: 8

                    FocusableButton {
                        objectName: "sleepTimerAddTime"
                        visible: root.hasRemaining
                        filled: false
                        icon: 0xE145
                        text: Texts.current.videoControls.addTime({amount: "15", unit: " min"})
                        onPressed: root.addTime()
                    }
                    FocusableButton {
                        objectName: "sleepTimerCancel"
                        icon: 0xE5C9
                        backgroundColor: FocusTheme.destructive
                        text: Texts.current.common.cancel
                        onPressed: root.cancelTimer()
                    }
                }
            }
        }
        Rectangle {
            visible: root.statusVisible
            width: parent.width
            height: visible ? 1 : 0
            color: FocusTheme.outline
        }
        Row {
            width: parent.width

            Column {
                width: (parent.width - 1) / 2

                SheetColumnHeader {
                    text: Texts.current.videoControls.sleepTimerStopAtHeader
                }
                FocusableListTile {
                    objectName: "sleepTimerEndOfVideo"
                    width: parent.width
                    dense: true
                    selected: root.endOfVideoSelected
                    title: Texts.current.videoControls.sleepTimerEndOfVideo
                    onTapped: root.selectEndOfVideo()
                }
            }
            Rectangle {
                width: 1
                height: durations.height
                color: FocusTheme.outline
            }
            Column {
                id: durations

                width: (parent.width - 1) / 2

                SheetColumnHeader {
                    text: Texts.current.videoControls.sleepTimerDurationHeader
                }
                Repeater {
                    model: root.durations

                    FocusableListTile {
                        required property var entry

                        objectName: "sleepTimer" + entry.minutes
                        width: durations.width
                        dense: true
                        selected: entry.selected
                        title: entry.label
                        onTapped: root.selectDuration(entry.minutes)
                    }
                }
            }
        }
    }
}
