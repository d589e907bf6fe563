import QtQuick
import Zorvan

// A picker sheet of the guide: an optional header and subtitle, then one
// entry per row of `model` (roles title, icon, selected); the current entry
// is drawn in the accent colour with a check mark. Choosing an entry closes
// the sheet and gives its index. An entry may give `filled: false` for an
// outlined icon. By keys the sheet opens on the current entry, and the list
// follows the focus (Page Up and Page Down move it a page).
IptvSheet {
    id: root

    property var model: null
    property string header
    property string subtitle

    signal chosen(int index)

    onOpened: {
        // A picker's model may name its current entry (the guide's choices do).
        const current = root.model && root.model.selectedIndex !== undefined ? root.model.selectedIndex : -1;
        if (current < 0)
            return;
        list.positionViewAtIndex(current, ListView.Center);
        const entry = list.itemAtIndex(current);
        if (entry && entry.keyboardMode)
            entry.requestFocus();
    }

    Column {
        width: parent ? parent.width : 0
        spacing: 0

        Column {
            visible: root.header.length > 0
            width: parent.width
            padding: 20
            spacing: 4

            Text {
                text: root.header
                color: "white"
                font.pixelSize: 18
                font.weight: Font.Bold
            }
            Text {
                visible: root.subtitle.length > 0
                text: root.subtitle
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 15
            }
        }
        ListView {
            id: list

            objectName: "guideChoices"
            width: parent.width
            // Long lists (a provider's categories) scroll inside the sheet.
            height: Math.min(contentHeight, (root.parent ? root.parent.height * 0.9 : 600) - y - 60)
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            // A page of entries beyond each edge exists: the keys (a Down, a
            // Page Down) find the next ones there while the list scrolls to
            // the focused one. The page is the window's, not the list's own
            // height, which follows the entries made.
            cacheBuffer: root.parent ? root.parent.height : 600
            model: root.model

            delegate: IptvClickable {
                id: entry

                required property int index
                required property string title
                required property string icon
                required property bool selected
                // An entry may say `filled: false` for an outlined icon.
                required property var model

                objectName: "guideChoice_" + index
                width: ListView.view.width
                height: 52
                autoScroll: true
                onClicked: {
                    const chosen = entry.index;
                    root.closeThen(() => root.chosen(chosen));
                }

                Row {
                    x: 20
                    width: parent.width - 40
                    height: parent.height
                    spacing: 16

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: ({
                                "star": 0xE838,
                                "history": 0xE889,
                                "refresh": 0xE5D5,
                                "tune": 0xE429,
                                "play": 0xE037
                            })[entry.icon] || 0
                        fill: entry.model.filled === false ? 0 : 1
                        size: 22
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 80
                        text: entry.title
                        color: entry.selected ? "#F87171" : "white"
                        font.pixelSize: 17
                        elide: Text.ElideRight
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: entry.selected
                        icon: 0xE5CA
                        size: 20
                        color: "#F87171"
                    }
                }
            }
        }
    }
}
