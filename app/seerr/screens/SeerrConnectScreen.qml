import QtQuick
import Zorvan

// Connects the profile to a Seerr server: the address step (server URL,
// Continue), then the sign-in step (the instance's card with Change, the
// sign-in methods the server offers and the credential form). Pushed as a
// page; it closes itself once the new session is stored. The rules live in
// SeerrConnectScreenState.
FocusedScrollScaffold {
    id: root

    required property SeerrConnectScreenState screen
    readonly property var texts: Texts.current
    readonly property bool busy: screen.busy
    readonly property bool signingIn: screen.step === SeerrConnectScreenState.Step.signIn
    readonly property bool formOpen: screen.openForm !== SeerrConnectScreenState.CredentialForm.none

    objectName: "SeerrConnectScreen"
    title: texts.seerr.connectTitle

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

    Connections {
        target: root.screen

        function onFocusRequested(label) {
            const item = root.findLabelled(root, label);
            if (item && item.visible && item.enabled !== false)
                item.requestFocus();
        }
    }

    Component.onCompleted: screen.start()
    Component.onDestruction: screen.stop()

    Column {
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        // The address step.
        Column {
            objectName: "SeerrConnect:AddressStep"
            width: parent.width
            spacing: 12
            visible: !root.signingIn

            FocusableTextField {
                id: urlField

                objectName: "SeerrConnect:Url"
                width: parent.width
                controller: root.screen.urlController
                labelText: root.texts.seerr.serverUrl
                hintText: "https://seerr.example.com"
                leadingIcon: 0xe157 // link
                textInputAction: FocusableTextFieldBase.InputAction.go
                tvAutoOpen: FocusableTextFieldBase.AutoOpen.afterFirstFocus
                autofocus: true
                enabled: !root.busy
                onEditingComplete: if (!root.busy) root.screen.probe()
                onNavigateDown: continueButton.requestFocus()
            }
            Text {
                width: parent.width
                text: root.texts.seerr.serverUrlHelper
                color: FocusTheme.textMuted
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            FocusableButton {
                id: continueButton

                objectName: "SeerrConnect:Continue"
                text: root.texts.seerr.checkServer
                icon: root.busy ? 0 : 0xe5c8 // arrow_forward
                enabled: !root.busy
                onPressed: root.screen.probe()
                onNavigateUp: urlField.requestFocus()

                LoadingIndicatorBox {
                    visible: root.busy
                    size: 18
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        // The sign-in step.
        Column {
            objectName: "SeerrConnect:SignInStep"
            width: parent.width
            spacing: 12
            visible: root.signingIn

            Rectangle {
                objectName: "SeerrConnect:InstanceCard"
                width: parent.width
                height: 72
                radius: 12
                color: FocusTheme.surface

                AppIcon {
                    id: cardIcon

                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xe875 // dns
                    size: 28
                    color: FocusTheme.text
                }
                Column {
                    x: cardIcon.x + cardIcon.width + 16
                    width: parent.width - x - changeButton.width - 24
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        objectName: "SeerrConnect:InstanceLabel"
                        width: parent.width
                        text: root.screen.instanceLabel
                        color: FocusTheme.text
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: root.screen.probedAddress
                        color: FocusTheme.textMuted
                        font.pixelSize: 13
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                FocusableButton {
                    id: changeButton

                    objectName: "SeerrConnect:Change"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    filled: false
                    text: root.texts.addServer.change
                    enabled: !root.busy
                    onPressed: root.screen.changeServer()
                }
            }
            Text {
                objectName: "SeerrConnect:NoMethod"
                visible: root.screen.noMethod
                width: parent.width
                text: root.texts.seerr.noSignInMethods
                color: FocusTheme.destructive
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
            FocusableButton {
                objectName: "SeerrConnect:Plex"
                visible: root.screen.plexPossible
                text: root.texts.auth.signInWithPlex
                icon: root.busy ? 0 : 0xea77 // login
                enabled: !root.busy
                onPressed: root.screen.signInWithPlex()

                LoadingIndicatorBox {
                    visible: root.busy
                    size: 18
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            // The credential form.
            Column {
                objectName: "SeerrConnect:Form"
                width: parent.width
                spacing: 12
                visible: root.formOpen

                FocusableTextField {
                    id: identifierField

                    objectName: "SeerrConnect:Identifier"
                    width: parent.width
                    controller: root.screen.identifierController
                    labelText: root.screen.identifierLabel
                    leadingIcon: root.screen.openForm === SeerrConnectScreenState.CredentialForm.local
                                 ? 0xe0be // mail
                                 : 0xe7fd // person
                    textInputAction: FocusableTextFieldBase.InputAction.next
                    tvAutoOpen: FocusableTextFieldBase.AutoOpen.automatic
                    enabled: !root.busy
                    onEditingComplete: passwordField.requestFocus()
                    onNavigateUp: changeButton.requestFocus()
                }
                Text {
                    objectName: "SeerrConnect:IdentifierError"
                    visible: text.length > 0
                    text: root.screen.identifierError
                    color: FocusTheme.destructive
                    font.pixelSize: 12
                }
                FocusableTextField {
                    id: passwordField

                    objectName: "SeerrConnect:Password"
                    width: parent.width
                    controller: root.screen.passwordController
                    labelText: root.texts.addServer.password
                    leadingIcon: 0xe897 // lock
                    obscureText: true
                    textInputAction: FocusableTextFieldBase.InputAction.done
                    enabled: !root.busy
                    onEditingComplete: if (!root.busy) root.screen.signInWithCredentials()
                }
                Text {
                    objectName: "SeerrConnect:PasswordError"
                    visible: text.length > 0
                    text: root.screen.passwordError
                    color: FocusTheme.destructive
                    font.pixelSize: 12
                }
                FocusableButton {
                    objectName: "SeerrConnect:SignIn"
                    text: root.texts.addServer.signIn
                    icon: root.busy ? 0 : 0xea77 // login
                    enabled: !root.busy
                    onPressed: root.screen.signInWithCredentials()

                    LoadingIndicatorBox {
                        visible: root.busy
                        size: 18
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            FocusableButton {
                objectName: "SeerrConnect:ServerForm"
                visible: !root.screen.noMethod
                         && root.screen.serverFormOffered !== SeerrConnectScreenState.CredentialForm.none
                filled: false
                text: root.screen.serverFormOffered === SeerrConnectScreenState.CredentialForm.emby
                      ? root.texts.seerr.signInWithEmby
                      : root.texts.seerr.signInWithJellyfin
                enabled: !root.busy
                onPressed: root.screen.switchForm(root.screen.serverFormOffered)
            }
            FocusableButton {
                objectName: "SeerrConnect:Local"
                visible: !root.screen.noMethod && root.screen.localOffered
                filled: false
                text: root.texts.seerr.signInWithLocal
                enabled: !root.busy
                onPressed: root.screen.switchForm(SeerrConnectScreenState.CredentialForm.local)
            }
        }

        FormInlineError {
            objectName: "SeerrConnect:Error"
            text: root.screen.errorText
        }
    }
}
