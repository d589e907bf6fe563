import QtQuick
import Zorvan

// The strip of the item's chapters or of the play queue: the list's name (or,
// in touch mode with both lists, a tab bar) over a row of thumbnails; the
// current item is framed in white.
ContentStripState {
    id: root

    // The tabs: 0 chapters, 1 queue.
    readonly property bool large: Math.min(Screen.width, Screen.height) >= 600
    readonly property real itemWidth: large ? 200 : 120
    readonly property real thumbHeight: large ? 112 : 68

    texts: Texts.current
    implicitHeight: visible ? column.implicitHeight : 0
    visible: root.hasChapters || root.hasQueue

    Column {
        id: column

        width: parent.width
        spacing: 4

        Text {
            visible: root.focusable
            x: 12
            text: root.activeTab === 0 ? Texts.current.videoControls.chapters
                                                               : Texts.current.videoControls.queue
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Row {
            visible: !root.focusable && root.hasBothTabs
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24

            Repeater {
                model: [0, 1]

                Column {
                    required property int modelData
                    readonly property bool active: root.activeTab === modelData

                    Text {
                        text: modelData === 0 ? Texts.current.videoControls.chapters
                                                                        : Texts.current.videoControls.queue
                        color: parent.active ? "white" : Qt.rgba(1, 1, 1, 0.54)
                        font.pixelSize: 13
                        font.weight: parent.active ? Font.DemiBold : Font.Normal
                    }
                    Rectangle {
                        width: 40
                        height: 2
                        color: parent.active ? "white" : "transparent"
                    }
                    TapHandler {
                        onTapped: root.selectTab(modelData)
                    }
                }
            }
        }
        ListView {
            id: list

            width: parent.width
            height: root.focusable ? (root.large ? 186 : 122) : (root.large ? 170 : 106)
            orientation: ListView.Horizontal
            leftMargin: root.focusable ? 12 : 4
            rightMargin: leftMargin
            clip: !root.focusable
            model: root.itemCount
            currentIndex: Math.max(root.currentIndex, 0)
            highlightRangeMode: ListView.ApplyRange
            preferredHighlightBegin: width / 2 - (root.itemWidth + 12) / 2
            preferredHighlightEnd: width / 2 + (root.itemWidth + 12) / 2
            highlightMoveDuration: 0

            delegate: FocusableWrapper {
                id: entry

                required property int index
                readonly property bool current: index === root.currentIndex
                readonly property int tab: root.activeTab

                objectName: "stripItem" + index
                width: root.itemWidth + 12
                height: list.height
                canRequestFocus: root.focusable
                borderRadius: 6
                useBackgroundFocus: true
                focusScale: 1.02
                autoScroll: false
                onSelect: root.activate(index)
                Component.onCompleted: root.registerItem(tab, index, entry)
                onTabChanged: root.registerItem(tab, index, entry)

                Column {
                    x: 6
                    y: root.focusable ? 4 : 0
                    width: root.itemWidth
                    spacing: 4

                    MediaSelectorThumbnail {
                        objectName: "stripThumbnail" + entry.index
                        width: root.itemWidth
                        height: root.thumbHeight
                        serverId: root.itemServerId(entry.index)
                        imagePath: root.itemThumb(entry.index)
                        localFilePath: root.itemLocalFile(entry.index)
                        isSelected: entry.current
                        // Read again on every change of the strip (the setting included).
                        blurThumbnail: root.itemCount > 0 && root.itemBlurred(entry.index)
                    }
                    Text {
                        width: parent.width
                        text: root.itemTitle(entry.index)
                        color: "white"
                        font.pixelSize: root.large ? 13 : 11
                        font.weight: entry.current ? Font.DemiBold : Font.Normal
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        width: parent.width
                        text: root.itemSubtitle(entry.index)
                        color: entry.current ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: root.large ? 12 : 10
                        font.weight: entry.current ? Font.Medium : Font.Normal
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                TapHandler {
                    onTapped: root.activate(entry.index)
                }
            }
        }
    }
}
