import QtQuick
import Zorvan

// The view-all page of a hub (HubDetailScreenState): the shared list page
// frame, the Sort action, the grid, and the continuation row below it. The
// next page of a paged hub loads when the view comes within one viewport of
// its end.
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

    Connections {
        target: root.view

        function onContentYChanged() {
            const view = root.view;
            root.screen.maybeLoadNextHubPage(view.contentHeight - view.contentY - view.height, view.height);
        }
    }
}
