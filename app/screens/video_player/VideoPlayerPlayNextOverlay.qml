import QtQuick
import Zorvan

// The play-next prompt: "Next Episode" (with a shuffle sign while the queue
// is shuffled), the episode line, Cancel and the countdown or "Play Next".
// Nothing without a next episode.
Item {
    id: root

    property bool show: false
    property bool hasNextEpisode: false
    // "S1 E2 · Title", or the title alone.
    property string episodeLine
    property int countdown: -1
    property bool shuffled: false
    property bool pipActive: false
    property real rightInset: 0
    property PlayerChromeController chromeController: null
    readonly property alias cancelButton: actions.secondaryButton
    readonly property alias confirmButton: actions.primaryButton
    signal cancel
    signal playNext

    anchors.fill: parent

    VideoPlayerPromptShell {
        show: root.show && root.hasNextEpisode
        pipActive: root.pipActive
        rightInset: root.rightInset
        chromeController: root.chromeController
        focusNodes: [root.cancelButton.FocusNode, root.confirmButton.FocusNode]

        Row {
            spacing: 6

            Text {
                text: Texts.current.videoControls.nextEpisode
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 13
            }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.shuffled
                icon: 0xE043
                size: 14
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
        Text {
            objectName: "playNextEpisodeLine"
            width: parent.width
            text: root.episodeLine
            color: "white"
            font.pixelSize: 16
            font.bold: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        VideoPlayerPromptActions {
            id: actions

            secondaryLabel: Texts.current.common.cancel
            primaryLabel: root.countdown >= 1 ? String(root.countdown) : Texts.current.videoControls.playNext
            primaryIcon: root.countdown >= 1 ? 0xE037 : 0
            onSecondaryPressed: root.cancel()
            onPrimaryPressed: root.playNext()
        }
    }
}
