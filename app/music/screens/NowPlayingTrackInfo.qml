import QtQuick
import Zorvan

// The title and, when there is one, the artist (tapping it opens the
// artist's page), centred in portrait and start-aligned in the wide layout.
Column {
    id: info

    required property NowPlayingScreenState screen
    property bool centred: true

    spacing: 2

    Text {
        objectName: "now_playing_title"
        width: info.width
        text: info.screen.title
        textFormat: Text.PlainText
        horizontalAlignment: info.centred ? Text.AlignHCenter : Text.AlignLeft
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 24
        font.weight: Font.DemiBold
        font.family: FocusTheme.fontFamily
        color: FocusTheme.text
    }
    Text {
        objectName: "now_playing_artist"
        width: info.width
        visible: text.length > 0
        text: info.screen.artist
        textFormat: Text.PlainText
        horizontalAlignment: info.centred ? Text.AlignHCenter : Text.AlignLeft
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 14
        font.family: FocusTheme.fontFamily
        color: FocusTheme.textMuted

        ClickableCursor {
            anchors.fill: parent
            clickable: info.screen.canOpenArtist
        }
        TapHandler {
            onTapped: info.screen.openArtist()
        }
    }
}
