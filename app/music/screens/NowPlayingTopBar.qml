import QtQuick
import Zorvan

// The top bar of the portrait and wide layouts: the close chevron, the
// playing-from line centred, the overflow menu at the right. Both buttons are
// pointer-only; the D-pad skips them and Back closes the screen.
Item {
    id: bar

    required property NowPlayingScreenState screen

    height: 56

    NowPlayingPointerButton {
        id: closeButton

        objectName: "now_playing_close"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        icon: 0xE5CF
        tooltip: Texts.current.common.close
        onClicked: bar.screen.close()
    }
    Text {
        objectName: "now_playing_playing_from"
        anchors.left: closeButton.right
        anchors.right: overflow.left
        anchors.margins: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: text.length > 0
        text: bar.screen.playingFromText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 13
        font.family: FocusTheme.fontFamily
        color: FocusTheme.textMuted
    }
    NowPlayingPointerButton {
        id: overflow

        objectName: "now_playing_overflow"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        icon: 0xE5D4
        tooltip: Texts.current.common.showMenu
        onClicked: bar.screen.showOverflowMenu(overflow)
    }
}
