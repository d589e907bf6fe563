import QtQuick
import Zorvan

// The still-watching prompt: "Still watching?", "Pausing in {seconds}s",
// Pause and the countdown with "Continue".
Item {
    id: root

    property bool show: false
    property int countdown: 0
    property bool pipActive: false
    property real rightInset: 0
    property PlayerChromeController chromeController: null
    readonly property alias pauseButton: actions.secondaryButton
    readonly property alias continueButton: actions.primaryButton
    signal pauseRequested
    signal continueRequested

    anchors.fill: parent

    VideoPlayerPromptShell {
        show: root.show
        pipActive: root.pipActive
        rightInset: root.rightInset
        chromeController: root.chromeController
        focusNodes: [root.pauseButton.FocusNode, root.continueButton.FocusNode]

        Text {
            text: Texts.current.videoControls.stillWatching
            color: "white"
            font.pixelSize: 16
            font.bold: true
        }
        Text {
            text: Texts.current.videoControls.pausingIn({"seconds": String(root.countdown)})
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 13
        }
        VideoPlayerPromptActions {
            id: actions

            secondaryLabel: Texts.current.videoControls.pauseButton
            primaryLabel: root.countdown + " " + Texts.current.videoControls.continueWatching
            onSecondaryPressed: root.pauseRequested()
            onPrimaryPressed: root.continueRequested()
        }
    }
}
