import QtQuick
import Zorvan

// The music queue's rows in play order (QueueListState decides): track rows
// keyed "<globalKey>#n", 56 high with 2 between them, opened with the current
// row at the top. Outside TV mode a long press picks a row up to drag it and
// a swipe from end to start removes it.
QueueListState {
    id: root

    objectName: "QueueList"
    implicitHeight: root.empty ? emptyText.implicitHeight + 24 : Math.min(list.contentHeight, 100000)

    Text {
        id: emptyText

        visible: root.empty
        x: 20
        y: 4
        width: root.width - 40
        text: Texts.current.messages.noItemsAvailable
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: FocusTheme.textMuted
    }

    ListView {
        id: list

        objectName: "QueueRows"
        visible: !root.empty
        anchors.fill: parent
        clip: true
        spacing: 2
        model: root.rows
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: dragState.from < 0
        Component.onCompleted: {
            root.attachFlickable(list);
            if (root.hasScrollPosition)
                list.contentY = Math.min(root.initialOffset, Math.max(0, list.contentHeight - list.height));
        }
        Component.onDestruction: root.attachFlickable(null)

        NumberAnimation {
            id: follow

            target: list
            property: "contentY"
            easing.type: Easing.OutQuad
        }

        delegate: Item {
            id: slot

            required property int index
            required property string rowKey
            required property TrackRowState row

            objectName: slot.rowKey
            width: list.width
            height: 56

            Rectangle {
                objectName: "dismiss:" + slot.rowKey
                anchors.fill: parent
                visible: content.x < 0
                radius: 20
                color: "#d32f2f"

                AppIcon {
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xE872
                    size: 20
                    color: "white"
                }
            }
            TrackRow {
                id: content

                objectName: slot.index === root.currentIndex ? "QueueCurrentRowFocus" : ""
                width: slot.width
                row: slot.row

                DragHandler {
                    id: swipeDrag

                    enabled: root.editable && dragState.from < 0
                    target: content
                    yAxis.enabled: false
                    xAxis.minimum: -content.width
                    xAxis.maximum: 0
                    onActiveChanged: {
                        if (active)
                            return;
                        if (content.x < -content.width * 0.4)
                            root.swipedAway(slot.index);
                        content.x = 0;
                    }
                }
                TapHandler {
                    enabled: root.editable
                    longPressThreshold: 0.5
                    onLongPressed: dragState.start(slot.index)
                }
            }
        }
    }

    QtObject {
        id: dragState

        property int from: -1

        function start(index) {
            from = index;
        }
    }

    DragHandler {
        target: null
        enabled: root.editable && dragState.from >= 0
        xAxis.enabled: false
        onActiveChanged: {
            if (!active && dragState.from >= 0) {
                const to = Math.max(0, Math.min(list.count - 1, list.indexAt(10, centroid.position.y + list.contentY)));
                root.reorder(dragState.from, to);
                dragState.from = -1;
            }
        }
    }

    onScrollRequested: (offset, durationMs) => {
        follow.stop();
        follow.to = offset;
        follow.duration = durationMs;
        follow.start();
    }
    onFocusCurrentRequested: {
        const item = list.itemAtIndex(root.currentIndex);
        if (item && item.children.length > 1)
            item.children[1].requestFocus();
    }
}
