import QtQuick
import Zorvan

// The lyrics pane of the now-playing screen (its inputs: lyrics_view.h). A
// progress indicator while the lyrics load, the lines in a scrolling column,
// or the empty state. Synced lines follow the playback: the line being sung
// is bold and bright and is kept at 40% of the height; the rules live in
// LyricsViewState, this view only scrolls where it is told to.
LyricsViewState {
    id: root

    objectName: "lyricsView"

    onRevealRequested: function (index, durationMs) {
        const line = lineRepeater.itemAt(index)
        if (line)
            scrollTo(root.revealOffset(line.y, line.height, scroller.height, scroller.contentHeight), durationMs)
    }
    onScrollByRequested: function (delta, durationMs) {
        const limit = Math.max(0, scroller.contentHeight - scroller.height)
        scrollTo(Math.max(0, Math.min(limit, scroller.contentY + delta)), durationMs)
    }

    function scrollTo(target, duration) {
        scrollAnimation.stop()
        if (duration <= 0) {
            scroller.contentY = target
            return
        }
        scrollAnimation.to = target
        scrollAnimation.duration = duration
        scrollAnimation.start()
    }

    LoadingIndicatorBox {
        objectName: "lyricsLoading"
        visible: root.section === LyricsViewState.Section.loading
        anchors.centerIn: parent
        size: 32
    }

    StateMessageWidget {
        objectName: "lyricsEmpty"
        visible: root.section === LyricsViewState.Section.empty
        anchors.fill: parent
        icon: 0xEC0B
        iconSize: 48
        title: Texts.current.music.noLyrics
    }

    Flickable {
        id: scroller

        objectName: "lyricsScroller"
        visible: root.section === LyricsViewState.Section.lines
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        onDraggingChanged: if (dragging) root.userScrolled()
        onContentYChanged: if (dragging) root.userScrolled()

        NumberAnimation {
            id: scrollAnimation

            target: scroller
            property: "contentY"
            easing.type: Easing.OutCubic
        }

        Column {
            id: column

            width: scroller.width

            Repeater {
                id: lineRepeater

                model: root.lines

                delegate: Item {
                    id: line

                    required property int index
                    required property string text
                    required property bool hasStart
                    readonly property bool active: root.synced && index === root.activeIndex
                    readonly property bool focusShown: root.paneFocused && root.keyboardMode && root.synced
                                                       && index === root.focusedIndex

                    objectName: "lyricLine" + index
                    width: column.width
                    height: label.implicitHeight + 16

                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        radius: FocusTheme.radiusMedium
                        color: FocusTheme.backgroundFocusColor
                        opacity: line.focusShown ? 1 : 0

                        Behavior on opacity {
                            NumberAnimation {
                                duration: FocusTheme.animationDuration
                            }
                        }
                    }

                    Text {
                        id: label

                        anchors.verticalCenter: parent.verticalCenter
                        x: 16
                        width: parent.width - 32
                        text: line.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font.family: FocusTheme.fontFamily
                        font.pixelSize: 18
                        font.weight: line.active ? Font.DemiBold : Font.Normal
                        lineHeight: 1.4
                        color: line.active || !root.synced ? FocusTheme.text : FocusTheme.textMuted
                    }

                    TapHandler {
                        onTapped: root.tapLine(line.index)
                    }
                }
            }
        }
    }
}
