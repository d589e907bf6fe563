import QtQuick
import Zorvan

// The player route's page: it draws what its state says (the loading page,
// the initialization error view or the player view) and nothing else.
Rectangle {
    id: root

    required property VideoPlayerScreenState screen

    color: "black"
    objectName: "/video_player"

    Text {
        anchors.centerIn: parent
        visible: root.screen.face === "loading"
        color: "white"
        text: root.screen.title
    }

    // live: the overlays over the video, bottom first: play-next prompt,
    // still-watching prompt, buffering spinner, watch-together signs, exit cover.
    Item {
        id: overlays

        anchors.fill: parent
        visible: root.screen.face === "player"

        VideoPlayerPlayNextOverlay {
            id: playNextOverlay

            show: root.screen.showPlayNextDialog
            hasNextEpisode: root.screen.hasNextEpisode
            episodeLine: root.screen.nextEpisodeLine
            countdown: root.screen.autoPlayCountdown
            shuffled: root.screen.queueShuffled
            pipActive: root.screen.pipShown
            chromeController: root.screen.chromeController
            onCancel: root.screen.playNextCancelPressed()
            onPlayNext: root.screen.playNextConfirmPressed()
        }
        VideoPlayerStillWatchingOverlay {
            id: stillWatchingOverlay

            show: root.screen.showStillWatchingPrompt
            countdown: root.screen.stillWatchingCountdown
            pipActive: root.screen.pipShown
            chromeController: root.screen.chromeController
            onPauseRequested: root.screen.stillWatchingPausePressed()
            onContinueRequested: root.screen.stillWatchingContinuePressed()
        }
        VideoPlayerBufferingOverlay {
            isBuffering: root.screen.isBuffering
            videoReady: root.screen.videoReady
            isExiting: root.screen.isExiting
            pipActive: root.screen.pipShown
        }
        VideoPlayerWatchTogetherOverlays {
            waitingForHost: root.screen.watchTogetherProvider
                            ? root.screen.watchTogetherProvider.waitingForHostReconnect : false
            tv: root.screen.tvLayout
        }
        VideoPlayerExitOverlay {
            isExiting: root.screen.isExiting
        }

        Component.onCompleted: root.screen.attachPromptFocusNodes(playNextOverlay.cancelButton.FocusNode,
                                                                  playNextOverlay.confirmButton.FocusNode,
                                                                  stillWatchingOverlay.pauseButton.FocusNode,
                                                                  stillWatchingOverlay.continueButton.FocusNode)
    }
    // live: end
}
