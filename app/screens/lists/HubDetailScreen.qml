import QtQuick
import Zorvan

// The view-all page of a hub (HubDetailScreenState): the shared list page
// frame, the Sort action (it opens the sort sheet), the grid, and the
// continuation row below it. The next page of a paged hub loads when the view
// comes within one viewport of its end or a card of the last row takes the
// focus.
ListDetailPage {
    id: root

    required property HubDetailScreenState screen

    objectName: "hubDetailScreen"
    page: screen
    stateRow: screen.body
    continuationRow: screen.continuationRow
    continuationError: screen.continuationError
    retryAnchor: screen.retryFocusAnchor
    onRetryContinuation: screen.retryContinuation()
    // A card of the last row taking the focus asks for the next page.
    onCellFocused: index => {
        const count = screen.cellCount;
        if (count > 0 && index >= count - 1 - (count - 1) % columns)
            screen.lastRowFocused();
    }

    Connections {
        target: root.view

        function onContentYChanged() {
            const view = root.view;
            root.screen.maybeLoadNextHubPage(view.contentHeight - view.contentY - view.height, view.height);
        }
    }
}
