import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// The mute button and the 100-pixel volume slider, with the 100 % mark when
// the scale goes beyond 100. With a focus node (`focusable`) the button is a
// D-pad target whose select enters the adjust mode.
VolumeControlState {
    id: root

    property bool focusable: true
    readonly property alias focusTarget: wrapper

    implicitWidth: row.implicitWidth
    implicitHeight: 40

    Row {
        id: row

        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        FocusableWrapper {
            id: wrapper

            objectName: "volumeButton"
            width: 40
            height: 40
            canRequestFocus: root.focusable
            autofocus: false
            autoScroll: false
            useBackgroundFocus: true
            borderRadius: 20
            disableScale: true
            semanticLabel: root.adjustMode ? Texts.current.videoControls.volumeSlider
                                           : root.muted ? Texts.current.videoControls.unmuteButton
                                                        : Texts.current.videoControls.muteButton
            onSelect: root.enterAdjustMode()
            onFocusedChanged: root.focusChanged(focused)

            AppIcon {
                anchors.centerIn: parent
                icon: root.muted ? 0xE04F : 0xE050
                transform: Scale {
                    origin.x: 12
                    xScale: !root.muted && Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1
                }
                size: 24
                Accessible.ignored: true
            }
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: root.toggleMute()
            }
        }
        Item {
            width: 100
            height: 40

            Rectangle {
                objectName: "hundredMark"
                visible: root.hundredMarkVisible
                x: root.hundredMarkX
                anchors.verticalCenter: parent.verticalCenter
                width: 2
                height: 12
                radius: 1
                color: Qt.rgba(1, 1, 1, 0.6)
            }
            Slider {
                id: slider

                anchors.fill: parent
                padding: 0
                from: 0
                to: root.maximum
                value: Math.min(root.volume, root.maximum)
                focusPolicy: Qt.NoFocus
                Accessible.name: Texts.current.videoControls.volumeSlider
                onMoved: if (pressed)
                    root.sliderMoved(value)
                onPressedChanged: if (!pressed)
                    root.sliderReleased(value)

                background: Item {
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 8
                        radius: 4
                        color: Qt.rgba(1, 1, 1, 0.3)
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: slider.visualPosition * parent.width
                        height: 8
                        radius: 4
                        color: "white"
                    }
                }
                handle: Rectangle {
                    x: slider.visualPosition * (slider.availableWidth - width)
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    radius: 6
                    color: "white"
                }
            }
        }
    }
}
