import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// The timeshift slider (the right end is the live edge), the time behind live
// and the live pill, over the screen's bar state.
Item {
    id: root

    required property IptvTimeshiftBarState bar
    signal goLive

    implicitHeight: 32

    Row {
        anchors.fill: parent
        spacing: 10

        Slider {
            id: slider

            objectName: "iptvTimeshiftSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - label.width - pill.width - 2 * parent.spacing
            from: 0
            to: root.bar.to
            value: root.bar.value
            enabled: root.bar.enabled
            focusPolicy: Qt.NoFocus
            onPressedChanged: pressed ? root.bar.dragStarted() : root.bar.dragEnded(value)
            onMoved: root.bar.dragMoved(value)

            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: slider.availableWidth
                height: 3
                radius: 1.5
                color: Qt.rgba(1, 1, 1, 0.3)

                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 1.5
                    color: "#F87171"
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 14
                height: 14
                radius: 7
                color: "white"
            }
        }
        Text {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            width: 64
            horizontalAlignment: Text.AlignRight
            text: root.bar.label
            color: "white"
            font.pixelSize: 13
            font.family: "DejaVu Sans Mono"
        }
        Rectangle {
            id: pill

            objectName: "iptvLivePill"
            anchors.verticalCenter: parent.verticalCenter
            width: liveText.implicitWidth + 16
            height: 24
            radius: 12
            color: root.bar.atLive ? "#F87171" : Qt.rgba(0, 0, 0, 0.5)

            Text {
                id: liveText

                anchors.centerIn: parent
                text: Texts.current.liveTv.live
                color: "white"
                font.pixelSize: 12
                font.weight: Font.Bold
            }
            HoverHandler {
                id: pillHover
                enabled: !root.bar.atLive
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                enabled: !root.bar.atLive
                onTapped: root.goLive()
            }
            ToolTip.visible: pillHover.hovered
            ToolTip.text: Texts.current.iptv.backToLive
            ToolTip.delay: 500
        }
    }
}
