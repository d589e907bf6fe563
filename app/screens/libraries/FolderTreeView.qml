import QtQuick
import Zorvan

// The folder tree of a library (FolderTreeViewState decides): a spinner, the
// error with Retry, "No folders found", or the open rows indented by depth.
// Up and Down walk the rows; Up from the first row, Left and Back go where
// the host's callbacks say.
Item {
    id: root

    property FolderTreeViewState tree: null
    property var navigateUpCallback: null
    property var navigateLeftCallback: null
    property var backCallback: null
    // A FolderTreeViewState.Mode; -1 without a tree.
    readonly property int mode: tree ? tree.mode : -1
    readonly property bool rowsShown: mode === FolderTreeViewState.Mode.rows && list.count > 0

    objectName: "folderTreeView"

    // Focuses the row at `index` (the retry button when the tree failed).
    function focusRow(index) {
        if (mode === FolderTreeViewState.Mode.error)
            return errorState.focusAction();
        if (index < 0 || index >= list.count)
            return false;
        list.positionViewAtIndex(index, ListView.Contain);
        const row = list.itemAtIndex(index);
        return row ? row.requestFocus() : false;
    }
    function focusFirstRow() {
        return focusRow(0);
    }
    function call(callback) {
        if (callback)
            callback();
    }

    LoadingIndicatorBox {
        anchors.centerIn: parent
        visible: root.mode === FolderTreeViewState.Mode.loading
        size: 40
    }
    ErrorStateWidget {
        id: errorState

        objectName: "folderTreeError"
        anchors.fill: parent
        visible: root.mode === FolderTreeViewState.Mode.error
        message: root.tree ? root.tree.rootError : ""
        icon: 0xE000
        retryCallback: root.mode === FolderTreeViewState.Mode.error ? function() { root.tree.retry() } : null
        navigateUpCallback: root.navigateUpCallback
        navigateLeftCallback: root.navigateLeftCallback
        backCallback: root.backCallback
    }
    EmptyStateWidget {
        objectName: "folderTreeEmpty"
        anchors.fill: parent
        visible: root.mode === FolderTreeViewState.Mode.empty
        message: Texts.current.libraries.noFoldersFound
        icon: 0xE2C8
    }
    ListView {
        id: list

        objectName: "folderTreeRows"
        anchors.fill: parent
        visible: root.mode === FolderTreeViewState.Mode.rows
        clip: true
        model: root.tree ? root.tree.rows : null
        delegate: FocusableWrapper {
            id: row

            required property var model
            required property int index

            objectName: "folderRow_" + model.key
            width: list.width
            height: model.entry.isFolder ? 48 : 88
            useBackgroundFocus: true
            autoScroll: true
            semanticLabel: model.title
            onSelect: root.tree.activateRow(model.key)
            onNavigateUp: if (index === 0) root.call(root.navigateUpCallback); else root.focusRow(index - 1)
            onNavigateDown: root.focusRow(index + 1)
            onNavigateLeft: root.call(root.navigateLeftCallback)
            onBack: root.call(root.backCallback)

            // Under the row's buttons: a click elsewhere on the row selects it.
            MouseArea {
                objectName: "folderRowClick"
                anchors.fill: parent
                onClicked: row.select()
            }

            Row {
                x: 16 + 24 * row.model.depth
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Item {
                    width: 24
                    height: 24
                    visible: row.model.entry.isExpandable
                    anchors.verticalCenter: parent.verticalCenter

                    LoadingIndicatorBox {
                        anchors.centerIn: parent
                        visible: row.model.isLoading
                        size: 16
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !row.model.isLoading
                        icon: row.model.isExpanded ? 0xE5CF : 0xE5CC
                        size: 20
                        color: FocusTheme.text
                    }
                }
                AppIcon {
                    visible: row.model.entry.isFolder
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xE2C7
                    size: 22
                    color: FocusTheme.primary
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: list.width - 160 - 24 * row.model.depth

                    Text {
                        width: parent.width
                        text: row.model.title
                        color: FocusTheme.text
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        visible: text.length > 0
                        width: parent.width
                        text: row.model.entry.subtitle
                        color: FocusTheme.textMuted
                        opacity: 0.85
                        font.pixelSize: 13
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        visible: text.length > 0
                        width: parent.width
                        text: row.model.entry.metadata
                        color: FocusTheme.textMuted
                        opacity: 0.7
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
            Row {
                visible: row.model.entry.canPlay
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter

                FocusableButton {
                    objectName: "folderPlay"
                    filled: false
                    icon: 0xE037
                    onPressed: root.tree.playRow(row.model.key, false)
                }
                FocusableButton {
                    objectName: "folderShuffle"
                    filled: false
                    icon: 0xE043
                    onPressed: root.tree.playRow(row.model.key, true)
                }
            }
        }
    }
}
