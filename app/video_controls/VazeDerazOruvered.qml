import QtQuick
import Zorvan

// The on-screen controls over the video. The state decides; this stacks the
// layers back to front: the tap target of the whole surface, the controls
// layer (backdrop and the desktop layout, faded over 200 ms), the seek
// feedback, the speed-up indicator, the toast, the skip button's place and
// the screen lock. While
// picture-in-picture is active nothing is drawn and nothing takes input.
VazeDerazOruveredState {
    id: root

    // Pointer movement over the player shows the controls (see
    // PlayerChromeInteractionRegion's pointerActivity): not while a sheet is open.
    property bool pointerActivity: true

    Item {
        id: stack

        anchors.fill: parent
        visible: !root.pipActive
        enabled: !root.pipActive

        // Shows nothing and keeps its counter.
        Item {
            objectName: "linuxKeepAlive"

            property int counter: 0
        }

        MouseArea {
            id: tapTarget

            objectName: "tapTarget"
            anchors.fill: parent
            hoverEnabled: false
            pressAndHoldInterval: 500
            property bool longPressed: false
            onPressed: longPressed = false
            onClicked: if (!longPressed) root.touch.handleOuterTap()
            onPressAndHold: {
                longPressed = true;
                root.seeking.handleLongPressStart();
            }
            onReleased: if (longPressed) root.seeking.handleLongPressEnd()
            onCanceled: if (longPressed) root.seeking.handleLongPressEnd()

            Accessible.role: Accessible.Button
            Accessible.name: root.showControls ? Texts.current.videoControls.hidePlaybackControls
                                               : Texts.current.videoControls.showPlaybackControls
            Accessible.onPressAction: root.toggleControlsFromSemantics()
        }

        // The double-tap seek areas of the touch layout, over the video.
        Loader {
            anchors.fill: parent
            active: root.touchLayout && !root.screenLock.locked
            sourceComponent: MobileSkipZones {
                objectName: "skipZones"
                onZoneTap: forward => root.touch.handleTapInSkipZone(forward)
                onLongPressStart: root.seeking.handleLongPressStart()
                onLongPressEnd: root.seeking.handleLongPressEnd()
                onLongPressCancel: root.seeking.handleLongPressEnd()
            }
        }

        Loader {
            id: controlsLayer

            objectName: "controlsLayer"
            anchors.fill: parent
            active: root.controlsMounted
            enabled: root.showControls
            opacity: root.controlsOpaque ? 1 : 0
            // Transparent at last: the fade-out has ended (a hidden chrome's layer then goes).
            onOpacityChanged: if (opacity === 0) root.controlsFadeFinished()

            Behavior on opacity {
                enabled: root.controlsFade

                NumberAnimation {
                    duration: 200
                }
            }

            sourceComponent: Item {
                // Solid black until the first frame, so none of the unpainted video shows;
                // then the top and bottom scrims.
                Rectangle {
                    objectName: "controlsBackdrop"
                    anchors.fill: parent
                    color: "black"
                    visible: !root.hasFirstFrame
                }
                Rectangle {
                    objectName: "controlsScrim"
                    anchors.fill: parent
                    visible: root.hasFirstFrame
                    gradient: Gradient {
                        GradientStop {
                            position: 0.0
                            color: Qt.rgba(0, 0, 0, 0.7)
                        }
                        GradientStop {
                            position: 0.2
                            color: "transparent"
                        }
                        GradientStop {
                            position: 0.8
                            color: "transparent"
                        }
                        GradientStop {
                            position: 1.0
                            color: Qt.rgba(0, 0, 0, 0.7)
                        }
                    }
                }
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: eventPoint => root.touch.handleControlsOverlayTap(eventPoint.position.x,
                                                                          eventPoint.position.y,
                                                                          parent.width, parent.height)
                    onLongPressed: root.seeking.handleLongPressStart()
                    onPressedChanged: if (!pressed) root.seeking.handleLongPressEnd()
                }
                Loader {
                    anchors.fill: parent
                    sourceComponent: root.touchLayout ? touchControls : desktopControls
                }
                Component {
                    id: desktopControls

                    DesktopVideoControls {
                        host: root
                    }
                }
                Component {
                    id: touchControls

                    MobileVideoControls {
                        objectName: "mobileControls"
                        host: root
                    }
                }
                // Above the layout, so that it sees every press first, even one
                // a button keeps for itself.
                Item {
                    anchors.fill: parent

                    PointHandler {
                        onActiveChanged: if (active) root.handleControlsPointerDown()
                    }
                }
            }
        }

        MobileEdgeAdjustmentIndicator {
            objectName: "edgeIndicator"
            anchors.fill: parent
            visible: root.touch.edgeIndicatorVisible
            leftSide: root.touch.edgeIndicatorLeft
            value: root.touch.edgeIndicatorValue
        }

        DoubleTapFeedback {
            objectName: "skipFeedback"
            anchors.fill: parent
            visible: root.skipFeedback.visible
            opacity: root.skipFeedback.opacity
            forward: root.skipFeedback.forward
            seconds: root.skipFeedback.seconds
            label: root.skipFeedback.label

            Behavior on opacity {
                NumberAnimation {
                    duration: 300
                }
            }
        }

        PlayerToastIndicator {
            objectName: "speedUpIndicator"
            visible: root.seeking.showSpeedUpIndicator
            icon: 0xE01F
            text: "2x"
        }

        Item {
            id: toastLayer

            anchors.fill: parent
            readonly property var toast: root.toastController

            PlayerToastIndicator {
                objectName: "noticeToast"
                opacity: toastLayer.toast && toastLayer.toast.hasToast && !toastLayer.toast.transport ? 1 : 0
                visible: opacity > 0
                icon: toastLayer.toast ? toastLayer.toast.icon : 0
                text: toastLayer.toast ? toastLayer.toast.text : ""

                Behavior on opacity {
                    NumberAnimation {
                        duration: 150
                    }
                }
            }
            TransportFeedbackIndicator {
                objectName: "transportToast"
                anchors.centerIn: parent
                visible: !!toastLayer.toast && toastLayer.toast.hasToast && toastLayer.toast.transport
                icon: toastLayer.toast ? toastLayer.toast.icon : 0
                text: toastLayer.toast ? toastLayer.toast.text : ""
                sequence: toastLayer.toast ? toastLayer.toast.sequence : 0
            }
        }

        // Performance overlay: while "show_performance_overlay" is on, in a box 16
        // in from the sides and 60 from the top and 115 from the bottom while the
        // chrome is shown (touch: 100 and 80), else 16 and 16; it fades with the
        // chrome under "auto_hide_performance_overlay" and takes no input.
        Item {
            id: performanceBox

            objectName: "performanceOverlayBox"
            readonly property real topInset: root.showControls ? (root.touchLayout ? 100 : 60) : 16
            readonly property real bottomInset: root.showControls ? (root.touchLayout ? 80 : 115) : 16

            x: 16
            y: topInset
            width: parent.width - 32
            height: Math.max(0, parent.height - topInset - bottomInset)
            visible: root.showPerformanceOverlay
            enabled: false
            opacity: root.autoHidePerformanceOverlay && !root.showControls ? 0 : 1

            Behavior on y {
                NumberAnimation {
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
            Behavior on height {
                NumberAnimation {
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
            Behavior on opacity {
                NumberAnimation {
                    duration: 200
                }
            }

            Loader {
                active: root.showPerformanceOverlay
                sourceComponent: PlayerPerformanceOverlay {
                    objectName: "performanceOverlay"
                    host: root
                    availableWidth: performanceBox.width
                    availableHeight: performanceBox.height
                }
            }
        }

        // Where the skip button sits: 24 in from the right; 24 from the bottom
        // while the chrome is hidden, else 115, or 180 with the content strip open.
        Item {
            id: skipMarkerSlot

            objectName: "skipMarkerSlot"
            visible: root.skipMarker.buttonVisible
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: !root.showControls ? 24 : root.contentStripVisible ? 180 : 115
            width: childrenRect.width
            height: childrenRect.height

            Behavior on anchors.bottomMargin {
                NumberAnimation {
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }

            SkipMarkerButton {
                objectName: "skipMarkerButton"
                marker: root.skipMarker
            }
        }
        // The skip button's focus node sits where the button is drawn.
        Binding {
            target: root.skipMarker.focusItem
            property: "x"
            value: skipMarkerSlot.x
        }
        Binding {
            target: root.skipMarker.focusItem
            property: "y"
            value: skipMarkerSlot.y
        }
        Binding {
            target: root.skipMarker.focusItem
            property: "width"
            value: skipMarkerSlot.width
        }
        Binding {
            target: root.skipMarker.focusItem
            property: "height"
            value: skipMarkerSlot.height
        }

        MouseArea {
            id: lockLayer

            objectName: "lockLayer"
            anchors.fill: parent
            visible: root.screenLock.locked
            onClicked: root.screenLock.showUnlockHint()
            onPressAndHold: root.screenLock.unlock()

            Rectangle {
                anchors.centerIn: parent
                width: lockRow.implicitWidth + 32
                height: lockRow.implicitHeight + 20
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.6)
                opacity: root.screenLock.iconShown ? 1 : 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: 200
                    }
                }

                Row {
                    id: lockRow

                    anchors.centerIn: parent
                    spacing: 8

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xE897
                        size: 20
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.current.videoControls.longPressToUnlock
                        color: "white"
                        font.pixelSize: 14
                    }
                }
            }
        }
    }

    HoverHandler {
        onPointChanged: if (hovered && root.pointerActivity) root.handleSurfaceHover(point.position.x, point.position.y)
        onHoveredChanged: if (!hovered) root.handleSurfaceHoverLeft()
    }
    // Above every layer, so that it sees every press first.
    Item {
        anchors.fill: parent

        PointHandler {
            onActiveChanged: if (active) root.handleSurfacePointerDown()
        }
    }
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => root.handleWheel(event.angleDelta.y, event.pixelDelta.y)
    }
}
