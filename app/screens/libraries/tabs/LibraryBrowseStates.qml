import QtQuick
import Zorvan

// What the browse tab shows instead of its items (the tab's contentState
// decides): a spinner while nothing is known, the folder tree of the
// "folders" grouping, an empty library, no match for the filters with
// "Reset filters", or a failed load with its retry. The tab's first-item
// focus node moves into the one shown and hands the focus on to its first
// control: the tree's first row, the reset or the retry button.
Item {
    id: root

    required property LibraryBrowseTabState tab
    // A LibraryBrowseTabState.Content.
    readonly property int shown: tab.contentState
    readonly property Item anchor: tab.cellFocusAnchor(0)
    readonly property bool anchorFocused: tab.focusNodes.focusRevision >= 0 && tab.focusNodes.isNodeFocused(anchor)
    readonly property Item host: shown === LibraryBrowseTabState.Content.folders ? folderTree.item
                                 : shown === LibraryBrowseTabState.Content.emptyFiltered ? emptyState
                                 : shown === LibraryBrowseTabState.Content.error ? errorState : null

    visible: shown !== LibraryBrowseTabState.Content.items

    function placeAnchor() {
        if (anchor && host)
            anchor.parent = host;
    }
    function handOnFocus() {
        if (!anchorFocused)
            return;
        if (shown === LibraryBrowseTabState.Content.folders && folderTree.item)
            folderTree.item.focusFirstRow();
        else if (host)
            host.focusAction();
    }

    onHostChanged: placeAnchor()
    // After the focus change that gave the anchor the focus has run its course.
    onAnchorFocusedChanged: if (anchorFocused) Qt.callLater(handOnFocus)
    Component.onCompleted: placeAnchor()

    LoadingIndicatorBox {
        anchors.centerIn: parent
        visible: root.shown === LibraryBrowseTabState.Content.progress
    }

    Loader {
        id: folderTree

        anchors.fill: parent
        active: root.shown === LibraryBrowseTabState.Content.folders && root.tab.folderTree !== null
        sourceComponent: FolderTreeView {
            tree: root.tab.folderTree
            navigateUpCallback: function() { root.tab.navigateToChips() }
            navigateLeftCallback: function() { root.tab.navigateToSidebar() }
            backCallback: function() { root.tab.navigateBack() }
            // The tree's rows arrive after the focus was asked for.
            onRowsShownChanged: if (rowsShown && root.anchorFocused) focusFirstRow()
        }
    }

    SliverEmptyState {
        id: emptyState

        objectName: "browseEmptyState"
        readonly property bool filtered: root.shown === LibraryBrowseTabState.Content.emptyFiltered

        visible: root.shown === LibraryBrowseTabState.Content.empty || filtered
        anchors.centerIn: parent
        width: parent.width
        icon: root.tab.emptyIcon
        message: root.tab.emptyMessage
        actionLabel: filtered ? Texts.current.libraries.resetFilters : ""
        actionIcon: 0xE5D5
        actionCallback: filtered ? function() { root.tab.options.resetFilters() } : null
        navigateUpCallback: function() { root.tab.navigateToChips() }
        navigateLeftCallback: function() { root.tab.navigateToSidebar() }
        backCallback: function() { root.tab.navigateBack() }
    }

    // A failed load with nothing loaded: the message and its retry.
    SliverErrorState {
        id: errorState

        objectName: "browseErrorState"
        visible: root.shown === LibraryBrowseTabState.Content.error
        anchors.centerIn: parent
        width: parent.width
        message: root.tab.errorMessage
        retryCallback: function() { root.tab.retryLoad() }
        navigateUpCallback: function() { root.tab.navigateToChips() }
        navigateLeftCallback: function() { root.tab.navigateToSidebar() }
        backCallback: function() { root.tab.navigateBack() }
    }
}
