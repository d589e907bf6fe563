import QtQuick
import Zorvan

// The search page of one catalog source: the field, then below it a progress
// indicator while a search runs, the prompt, failed or empty message, or the
// result cards. Every decision is CatalogSearchScreenState's (`screen`); Back
// closes the page.
FocusedScrollScaffold {
    id: root

    required property CatalogSearchScreenState screen
    readonly property int view: screen.view
    // What the page has below the app bar and the field.
    readonly property real bodyHeight: Math.max(240, root.height - 56 - 16 - field.height - 32)

    objectName: "CatalogSearchScreen"
    title: screen.title

    TextEditingController {
        id: controller

        onValueChanged: root.screen.searchText = text
    }

    Connections {
        target: root.screen

        function onFieldFocusRequested() {
            field.requestFocus();
        }
        function onFirstResultFocusRequested() {
            const first = results.itemAt(0);
            if (first)
                root.flickable.contentY = Math.max(0, Math.min(
                        root.flickable.contentHeight - root.flickable.height,
                        root.contentTop + resultList.y + first.y + first.height / 2 - root.flickable.height / 2));
        }
    }

    Item {
        width: parent.width
        height: field.height + 16

        SearchInputField {
            id: field

            objectName: "CatalogSearchField"
            x: 16
            y: 8
            width: Math.min(parent.width - 32, 720)
            height: 48
            controller: controller
            hintText: root.screen.title
            focusLabel: "CatalogSearch"
            hasText: root.screen.hasSearchText
            onNavigateDown: root.screen.navigateDownFromField()
            onSubmitted: root.screen.submit()
            onBack: root.goBack()
            Component.onCompleted: root.screen.searchFocusAnchor.parent = field.field
        }
    }

    Item {
        objectName: "CatalogSearchProgress"
        width: parent.width
        height: root.bodyHeight
        visible: root.view === CatalogSearchScreenState.View.searching

        LoadingIndicatorBox {
            anchors.centerIn: parent
            size: 36
        }
    }

    StateMessageWidget {
        objectName: "CatalogSearchMessage"
        width: parent.width
        height: root.bodyHeight
        visible: root.screen.messageIcon !== 0
        icon: root.screen.messageIcon
        iconSize: 80
        title: root.screen.message
    }

    Column {
        id: resultList

        objectName: "CatalogSearchResults"
        x: 16
        width: parent.width - 32
        topPadding: 16
        bottomPadding: 16
        spacing: 16
        visible: root.view === CatalogSearchScreenState.View.results

        Repeater {
            id: results

            model: root.screen.results

            delegate: FocusableMediaCard {
                id: cardItem

                required property int index
                required property MediaCardState resultCard
                required property string globalKey

                objectName: "CatalogSearchResult:" + globalKey
                card: resultCard
                width: resultList.width
                height: card ? card.listPosterHeight + 16 : 121
                disableScale: true
                Component.onCompleted: if (index === 0) root.screen.firstResultFocusAnchor.parent = cardItem
                onNavigateUp: {
                    if (index === 0)
                        root.screen.focusSearchField();
                    else
                        results.itemAt(index - 1).requestFocus();
                }
                onNavigateDown: if (index < results.count - 1) results.itemAt(index + 1).requestFocus()
            }
        }
    }
}
