import QtQuick
import Zorvan

// Connects a Jellyfin or Emby server: the addresses (typed, or a server found
// on the local network), the resolved server's card, user name and password
// or Quick Connect. Pushed as a page; it pops itself with true once the new
// connection is stored. The rules live in AddJellyfinScreenState.
FocusedScrollScaffold {
    id: root

    // "jellyfin" or "emby".
    property string dialect: "jellyfin"
    // The profile that receives the connection; empty: the active one.
    property string profileId: ""
    property AddJellyfinScreenState screen: JellyfinScreens.createAddJellyfinScreenState(dialect, profileId, root)
    readonly property var texts: Texts.current
    readonly property bool busy: screen.busy

    // The page closed itself after storing the connection.
    signal closed(bool result)

    objectName: "AddJellyfinScreen"
    title: screen.title

    function findLabelled(item, label) {
        if (!item)
            return null;
        if (item.objectName === label)
            return item;
        const kids = item.children;
        for (let i = 0; i < kids.length; ++i) {
            const found = findLabelled(kids[i], label);
            if (found)
                return found;
        }
        return null;
    }
    function focusLabelled(label) {
        const item = findLabelled(root, label);
        if (item && item.visible && item.enabled !== false)
            item.requestFocus();
    }
    function focusFirstDiscoveredServerOrFind() {
        if (tiles.count > 0)
            tiles.itemAt(0).requestFocus();
        else
            findButton.requestFocus();
    }
    function focusLastDiscoveredServerOrUrl() {
        if (tiles.count > 0)
            tiles.itemAt(tiles.count - 1).requestFocus();
        else
            urlField.requestFocus();
    }

    Connections {
        target: root.screen

        function onFocusRequested(label) {
            root.focusLabelled(label);
        }
        function onFinished(result) {
            root.closed(result);
            const navigator = DesktopAppBarSections.navigatorOf(root);
            if (navigator)
                navigator.pop(result);
        }
    }

    Component.onCompleted: screen.start()
    Component.onDestruction: screen.stop()

    Column {
        id: form

        objectName: "AddJellyfin:Form"
        // The fields keep the settings rows' margin from the page's edges.
        x: 16
        width: parent.width - 32
        spacing: 12
        visible: !root.screen.quickConnectPending

        FocusableTextField {
            id: urlField

            objectName: "AddJellyfin:Url"
            width: parent.width
            controller: root.screen.urlController
            labelText: root.texts.addServer.serverUrls
            hintText: root.screen.urlPlaceholder
            leadingIcon: 0xe875 // dns
            textInputAction: FocusableTextFieldBase.InputAction.go
            tvAutoOpen: FocusableTextFieldBase.AutoOpen.afterFirstFocus
            multiline: root.screen.urlController.text.indexOf("\n") >= 0
            maxLines: 4
            autofocus: true
            enabled: !root.busy
            onEditingComplete: if (!root.busy) root.screen.probe()
            onNavigateDown: {
                if (root.screen.resolved)
                    changeButton.requestFocus();
                else
                    root.focusFirstDiscoveredServerOrFind();
            }
        }
        Text {
            objectName: "AddJellyfin:UrlError"
            visible: text.length > 0
            text: root.screen.urlError
            color: FocusTheme.destructive
            font.pixelSize: 12
        }
        Text {
            visible: !root.screen.resolved
            width: parent.width
            text: root.texts.addServer.serverUrlsHelper
            color: FocusTheme.textMuted
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }

        // Entering: the local network's servers and "Find server".
        Column {
            objectName: "AddJellyfin:Discovery"
            width: parent.width
            spacing: 8
            visible: !root.screen.resolved

            Row {
                objectName: "AddJellyfin:Searching"
                spacing: 8
                visible: root.screen.discovering

                LoadingIndicatorBox {
                    size: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.texts.addServer.searchingLocalMediaBrowserServers({
                        "product": root.screen.product
                    })
                    color: FocusTheme.textMuted
                    font.pixelSize: 14
                }
            }
            Text {
                visible: !root.screen.discovering && root.screen.discoveredServers.count > 0
                text: root.texts.addServer.localMediaBrowserServers({
                    "product": root.screen.product
                })
                color: FocusTheme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Column {
                width: parent.width
                spacing: 2

                Repeater {
                    id: tiles

                    model: root.screen.discovering ? [] : root.screen.discoveredServers

                    FocusableWrapper {
                        id: tile

                        required property var entry
                        required property int index

                        objectName: entry.focusLabel
                        width: parent.width
                        height: 64
                        borderRadius: 12
                        semanticLabel: entry.name
                        onSelect: if (!root.busy) root.screen.useDiscoveredServer(index)
                        onNavigateUp: {
                            if (index === 0)
                                urlField.requestFocus();
                            else
                                tiles.itemAt(index - 1).requestFocus();
                        }
                        onNavigateDown: {
                            if (index === tiles.count - 1)
                                findButton.requestFocus();
                            else
                                tiles.itemAt(index + 1).requestFocus();
                        }

                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: FocusTheme.surface
                        }
                        AppIcon {
                            id: serverIcon

                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xe875
                            size: 24
                            color: FocusTheme.text
                        }
                        Column {
                            x: serverIcon.x + serverIcon.width + 16
                            width: tile.width - x - 48
                            anchors.verticalCenter: parent.verticalCenter

                            Text {
                                width: parent.width
                                text: tile.entry.name
                                color: FocusTheme.text
                                font.pixelSize: 16
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                text: tile.entry.address
                                color: FocusTheme.textMuted
                                font.pixelSize: 13
                                elide: Text.ElideRight
                            }
                        }
                        AppIcon {
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xe5cc
                            size: 24
                            color: FocusTheme.textMuted
                        }
                    }
                }
            }
            FocusableButton {
                id: findButton

                objectName: "AddJellyfin:FindServer"
                text: root.texts.addServer.findServer
                icon: root.busy ? 0 : 0xe8b6
                enabled: !root.busy
                onPressed: root.screen.probe()
                onNavigateUp: root.focusLastDiscoveredServerOrUrl()

                LoadingIndicatorBox {
                    visible: root.busy
                    size: 16
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        // Resolved: the server's card and the credentials.
        Column {
            objectName: "AddJellyfin:Resolved"
            width: parent.width
            spacing: 12
            visible: root.screen.resolved

            Rectangle {
                objectName: "AddJellyfin:ServerCard"
                width: parent.width
                height: 72
                radius: 12
                color: FocusTheme.surface

                AppIcon {
                    id: cardIcon

                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xe875
                    size: 28
                    color: FocusTheme.text
                }
                Column {
                    x: cardIcon.x + cardIcon.width + 16
                    width: parent.width - x - changeButton.width - 24
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        objectName: "AddJellyfin:ServerName"
                        width: parent.width
                        text: root.screen.serverName
                        color: FocusTheme.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: root.screen.serverVersionLine
                        color: FocusTheme.textMuted
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                }
                FocusableButton {
                    id: changeButton

                    objectName: "AddJellyfin:ChangeServer"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    filled: false
                    text: root.texts.addServer.change
                    enabled: !root.busy
                    onPressed: root.screen.changeServer()
                    onNavigateUp: urlField.requestFocus()
                    onNavigateDown: usernameField.requestFocus()
                }
            }
            FocusableTextField {
                id: usernameField

                objectName: "AddJellyfin:Username"
                width: parent.width
                controller: root.screen.usernameController
                labelText: root.texts.addServer.username
                leadingIcon: 0xe7fd // person
                textInputAction: FocusableTextFieldBase.InputAction.next
                enabled: !root.busy
                onEditingComplete: passwordField.requestFocus()
                onNavigateUp: changeButton.requestFocus()
            }
            Text {
                objectName: "AddJellyfin:UsernameError"
                visible: text.length > 0
                text: root.screen.usernameError
                color: FocusTheme.destructive
                font.pixelSize: 12
            }
            FocusableTextField {
                id: passwordField

                objectName: "AddJellyfin:Password"
                width: parent.width
                controller: root.screen.passwordController
                labelText: root.texts.addServer.password
                leadingIcon: 0xe897 // lock
                obscureText: true
                textInputAction: FocusableTextFieldBase.InputAction.done
                enabled: !root.busy
                onEditingComplete: if (!root.busy) root.screen.signIn()
            }
            Row {
                spacing: 12

                FocusableButton {
                    objectName: "AddJellyfin:SignIn"
                    text: root.texts.addServer.signIn
                    icon: root.busy ? 0 : 0xea77
                    enabled: !root.busy
                    onPressed: root.screen.signIn()

                    LoadingIndicatorBox {
                        visible: root.busy
                        size: 16
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                FocusableButton {
                    objectName: "AddJellyfin:QuickConnect"
                    visible: root.screen.quickConnectOffered
                    filled: false
                    text: root.texts.auth.useQuickConnect
                    enabled: !root.busy
                    onPressed: root.screen.startQuickConnect()
                }
            }
        }

        FormInlineError {
            objectName: "AddJellyfin:Error"
            text: root.screen.errorText
        }
    }

    // Quick Connect: the code to enter on a signed-in device.
    Item {
        objectName: "AddJellyfin:QuickConnectPanel"
        width: parent.width
        height: Math.max(root.height - 120, panel.implicitHeight)
        visible: root.screen.quickConnectPending

        Column {
            id: panel

            width: Math.min(parent.width, 420)
            anchors.centerIn: parent
            spacing: 16

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.texts.auth.quickConnectInstructions
                color: FocusTheme.textMuted
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "AddJellyfin:QuickConnectCode"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.screen.quickConnectCode
                color: FocusTheme.text
                font.family: "monospace"
                font.pixelSize: 57
                font.bold: true
                font.letterSpacing: 12
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 16
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                LoadingIndicatorBox {
                    size: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.texts.auth.quickConnectWaiting
                    color: FocusTheme.textMuted
                    font.pixelSize: 14
                }
            }
            FocusableButton {
                objectName: "AddJellyfin:CancelQuickConnect"
                anchors.horizontalCenter: parent.horizontalCenter
                filled: false
                text: root.texts.auth.quickConnectCancel
                onPressed: root.screen.cancelQuickConnect()
            }
            FormInlineError {
                gap: 16
                center: true
                text: root.screen.errorText
            }
        }
    }
}
