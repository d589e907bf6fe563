import QtQuick
import Zorvan

// One playlist's settings: server information, the playlist's facts,
// reload, edit, auto-refresh, its guides, the guide's time offset and delete.
// PlaylistSettingsScreenState holds them; a playlist gone shows an empty page.
FocusedScrollScaffold {
    id: root

    required property string playlistId
    property PlaylistSettingsScreenState screen: IptvScreens.createPlaylistSettingsScreenState(playlistId, root)
    readonly property bool shown: screen && screen.exists

    objectName: "PlaylistSettingsScreen"
    title: shown ? screen.name : ""

    Component.onCompleted: if (screen) screen.attachView(root)

    Connections {
        target: root.screen

        function onCloseRequested() {
            const navigator = DesktopAppBarSections.navigatorOf(root);
            if (navigator)
                navigator.pop();
        }
    }

    component Heading: Text {
        width: parent ? parent.width : 0
        topPadding: 16
        leftPadding: 16
        font.pixelSize: 13
        font.letterSpacing: 0.6
        color: FocusTheme.textMuted
    }
    component Info: Item {
        property string label
        property string value
        property color valueColor: FocusTheme.textMuted

        width: parent ? parent.width : 0
        height: 36

        Text {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            color: FocusTheme.text
            font.pixelSize: 16
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 220)
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            text: parent.value
            color: parent.valueColor
            font.pixelSize: 16
        }
    }

    Component {
        id: autoRefreshSheet

        Column {
            property var choices: root.screen.autoRefreshChoices

            width: 560

            Repeater {
                model: parent.choices

                FocusableListTile {
                    id: choiceRow

                    required property string modelData
                    required property int index

                    objectName: "AutoRefresh:" + index
                    width: parent.width
                    title: modelData
                    autofocus: index === root.screen.autoRefreshIndex
                    trailing: index === root.screen.autoRefreshIndex ? check : null
                    onTapped: {
                        root.screen.setAutoRefresh(index);
                        DesktopAppBarSections.navigatorOf(choiceRow).pop();
                    }
                }
            }
        }
    }
    Component {
        id: offsetSheet

        ListView {
            width: 560
            implicitHeight: root.height * 0.6
            clip: true
            model: root.screen.offsetChoices
            header: Column {
                width: parent ? parent.width : 0
                padding: 16

                Text {
                    text: Texts.current.iptv.timeOffset
                    color: FocusTheme.text
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                Text {
                    text: Texts.current.iptv.timeOffsetHint
                    color: FocusTheme.textMuted
                    font.pixelSize: 15
                }
            }
            delegate: FocusableListTile {
                id: offsetRow

                required property int minutes
                required property string label
                required property int index

                objectName: "Offset:" + minutes
                width: ListView.view ? ListView.view.width : 0
                title: label
                autofocus: minutes === root.screen.offsetMinutes
                trailing: minutes === root.screen.offsetMinutes ? check : null
                onTapped: {
                    root.screen.setOffset(minutes);
                    DesktopAppBarSections.navigatorOf(offsetRow).pop();
                }
            }
        }
    }
    Component {
        id: check

        AppIcon {
            icon: 0xe5ca // check
            color: "#F87171"
        }
    }

    Column {
        visible: root.shown
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2

        Heading {
            visible: root.screen.xtream
            text: Texts.current.iptv.serverInformation
        }
        Item {
            visible: root.screen.xtream && root.screen.accountView === PlaylistSettingsScreenState.AccountView.loading
            width: parent.width
            height: 24

            Rectangle {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 32
                height: 2
                color: FocusTheme.outline
            }
        }
        Row {
            visible: root.screen.xtream && root.screen.accountView === PlaylistSettingsScreenState.AccountView.failed
            leftPadding: 16
            spacing: 12

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.screen.accountError
                color: FocusTheme.destructive
                font.pixelSize: 15
            }
            FocusableButton {
                objectName: "PlaylistSettings:RetryAccount"
                text: Texts.current.common.retry
                filled: false
                onPressed: root.screen.retryAccount()
            }
        }
        Column {
            visible: root.screen.xtream && root.screen.accountView === PlaylistSettingsScreenState.AccountView.shown
            width: parent.width

            Info {
                label: Texts.current.iptv.status
                value: root.screen.accountStatus
            }
            Info {
                label: Texts.current.iptv.connections
                value: root.screen.accountConnections
            }
            Info {
                label: Texts.current.iptv.expirationDate
                value: root.screen.accountExpiry
            }
            Info {
                label: Texts.current.iptv.trial
                value: root.screen.accountTrial
            }
        }

        Heading {
            text: Texts.current.iptv.playlistSection
        }
        Info {
            label: Texts.current.iptv.type
            value: root.screen.typeText
        }
        Info {
            label: Texts.current.iptv.server
            value: root.screen.host
        }
        Info {
            label: Texts.current.iptv.channels
            value: root.screen.channelsText
        }
        Info {
            label: Texts.current.iptv.categories
            value: root.screen.categoriesText
        }
        Info {
            label: Texts.current.iptv.lastUpdated
            value: root.screen.lastUpdatedText
        }
        Info {
            visible: root.screen.lastErrorText.length > 0
            label: Texts.current.iptv.lastError
            value: root.screen.lastErrorText
            valueColor: root.screen.lastErrorSoft ? FocusTheme.textMuted : FocusTheme.destructive
        }
        FocusableListTile {
            objectName: "PlaylistSettings:Reload"
            width: parent.width
            title: root.screen.reloadTitle
            subtitle: Texts.current.iptv.channelsAndGuide
            enabled: !root.screen.busy
            autofocus: true
            leading: Component {
                AppIcon {
                    icon: 0xe5d5 // refresh
                    color: FocusTheme.text
                }
            }
            onTapped: root.screen.reload()
        }
        FocusableListTile {
            objectName: "PlaylistSettings:Edit"
            width: parent.width
            title: Texts.current.iptv.editDetails
            onTapped: IptvScreens.openPage(root, "settings/AddPlaylistScreen", {
                                               "playlistId": root.playlistId
                                           })
        }
        FocusableListTile {
            objectName: "PlaylistSettings:AutoRefresh"
            width: parent.width
            title: Texts.current.iptv.autoRefresh
            subtitle: root.screen.autoRefreshText
            onTapped: IptvScreens.openSheet(root, autoRefreshSheet)
        }

        Heading {
            text: Texts.current.iptv.guideSection
        }
        Repeater {
            model: root.screen.sources

            FocusableSwitchListTile {
                id: guideSource

                required property string sourceId
                required property string label
                required property string status
                required property bool sourceEnabled
                required property bool removable
                required property int index

                objectName: "PlaylistSettings:Guide:" + index
                width: parent.width
                title: label
                subtitle: status
                checked: sourceEnabled
                leading: removable ? removeButton : null
                onToggled: on => root.screen.setSourceEnabled(sourceId, on)

                Component {
                    id: removeButton

                    FocusableButton {
                        icon: 0xe15b // remove_circle_outline
                        filled: false
                        semanticLabel: Texts.current.iptv.removeGuide
                        onPressed: root.screen.removeSource(guideSource.sourceId)
                    }
                }
            }
        }
        FocusableListTile {
            objectName: "PlaylistSettings:AddGuide"
            width: parent.width
            title: Texts.current.iptv.addGuide
            onTapped: root.screen.openAddGuide()
        }
        FocusableListTile {
            objectName: "PlaylistSettings:Offset"
            width: parent.width
            title: Texts.current.iptv.timeOffset
            subtitle: root.screen.offsetText
            onTapped: IptvScreens.openSheet(root, offsetSheet)
        }
        FocusableListTile {
            objectName: "PlaylistSettings:ReloadGuide"
            width: parent.width
            title: Texts.current.iptv.reloadGuide
            enabled: !root.screen.busy
            onTapped: root.screen.reloadGuide()
        }
        Item {
            width: 1
            height: 24
        }
        FocusableListTile {
            objectName: "PlaylistSettings:Delete"
            width: parent.width
            title: root.screen.deleteText
            enabled: !root.screen.deleting
            onTapped: root.screen.confirmDelete()
        }
    }
}
