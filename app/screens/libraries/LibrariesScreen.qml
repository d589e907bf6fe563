import QtQuick
import Zorvan

// The libraries page (LibrariesScreenState decides): the app bar with the tab
// chips or the library menu and the page actions, then the current tab, or
// the loading and empty states.
Item {
    id: root

    required property LibrariesScreenState screen
    // How far the page reaches past the window's right edge while the side
    // rail is wide (SideNavigationContent.overhang): the header's actions
    // draw that much further left, inside the window.
    property real overhang: 0

    objectName: "librariesScreen"

    Item {
        id: appBar

        objectName: "librariesAppBar"
        visible: root.screen.pageMode !== LibrariesScreenState.PageMode.tvRecommended || true
        width: parent.width
        height: 64

        Text {
            objectName: "librariesTitle"
            visible: root.screen.titleMode !== LibrariesScreenState.TitleMode.chips
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: root.screen.titleText
            color: FocusTheme.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        TabChipStrip {
            id: chips

            objectName: "librariesTabChips"
            visible: root.screen.titleMode === LibrariesScreenState.TitleMode.chips
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(contentWidth, parent.width - actions.width - 64)
            labels: root.screen.tabLabels
            currentIndex: root.screen.currentTab
            onChipCreated: (index, chip) => root.screen.attachTabChip(index, chip)
            onChipAction: (index, key) => root.screen.chipAction(index, key)
        }
        FocusableActionBar {
            id: actions

            objectName: "librariesActions"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            transform: Translate {
                x: -root.overhang
            }
            spacing: 4
            onNavigateDown: root.screen.focusCurrentTab()
            onNavigateLeft: root.screen.focusLastTabChip()
            // Manage while there are libraries; Library options on handheld browse tabs; Refresh always.
            actions: {
                const shown = [];
                if (root.screen.showsManageAction)
                    shown.push(manageAction);
                if (root.screen.showsLibraryOptionsAction)
                    shown.push(optionsAction);
                shown.push(refreshAction);
                return shown;
            }
        }
    }

    Item {
        id: body

        objectName: "librariesBody"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        LoadingIndicatorBox {
            anchors.centerIn: parent
            visible: root.screen.pageMode === LibrariesScreenState.PageMode.loading
            size: 40
        }
        EmptyStateWidget {
            objectName: "librariesEmpty"
            anchors.fill: parent
            visible: root.screen.pageMode === LibrariesScreenState.PageMode.empty
            message: root.screen.emptyMessage
            icon: 0xE02F
            actionLabel: root.screen.emptyOffersManage ? Texts.current.libraries.manageLibraries : ""
            actionCallback: root.screen.emptyOffersManage ? function() { root.screen.showLibraryManagementSheet() } : null
        }
        Repeater {
            model: root.screen.pageMode === LibrariesScreenState.PageMode.tabs
                   || root.screen.pageMode === LibrariesScreenState.PageMode.tvRecommended ? root.screen.tabs : null

            delegate: Loader {
                id: tabLoader

                required property int index
                required property var entry
                readonly property var tabState: entry.state ?? null

                anchors.fill: parent
                visible: index === root.screen.currentTab
                active: tabState !== null
                source: active ? Qt.resolvedUrl("tabs/" + ({
                    "recommended": "LibraryRecommendedTab.qml",
                    "browse": "LibraryBrowseTab.qml",
                    "collections": "LibraryCardGridTab.qml",
                    "playlists": "LibraryCardGridTab.qml"
                })[entry.name]) : ""
                onLoaded: if (item) item.tabState = Qt.binding(() => tabLoader.tabState)
            }
        }
    }

    FocusableAction {
        id: manageAction

        actionId: "manageLibraries"
        icon: 0xE8B8
        tooltip: Texts.current.libraries.manageLibraries
        onPressed: root.screen.showLibraryManagementSheet()
    }
    FocusableAction {
        id: optionsAction

        actionId: "libraryOptions"
        icon: 0xE429
        tooltip: Texts.current.libraries.libraryOptions
        onPressed: root.screen.showBrowseOptionsForCurrentTab()
    }
    FocusableAction {
        id: refreshAction

        actionId: "refresh"
        icon: 0xE5D5
        tooltip: Texts.current.common.refresh
        onPressed: root.screen.refreshSelectedLibraryTabs()
    }

    Connections {
        target: root.screen

        function onAppBarFocusRequested() {
            actions.requestFocusOnFirst();
        }
    }
}
