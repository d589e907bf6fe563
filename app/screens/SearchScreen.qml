import QtQuick
import Zorvan

// The search tab: the title, the search field, then one body: a spinner while
// searching, the start, failed or no-results message, or the kind chips (two
// kinds or more) over the result cards. `body` is its SearchTabBody; the
// state (SearchScreenState) decides everything.
Item {
    id: root

    required property var body
    readonly property SearchScreenState screen: body ? body.searchScreen : null

    objectName: "searchScreen"

    // The main screen keeps every tab's body alive: the field takes the focus
    // when the main screen hands it to the tab (focusActiveTabIfReady).
    Component.onCompleted: {
        if (body && body.attachView)
            body.attachView(root);
    }

    TextEditingController {
        id: controller

        onValueChanged: if (root.screen) root.screen.searchText = text
    }

    Connections {
        target: root.screen

        function onFieldFocusRequested(withoutOpening) {
            field.requestFocus();
        }
        function onFieldTextRequested(text) {
            if (controller.text !== text)
                controller.text = text;
        }
        function onFirstResultFocusRequested() {
            results.positionViewAtIndex(0, ListView.Center);
        }
    }

    Text {
        id: title

        x: 24
        y: 16
        text: Texts.current.common.search
        color: FocusTheme.text
        font.pixelSize: 28
        font.weight: Font.Bold
    }

    SearchInputField {
        id: field

        x: 24
        y: title.y + title.height + 16
        width: Math.min(root.width - 48, 720)
        height: 48
        controller: controller
        hintText: Texts.current.search.hint
        focusLabel: "Search"
        hasText: root.screen ? root.screen.hasSearchText : false
        onNavigateLeft: root.screen.focusSideRail()
        onNavigateDown: root.screen.navigateDownFromField()
        onSubmitted: root.screen.submit()
        onBack: root.screen.handleFieldBack()
        Component.onCompleted: if (root.screen) root.screen.searchFocusAnchor.parent = field.field
    }

    Item {
        id: content

        anchors.top: field.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        LoadingIndicatorBox {
            anchors.centerIn: parent
            size: 36
            visible: root.screen && root.screen.body === SearchScreenState.Body.searching
        }

        Column {
            objectName: "searchMessage"
            anchors.centerIn: parent
            spacing: 8
            visible: root.screen && [SearchScreenState.Body.start, SearchScreenState.Body.failed,
                                                 SearchScreenState.Body.noResults].indexOf(root.screen.body) >= 0

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: root.screen && root.screen.body === SearchScreenState.Body.failed ? 0xE000 : 0xE8B6
                size: 56
                color: FocusTheme.textMuted
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                color: FocusTheme.text
                font.pixelSize: 20
                text: !root.screen ? "" : root.screen.body === SearchScreenState.Body.start ? Texts.current.search.searchYourMedia
                                        : root.screen.body === SearchScreenState.Body.failed ? Texts.current.explore.searchFailed
                                        : Texts.current.messages.noResultsFound
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                color: FocusTheme.textMuted
                font.pixelSize: 14
                visible: text !== ""
                text: !root.screen ? "" : root.screen.body === SearchScreenState.Body.start ? Texts.current.search.enterTitleActorOrKeyword
                                        : root.screen.body === SearchScreenState.Body.noResults ? Texts.current.search.tryDifferentTerm : ""
            }
        }

        ListView {
            id: chips

            objectName: "searchKindChips"
            x: 24
            width: parent.width - 48
            height: visible ? 44 : 0
            orientation: ListView.Horizontal
            spacing: 8
            visible: root.screen && root.screen.body === SearchScreenState.Body.results && root.screen.kindChips.count > 0
            model: root.screen ? root.screen.kindChips : null
            delegate: FocusableTabChip {
                id: chip

                required property var entry
                required property int index

                objectName: "searchKindChip:" + entry.kind
                label: entry.label
                selected: entry.selected
                Component.onCompleted: root.screen.chipFocusAnchor(entry.kind).parent = chip
                onSelect: root.screen.selectKindFilter(entry.kind)
                onNavigateLeft: index === 0 ? root.screen.focusSideRail()
                                            : chips.itemAtIndex(index - 1).requestFocus()
                onNavigateRight: if (index < chips.count - 1) chips.itemAtIndex(index + 1).requestFocus()
                onNavigateUp: field.requestFocus()
                onNavigateDown: if (root.screen.shownCount > 0) root.screen.firstResultFocusAnchor.FocusNode.requestFocus()
                onBack: root.screen.focusSideRail()
            }
        }

        ListView {
            id: results

            objectName: "searchResults"
            anchors.top: chips.visible ? chips.bottom : parent.top
            anchors.topMargin: chips.visible ? 8 : 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            visible: root.screen && root.screen.body === SearchScreenState.Body.results
            model: visible ? root.screen.shownCount : 0
            spacing: 4
            leftMargin: 16
            rightMargin: 16
            delegate: FocusableMediaCard {
                id: cardItem

                required property int index

                objectName: "searchResult:" + index
                width: results.width - 32
                height: card ? card.listPosterHeight + 16 : 121
                card: root.screen.cardAt(index)
                disableScale: true
                Component.onCompleted: if (index === 0) root.screen.firstResultFocusAnchor.parent = cardItem
                onNavigateLeft: root.screen.focusSideRail()
                onNavigateUp: index === 0 ? root.screen.navigateUpFromFirstResult() : results.itemAtIndex(index - 1).requestFocus()
            }
        }
    }
}
