import QtQuick
import Zorvan

// The page of one playlist (PlaylistDetailScreenState): the shared frame;
// a smart playlist shows the card grid, any other the editable rows, whose
// list node ("playlist_list") takes the keys. A row dragged by its handle is
// moved in the model; the drop reports the final index.
ListDetailPage {
    id: root

    required property PlaylistDetailScreenState screen

    objectName: "playlistDetailScreen"
    page: screen
    continuationRow: screen.continuationRow
    continuationError: screen.continuationError
    retryAnchor: screen.retryFocusAnchor
    onRetryContinuation: screen.retryContinuation()
    titleExtra: screen.isSmart ? smartLine : null
    content: screen.isSmart || screen.stateRow !== ListPageRowModel.None ? null : editable

    Component {
        id: smartLine

        Row {
            spacing: 4

            AppIcon {
                icon: 0xE65F
                size: 12
                color: FocusTheme.primary
            }
            Text {
                text: root.screen.smartLabel
                color: FocusTheme.primary
                font.pixelSize: 11
            }
        }
    }

    Component {
        id: editable

        Item {
            id: editor

            width: root.width
            height: Math.max(200, root.height - 64)

            Item {
                id: listNodeHolder

                anchors.fill: parent
                Component.onCompleted: root.screen.listFocusAnchor.parent = listNodeHolder
            }
            Connections {
                target: root.screen.listFocusAnchor.FocusNode

                function onHasFocusChanged() {
                    root.screen.listFocusChanged(root.screen.listFocusAnchor.FocusNode.hasFocus);
                }
            }
            Connections {
                target: root.screen

                function onEnsureRowVisibleRequested(row) {
                    const target = root.screen.rowScrollTarget(row, rowsView.contentY - rowsView.originY,
                                                               rowsView.height,
                                                               rowsView.contentHeight - rowsView.height);
                    if (target < 0)
                        return;
                    rowScroll.to = rowsView.originY + target;
                    rowScroll.restart();
                }
            }
            NumberAnimation {
                id: rowScroll

                target: rowsView
                property: "contentY"
                duration: 200
                easing.type: Easing.OutCubic
            }

            ListView {
                id: rowsView

                objectName: "playlistRows"
                anchors.fill: parent
                clip: true
                model: root.screen.rows
                moveDisplaced: Transition {
                    NumberAnimation {
                        properties: "y"
                        duration: 150
                    }
                }
                delegate: PlaylistItemCard {
                    id: rowItem

                    required property int index

                    width: rowsView.width
                    onHandlePressed: dragState.start(index)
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
                enabled: dragState.from >= 0
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: {
                    if (!active && dragState.from >= 0) {
                        const to = Math.max(0, Math.min(rowsView.count - 1,
                                            rowsView.indexAt(10, centroid.position.y + rowsView.contentY)));
                        if (to >= 0 && to !== dragState.from)
                            root.screen.onReorder(dragState.from, to);
                        dragState.from = -1;
                    }
                }
            }
        }
    }
}
