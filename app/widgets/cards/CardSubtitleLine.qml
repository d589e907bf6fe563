import QtQuick
import Zorvan

// The line under a card's title: an episode row (the season as a detail link,
// then the rest) or one plain line.
Item {
    id: root

    required property MediaCardState card
    property bool keyboardMode: false
    property real fontSize: 11
    property real lineHeight: 1.1
    property color color: FocusTheme.textMuted

    implicitHeight: plain.visible ? plain.implicitHeight : (episodeRow.item ? episodeRow.item.implicitHeight : 0)
    height: card.subtitle.length > 0 ? implicitHeight : 0
    visible: card.subtitle.length > 0

    Text {
        id: plain

        width: parent.width
        visible: !root.card.subtitleIsEpisodeRow
        text: root.card.subtitle
        color: root.color
        font.pixelSize: root.fontSize
        lineHeight: root.lineHeight
        maximumLineCount: 1
        elide: Text.ElideRight
        textFormat: Text.PlainText
        Accessible.ignored: true
    }

    // The episode row is made only for an episode's card.
    Loader {
        id: episodeRow

        width: parent.width
        active: root.card.subtitleIsEpisodeRow
        sourceComponent: Row {
            id: row

            width: episodeRow.width

            ClickableText {
                id: season

                visible: root.card.subtitleSeasonIsLink
                keyboardMode: root.keyboardMode
                reachable: root.card.detailLinks
                hint: root.card.viewDetailsHint
                text: root.card.subtitleSeason
                color: root.color
                font.pixelSize: root.fontSize
                lineHeight: root.lineHeight
                onActivated: root.card.openDetails()
            }

            Text {
                visible: !root.card.subtitleSeasonIsLink
                text: root.card.subtitleSeason
                color: root.color
                font.pixelSize: root.fontSize
                lineHeight: root.lineHeight
                textFormat: Text.PlainText
                Accessible.ignored: true
            }

            Text {
                width: row.width - season.width
                text: root.card.subtitleRest
                color: root.color
                font.pixelSize: root.fontSize
                lineHeight: root.lineHeight
                maximumLineCount: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
        }
    }
}
