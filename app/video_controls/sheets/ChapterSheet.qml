import QtQuick
import QtQuick.Controls
import Zorvan

// The chapters of the playing item; the chapter playing is marked.
ChapterSheetState {
    id: root

    texts: Texts.current
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    BaseVideoControlSheet {
        id: frame

        anchors.fill: parent
        title: Texts.current.videoControls.chapters
        icon: 0xE98B

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 32
            bottomPadding: 32
            visible: !root.chaptersLoaded
        }
        Text {
            width: parent.width
            topPadding: 32
            bottomPadding: 32
            horizontalAlignment: Text.AlignHCenter
            visible: root.chaptersLoaded && root.rows.count === 0
            text: Texts.current.videoControls.noChaptersAvailable
            color: FocusTheme.textMuted
        }
        SheetSelectionColumn {
            objectName: "chapterList"
            width: parent.width
            visible: root.chaptersLoaded && root.rows.count > 0
            model: root.rows
            initialIndex: root.currentIndex
            delegate: FocusableListTile {
                required property var entry
                required property int index
                readonly property bool current: index === root.currentIndex

                objectName: "chapterRow" + index
                width: ListView.view.width
                dense: true
                selected: current
                title: entry.label
                subtitle: entry.start
                leading: entry.thumb.length > 0 ? thumbnail : null
                trailing: current ? badge : null
                onTapped: root.selectChapter(index)

                Component {
                    id: thumbnail

                    MediaSelectorThumbnail {
                        implicitWidth: 60
                        implicitHeight: 34
                        cornerRadius: 4
                        isSelected: current
                        selectedColor: FocusTheme.primary
                        serverId: root.serverId
                        imagePath: entry.thumb
                        localFilePath: entry.localFile
                    }
                }
                Component {
                    id: badge

                    AppIcon {
                        icon: 0xE1C4
                        size: 20
                        color: FocusTheme.primary
                    }
                }
            }
        }
    }
}
