import QtQuick
import Zorvan

// The server live TV screen (LiveTvScreenState decides): the app bar with the
// tab chips (its title without the side rail) and the actions, then the
// loading, error or no-channels state, or the current tab.
Item {
    id: root

    required property LiveTvScreenState screen
    // Shown in place of the title, or beside the tab chips in the side
    // navigation layout (the Live TV source pill); none by default.
    property Component sourceControl: null
    // How far the page reaches past the window's right edge while the side
    // rail is wide (SideNavigationContent.overhang): the header's actions
    // draw that much further left, inside the window.
    property real overhang: 0

    objectName: "liveTvScreen"

    Item {
        id: appBar

        objectName: "liveTvAppBar"
        width: parent.width
        height: 64

        Text {
            objectName: "liveTvTitle"
            visible: !root.screen.usesSideNavigation && !root.sourceControl
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: root.screen.title
            color: FocusTheme.text
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        Loader {
            id: sourceControlHolder

            objectName: "liveTvSourceControl"
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            active: root.sourceControl !== null
            sourceComponent: root.sourceControl
        }
        TabChipStrip {
            objectName: "liveTvTabChips"
            visible: root.screen.usesSideNavigation
            x: sourceControlHolder.item ? sourceControlHolder.x + sourceControlHolder.width + 16 : 24
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(contentWidth, parent.width - x - actions.width - 40)
            labels: root.screen.tabLabels
            currentIndex: root.screen.currentTab
            onChipCreated: (index, chip) => {
                if (root.screen.usesSideNavigation)
                    root.screen.attachTabChip(index, chip);
            }
            onChipAction: (index, key) => root.screen.chipAction(index, key)
        }
        FocusableActionBar {
            id: actions

            objectName: "liveTvActions"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            transform: Translate {
                x: -root.overhang
            }
            spacing: 8
            onNavigateDown: root.screen.appBarDown()
            onNavigateLeft: root.screen.appBarLeft()
            onBack: root.screen.appBarBack()
            actions: {
                const shown = [];
                if (root.screen.showsFavoritesToggle)
                    shown.push(favoritesAction);
                if (root.screen.showsReorderFavorites)
                    shown.push(reorderAction);
                if (root.screen.showsRulesAction)
                    shown.push(rulesAction);
                shown.push(refreshAction);
                return shown;
            }
        }
    }

    Item {
        id: body

        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        LoadingIndicatorBox {
            anchors.centerIn: parent
            size: 40
            visible: root.screen.viewState === LiveTvScreenState.ViewState.loading
        }
        ErrorStateWidget {
            objectName: "liveTvError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: root.screen.viewState === LiveTvScreenState.ViewState.error
            message: root.screen.errorText
            icon: 0xE000
            retryLabel: Texts.current.common.retry
            retryCallback: function() { root.screen.retry() }
            navigateUpCallback: function() { root.screen.focusTabBar() }
            backCallback: function() { root.screen.goBackToSidebar() }
        }
        Text {
            objectName: "liveTvNoChannels"
            anchors.centerIn: parent
            visible: root.screen.viewState === LiveTvScreenState.ViewState.noChannels
            text: Texts.current.liveTv.noChannels
            color: FocusTheme.textMuted
            font.pixelSize: 16
        }
        Column {
            anchors.fill: parent
            visible: root.screen.viewState === LiveTvScreenState.ViewState.content

            TabChipStrip {
                objectName: "liveTvTabChipRow"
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
            // One page per tab: a tab is built the first time it is selected
            // and kept, hidden, while it stays a visible tab.
            Item {
                id: pages

                objectName: "liveTvPage"
                width: parent.width
                height: body.height - y

                TabPage {
                    kind: LiveTvScreenState.TabKind.guide
                    sourceComponent: root.screen.showsFavoritesEmptyState ? favoritesEmptyState : guideTab
                }
                TabPage {
                    kind: LiveTvScreenState.TabKind.whatsOn
                    sourceComponent: whatsOnTab
                }
                TabPage {
                    kind: LiveTvScreenState.TabKind.recordings
                    sourceComponent: recordingsTab
                }
            }
        }
    }

    component TabPage: Loader {
        id: tabPage

        required property int kind
        readonly property bool current: root.screen.currentTabKind === kind
        readonly property bool tabVisible: root.screen.visibleTabs.indexOf(kind) >= 0
        property bool visited: false

        onCurrentChanged: if (current) visited = true
        Component.onCompleted: visited = current
        anchors.fill: parent
        active: visited && tabVisible
        visible: current
    }

    Component {
        id: guideTab

        GuideTab {
            objectName: "liveTvGuideTab"
            Component.onCompleted: root.screen.attachGuideTab(this)
        }
    }
    Component {
        id: whatsOnTab

        WhatsOnTab {
            tabState: root.screen.whatsOn
        }
    }
    Component {
        id: recordingsTab

        RecordingsTab {
            objectName: "liveTvRecordingsTab"
            Component.onCompleted: tabState = root.screen.ensureRecordingsTab()
        }
    }
    Component {
        id: favoritesEmptyState

        Item {
            EmptyStateWidget {
                id: empty

                objectName: "liveTvFavoritesEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 480)
                message: Texts.current.liveTv.noFavoriteChannels
                subtitle: Texts.current.liveTv.noFavoriteChannelsHint
                icon: 0xE87D
                iconSize: 64
                actionIcon: 0xE87D
                actionLabel: Texts.current.liveTv.showAllChannels
                actionCallback: function() {
                    const button = empty.state_.actionButton;
                    root.screen.showAllChannels(button !== null && button.FocusNode.hasFocus);
                }
                navigateUpCallback: function() { root.screen.focusTabBar() }
                backCallback: function() { root.screen.goBackToSidebar() }
                Component.onCompleted: root.screen.attachEmptyStateButton(empty.state_.actionButton)
            }
        }
    }

    FocusableAction {
        id: favoritesAction

        actionId: "liveTvFavorites"
        icon: 0xE87D
        fill: root.screen.favoritesOnly ? 1 : 0
        size: 24
        tooltip: Texts.current.liveTv.favorites
        onPressed: root.screen.toggleFavoritesFilter()
    }
    FocusableAction {
        id: reorderAction

        actionId: "liveTvReorderFavorites"
        icon: 0xE8FE
        size: 24
        tooltip: Texts.current.liveTv.reorderFavorites
        onPressed: root.screen.reorderFavorites()
    }
    FocusableAction {
        id: rulesAction

        actionId: "liveTvProcessRules"
        icon: 0xF1C2
        size: 24
        tooltip: Texts.current.liveTv.processRecordingRules
        onPressed: root.screen.reevaluateRecordingRules()
    }
    FocusableAction {
        id: refreshAction

        actionId: "liveTvRefresh"
        icon: 0xE5D5
        size: 24
        tooltip: root.screen.refreshTooltip
        onPressed: root.screen.refreshFromAppBar()
    }

    Connections {
        target: root.screen

        function onAppBarFocusRequested() {
            actions.requestFocusOnFirst();
        }
    }
}
