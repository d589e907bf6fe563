import QtQuick
import Zorvan

// The player route's page. It draws what its state says and nothing else:
// the loading page, the initialization error view or the player view (the
// video surface with the controls over it and the status layers above).
// The picture is drawn under the window's content: the player view leaves the
// page transparent (the Video element paints black until the first frame).
Rectangle {
    id: root

    required property VideoPlayerScreenState screen

    color: root.screen.face === VideoPlayerScreenState.Player ? "transparent" : "black"
    objectName: "/video_player"

    Component.onCompleted: root.screen.attachScreenItem(root)

    // The sheets of the controls open above everything in this host; it keeps
    // the route from popping by itself: Back closes its top sheet first, and a
    // pop with no sheet open is the player's own Back.
    OverlaySheetHost {
        id: sheetHost

        objectName: "playerSheetHost"
        anchors.fill: parent
        canPop: false
        onPopBlocked: root.screen.onSheetHostPopBlocked()
        Component.onCompleted: root.screen.attachSheetHost(sheetHost)

        // ---- loading ----
        LoadingIndicatorBox {
            objectName: "loadingIndicator"
            anchors.centerIn: parent
            visible: root.screen.face === VideoPlayerScreenState.Loading
        }

        // ---- the initialization error view ----
        Item {
            objectName: "initializationError"
            anchors.fill: parent
            visible: root.screen.face === VideoPlayerScreenState.Error

            Column {
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 48)
                spacing: 16

                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: 0xE000
                    size: 48
                    color: "white"
                }

                Text {
                    objectName: "initializationErrorText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: "white"
                    font.pixelSize: 16
                    text: root.screen.initializationError
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12

                    FocusableButton {
                        objectName: "retryButton"
                        text: Texts.current.common.retry
                        filled: true
                        onPressed: root.screen.retry()
                    }

                    FocusableButton {
                        objectName: "backButton"
                        text: Texts.current.common.back
                        filled: false
                        onPressed: root.screen.back()
                    }
                }
            }
        }

        // ---- the player view ----
        // The pointer over the player: the cursor hides with the chrome, and
        // leaving the window hides the chrome (not on the touch layout).
        PlayerChromeInteractionRegion {
            objectName: "playerInteractionRegion"
            anchors.fill: parent
            visible: root.screen.face === VideoPlayerScreenState.Player
            controller: root.screen.chromeController
            hideOnPointerExit: root.screen.hideChromeOnPointerExit
            pointerActivity: !sheetHost.open

            Loader {
                id: playerView

                objectName: "playerView"
                anchors.fill: parent
                active: root.screen.face === VideoPlayerScreenState.Player
                sourceComponent: Item {
                    onWidthChanged: root.screen.layout.videoAreaResized(width, height)
                    onHeightChanged: root.screen.layout.videoAreaResized(width, height)
                    Component.onCompleted: root.screen.layout.videoAreaResized(width, height)

                    Video {
                        id: video

                        anchors.fill: parent
                        backgroundColor: "black"
                        firstFrame: root.screen.videoReady
                        Component.onCompleted: root.screen.layout.attachVideoSurface(video.videoState)
                    }

                    VazeDerazOruvered {
                        id: controls

                        anchors.fill: parent
                        pointerActivity: !sheetHost.open
                        Component.onCompleted: root.screen.layout.attachControls(controls)
                    }

                    // The buffering spinner, above the controls.
                    LoadingIndicatorBox {
                        objectName: "bufferingIndicator"
                        anchors.centerIn: parent
                        visible: root.screen.showBuffering
                    }

                    // The exit cover.
                    Rectangle {
                        objectName: "exitCover"
                        anchors.fill: parent
                        color: "black"
                        visible: root.screen.isExiting
                    }
                }
            }

            // The overlays over the video, bottom first: play-next prompt,
            // still-watching prompt, buffering spinner, watch-together signs, exit cover.
            Item {
                id: overlays

                anchors.fill: parent
                visible: root.screen.face === VideoPlayerScreenState.Player

                VideoPlayerPlayNextOverlay {
                    id: playNextOverlay

                    show: root.screen.prompts.showPlayNextDialog
                    hasNextEpisode: root.screen.prompts.hasNextEpisode
                    episodeLine: root.screen.prompts.nextEpisodeLine
                    countdown: root.screen.prompts.autoPlayCountdown
                    shuffled: root.screen.prompts.queueShuffled
                    pipActive: root.screen.prompts.pipShown
                    chromeController: root.screen.chromeController
                    onCancel: root.screen.prompts.playNextCancelPressed()
                    onPlayNext: root.screen.prompts.playNextConfirmPressed()
                }
                VideoPlayerStillWatchingOverlay {
                    id: stillWatchingOverlay

                    show: root.screen.prompts.showStillWatchingPrompt
                    countdown: root.screen.prompts.stillWatchingCountdown
                    pipActive: root.screen.prompts.pipShown
                    chromeController: root.screen.chromeController
                    onPauseRequested: root.screen.prompts.stillWatchingPausePressed()
                    onContinueRequested: root.screen.prompts.stillWatchingContinuePressed()
                }
                VideoPlayerBufferingOverlay {
                    isBuffering: root.screen.isBuffering
                    videoReady: root.screen.videoReady
                    isExiting: root.screen.isExiting
                    pipActive: root.screen.prompts.pipShown
                }
                VideoPlayerWatchTogetherOverlays {
                    provider: root.screen.watchTogether.provider
                    tv: root.screen.tvLayout
                }
                VideoPlayerExitOverlay {
                    isExiting: root.screen.isExiting
                }

                Component.onCompleted: root.screen.prompts.attachPromptFocusNodes(playNextOverlay.cancelButton.FocusNode,
                                                                                  playNextOverlay.confirmButton.FocusNode,
                                                                                  stillWatchingOverlay.pauseButton.FocusNode,
                                                                                  stillWatchingOverlay.continueButton.FocusNode)
            }
        }
    }
}
