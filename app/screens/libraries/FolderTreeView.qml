import QtQuick
import Zorvan

// The folder tree of a library (FolderTreeViewState decides): a spinner, the
// error with Retry, "No folders found", or the open rows indented by depth.
Item {
    id: root

    required property FolderTreeViewState tree

    objectName: "folderTreeView"

    LoadingIndicatorBox {
        anchors.centerIn: parent
        visible: root.tree.mode === "loading"
        size: 40
    }
    ErrorStateWidget {
        objectName: "folderTreeError"
        anchors.fill: parent
        visible: root.tree.mode === "error"
        message: root.tree.rootError
        icon: 0xE000
        retryCallback: root.tree.mode === "error" ? function() { root.tree.retry() } : null
    }
    EmptyStateWidget {
        objectName: "folderTreeEmpty"
        anchors.fill: parent
        visible: root.tree.mode === "empty"
        message: Texts.current.libraries.noFoldersFound
        icon: 0xE2C8
    }
    ListView {
        id: list

        objectName: "folderTreeRows"
        anchors.fill: parent
        visible: root.tree.mode === "rows"
        clip: true
        model: root.tree.rows
        delegate: FocusableWrapper {
            id: row

            required property var model

            objectName: "folderRow_" + model.key
            width: list.width
            height: model.entry.isFolder ? 48 : 88
            useBackgroundFocus: true
            autoScroll: true
            semanticLabel: model.title
            onSelect: root.tree.activateRow(model.key)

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
