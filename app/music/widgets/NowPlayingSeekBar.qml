import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// The now-playing seek bar: a 4-point track over the current track with the
// elapsed time at the left and the length at the right. The pointer drags it
// (a bar-shaped thumb shows only while dragging); on the D-pad Left and Right
// seek in growing steps (rules in NowPlayingSeekBarState). Up, Down and Back
// go to the screen through `up`, `down` and `back`.
FocusableWrapper {
    id: root

    required property QtObject service
    required property string trackKey
    property bool hasUpAction: false
    readonly property alias bar: bar
    readonly property color secondaryText: FocusTheme.textMuted

    signal up
    signal down

    objectName: "now_playing_seek"
    implicitHeight: column.implicitHeight + 8
    implicitWidth: 320
    borderRadius: FocusTheme.radiusLarge
    useBackgroundFocus: true
    disableScale: true
    autofocus: false
    semanticLabel: bar.elapsedText + " / " + bar.lengthText
    onFocusChange: focused => bar.focusChanged(focused)

    NowPlayingSeekBarState {
        id: bar

        service: root.service
        trackKey: root.trackKey
        keyTarget: root
        hasUpAction: root.hasUpAction
        onUpRequested: root.up()
        onDownRequested: root.down()
    }

    Column {
        id: column

        x: 8
        y: 4
        width: root.width - 16
        spacing: 2

        Slider {
            id: slider

            objectName: "now_playing_seek_slider"
            width: parent.width
            height: 26
            padding: 0
            from: 0
            to: bar.sliderTo
            value: bar.sliderValue
            enabled: bar.sliderEnabled
            focusPolicy: Qt.NoFocus
            onPressedChanged: pressed ? bar.dragStarted(valueAt(position)) : bar.dragEnded(valueAt(position))
            onMoved: if (pressed)
                bar.dragMoved(valueAt(position))

            background: Item {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - 2
                width: slider.availableWidth
                height: 4

                // The played part, then (with the 4-point gaps around the
                // thumb while dragging) the rest.
                Rectangle {
                    width: Math.max(0, slider.visualPosition * parent.width - (bar.dragging ? 6 : 0))
                    height: 4
                    radius: 2
                    color: FocusTheme.text
                }
                Rectangle {
                    readonly property real start: slider.visualPosition * parent.width + (bar.dragging ? 6 : 0)

                    x: start
                    width: Math.max(0, parent.width - start)
                    height: 4
                    radius: 2
                    color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.24)
                }
            }
            handle: Rectangle {
                objectName: "now_playing_seek_thumb"
                visible: bar.dragging
                x: slider.leftPadding + slider.visualPosition * slider.availableWidth - width / 2
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 4
                height: 18
                radius: 2
                color: FocusTheme.text
            }
        }
        Item {
            width: parent.width
            height: elapsed.implicitHeight

            Text {
                id: elapsed

                objectName: "now_playing_seek_elapsed"
                text: bar.elapsedText
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.family: FocusTheme.fontFamily
                color: root.secondaryText
            }
            Text {
                objectName: "now_playing_seek_length"
                anchors.right: parent.right
                text: bar.lengthText
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.family: FocusTheme.fontFamily
                color: root.secondaryText
            }
        }
    }
}
