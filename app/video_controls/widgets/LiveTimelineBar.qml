import QtQuick
import Zorvan

// The live timeline: the clock time of the shown second and the red bar of
// the time-shift window; a drag moves the handle and seeks once, at release.
LiveTimelineBarState {
    id: root

    property bool horizontal: true

    texts: Texts.current
    barWidth: bar.width
    implicitHeight: horizontal ? 24 : 24 + 4 + clock.implicitHeight

    Accessible.role: Accessible.Slider
    Accessible.name: Texts.current.videoControls.timelineSlider
    Accessible.description: root.accessibleValue
    Accessible.onIncreaseAction: root.increase()
    Accessible.onDecreaseAction: root.decrease()

    TabularTimeText {
        id: clock

        x: root.horizontal ? 0 : 16
        y: root.horizontal ? (24 - height) / 2 : 28
        text: root.clockLabel
        pixelSize: root.horizontal ? 13 : 12
        color: Qt.rgba(1, 1, 1, 0.7)
        Accessible.ignored: true
    }
    LiveTimelineTrack {
        id: bar

        objectName: "liveTimelineTrack"
        x: root.horizontal ? clock.width + 8 : 16
        width: root.width - x - (root.horizontal ? 0 : 16)
        height: 24
        fraction: root.fraction

        MouseArea {
            anchors.fill: parent
            enabled: root.canSeek
            cursorShape: root.canSeek ? Qt.PointingHandCursor : Qt.ArrowCursor
            preventStealing: true
            onPressed: mouse => root.dragStart(mouse.x)
            onPositionChanged: mouse => root.dragUpdate(mouse.x)
            onReleased: root.dragEnd()
            onCanceled: root.dragEnd()
        }
    }
}
