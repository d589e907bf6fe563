import QtQuick
import Zorvan

// The Manage tab's list (DownloadTreeView decides): the flattened tree of the
// profile's downloads, built lazily as rows scroll into view, or the centred
// "No downloads".
Item {
    id: root

    required property DownloadTreeView tree

    objectName: "downloadTreeView"

    Text {
        objectName: "downloadTreeEmpty"
        anchors.centerIn: parent
        visible: root.tree.isEmpty
        text: root.tree.emptyText
        color: FocusTheme.textMuted
        font.pixelSize: 16
    }

    ListView {
        id: list

        objectName: "downloadTreeList"
        anchors.fill: parent
        visible: !root.tree.isEmpty
        clip: true
        model: root.tree.rows
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: false

        delegate: DownloadTreeRow {
            required property int index

            width: list.width
            tree: root.tree
            row: index
        }
    }

    Connections {
        target: root.tree

        function onFirstItemFocusRequested() {
            Qt.callLater(() => {
                list.positionViewAtBeginning();
                const first = list.itemAtIndex(0);
                if (first)
                    first.focusRow();
            });
        }
    }
}
