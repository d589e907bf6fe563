import QtQuick
import Zorvan

// The play queue; the entry playing is marked.
QueueSheetState {
    id: root

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    BaseVideoControlSheet {
        id: frame

        anchors.fill: parent
        title: Texts.current.videoControls.queue
        icon: 0xE03C

        Text {
            width: parent.width
            topPadding: 32
            bottomPadding: 32
            horizontalAlignment: Text.AlignHCenter
            visible: root.rows.count === 0
            text: Texts.current.videoControls.noQueueItems
            color: FocusTheme.textMuted
        }
        SheetSelectionColumn {
            objectName: "queueList"
            width: parent.width
            visible: root.rows.count > 0
            model: root.rows
            initialIndex: root.currentIndex
            delegate: FocusableListTile {
                required property var entry
                required property int index
                readonly property bool current: index === root.currentIndex

                objectName: "queueRow" + index
                width: ListView.view.width
                dense: true
                selected: current
                title: entry.title
                subtitle: entry.subtitle
                leading: entry.thumb.length > 0 ? thumbnail : null
                trailing: current ? badge : null
                onTapped: root.selectItem(index)

                Component {
                    id: thumbnail

                    MediaSelectorThumbnail {
                        implicitWidth: 60
                        implicitHeight: 34
                        cornerRadius: 4
                        isSelected: current
                        selectedColor: FocusTheme.primary
                        serverId: entry.serverId
                        imagePath: entry.thumb
                        blurThumbnail: entry.blur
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
