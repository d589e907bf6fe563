import QtQuick
import Zorvan

// The downloads tab (DownloadsScreenState decides): the app bar with the tab
// chips and the sync-rules action, the background-download banner's slot,
// then the four tab pages side by side; swiping a page switches the tab as
// its chip does.
Item {
    id: root

    required property DownloadsScreenState screen
    // How far the page reaches past the window's right edge while the side
    // rail is wide (SideNavigationContent.overhang): the header's actions
    // draw that much further left, inside the window.
    property real overhang: 0

    objectName: "downloadsScreen"

    Item {
        id: appBar

        objectName: "downloadsAppBar"
        width: parent.width
        height: 64

        Text {
            objectName: "downloadsTitle"
            visible: !root.screen.usesSideNavigation
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: root.screen.title
            color: FocusTheme.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        TabChipStrip {
            id: chips

            objectName: "downloadsTabChips"
            visible: root.screen.usesSideNavigation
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

            objectName: "downloadsActions"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            transform: Translate {
                x: -root.overhang
            }
            onNavigateDown: root.screen.syncRulesDown()
            onNavigateLeft: root.screen.syncRulesLeft()
            onBack: root.screen.syncRulesBack()
            actions: root.screen.showsSyncRulesAction ? [syncRulesAction] : []
        }
    }

    Column {
        id: body

        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        BackgroundDownloadWarningBanner {
            hasActiveDownloads: root.screen.hasActiveDownloads
        }
        TabChipStrip {
            objectName: "downloadsTabChipRow"
            visible: !root.screen.usesSideNavigation
            height: visible ? implicitHeight + 16 : 0
            x: 16
            width: parent.width - 32
            labels: root.screen.tabLabels
            currentIndex: root.screen.currentTab
            onChipCreated: (index, chip) => {
                if (!root.screen.usesSideNavigation)
                    root.screen.attachTabChip(index, chip);
            }
            onChipAction: (index, key) => root.screen.chipAction(index, key)
        }
        ListView {
            id: pages

            objectName: "downloadsPages"
            width: parent.width
            height: body.height - y
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: 250
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            currentIndex: root.screen.currentTab
            model: 4
            onCurrentIndexChanged: if (currentIndex !== root.screen.currentTab) root.screen.selectTab(currentIndex)

            delegate: Loader {
                required property int index

                width: pages.width
                height: pages.height
                sourceComponent: [manageTab, showsTab, moviesTab, musicTab][index]
            }
        }
    }

    Component {
        id: manageTab

        DownloadTreeList {
            tree: root.screen.tree
        }
    }
    Component {
        id: showsTab

        DownloadedMediaGrid {
            grid: root.screen.showsGrid
        }
    }
    Component {
        id: moviesTab

        DownloadedMediaGrid {
            grid: root.screen.moviesGrid
        }
    }
    Component {
        id: musicTab

        DownloadedMusicList {
            music: root.screen.music
        }
    }

    FocusableAction {
        id: syncRulesAction

        actionId: "downloadsSyncRules"
        icon: 0xF64C
        size: 24
        tooltip: root.screen.syncRulesTooltip
        onPressed: root.screen.openSyncRules()
    }

    Connections {
        target: root.screen

        function onAppBarFocusRequested() {
            actions.requestFocusOnFirst();
        }
    }
}
