import QtQuick
import Zorvan

// The bottom bar of on-demand playback: elapsed time, the seek bar and the
// remaining time in one row (desktop), or the bar over the two labels (touch).
VideoTimelineBarState {
    id: root

    property bool horizontal: true
    property bool keyboardMode: false
    readonly property alias timelineSlider: sliderItem

    slider: sliderItem
    track: sliderItem.track
    texts: Texts.current
    implicitHeight: horizontal ? 24 : 24 + 8 + elapsedInColumn.implicitHeight

    TabularTimeText {
        id: elapsedInRow

        visible: root.horizontal
        anchors.left: parent.left
        anchors.verticalCenter: sliderItem.verticalCenter
        text: root.elapsedLabel
    }
    TimelineSlider {
        id: sliderItem

        objectName: "timelineSlider"
        keyboardMode: root.keyboardMode
        anchors.left: root.horizontal ? elapsedInRow.right : parent.left
        anchors.leftMargin: root.horizontal ? 12 : 0
        anchors.right: root.horizontal ? remainingInRow.left : parent.right
        anchors.rightMargin: root.horizontal ? 12 : 0
        anchors.top: parent.top
        height: 24
    }
    TabularTimeText {
        id: remainingInRow

        visible: root.horizontal
        anchors.right: parent.right
        anchors.verticalCenter: sliderItem.verticalCenter
        text: root.remainingLabel
    }
    TabularTimeText {
        id: elapsedInColumn

        visible: !root.horizontal
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.top: sliderItem.bottom
        anchors.topMargin: 8
        text: root.elapsedLabel
    }
    TabularTimeText {
        visible: !root.horizontal
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.top: sliderItem.bottom
        anchors.topMargin: 8
        text: root.remainingLabel
    }
}
