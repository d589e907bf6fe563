import QtQuick
import Zorvan

// Adds an IPTV playlist (an Xtream Codes login or an M3U link) or edits one:
// the form, then its first load. AddPlaylistScreenState holds the rules;
// leaving the page tells it so (a half-made playlist is deleted then).
FocusedScrollScaffold {
    id: root

    // The playlist to edit; empty: a new one.
    property string playlistId: ""
    property AddPlaylistScreenState screen: IptvScreens.createAddPlaylistScreenState(playlistId, root)
    readonly property bool busy: screen ? screen.busy : false
    readonly property bool loading: screen && screen.step === AddPlaylistScreenState.Step.loading

    objectName: "AddPlaylistScreen"
    title: screen ? screen.title : ""

    Component.onDestruction: if (screen) screen.leave()

    Connections {
        target: root.screen

        function onCloseRequested() {
            IptvScreens.closeToFirst(root);
        }
    }

    TextEditingController {
        id: nameText

        text: root.screen ? root.screen.name : ""
        onValueChanged: if (root.screen) root.screen.name = text
    }
    TextEditingController {
        id: serverText

        text: root.screen ? root.screen.server : ""
        onValueChanged: if (root.screen) root.screen.server = text
    }
    TextEditingController {
        id: usernameText

        text: root.screen ? root.screen.username : ""
        onValueChanged: if (root.screen) root.screen.username = text
    }
    TextEditingController {
        id: passwordText

        onValueChanged: if (root.screen) root.screen.password = text
    }
    TextEditingController {
        id: playlistText

        onValueChanged: if (root.screen) root.screen.playlistUrl = text
    }
    TextEditingController {
        id: guideText

        onValueChanged: if (root.screen) root.screen.guideUrl = text
    }

    Column {
        id: form

        objectName: "AddPlaylist:Form"
        visible: root.screen && !root.loading
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        Row {
            spacing: 8

            FocusableButton {
                objectName: "AddPlaylist:Xtream"
                text: Texts.current.iptv.xtreamCodes
                filled: root.screen.xtream
                enabled: !root.busy
                autofocus: true
                onPressed: root.screen.xtream = true
            }
            FocusableButton {
                objectName: "AddPlaylist:M3u"
                text: Texts.current.iptv.m3uPlaylist
                filled: !root.screen.xtream
                enabled: !root.busy
                onPressed: root.screen.xtream = false
            }
        }
        Text {
            visible: root.screen.showsReloadNote
            text: Texts.current.iptv.savingReloads
            color: FocusTheme.textMuted
            font.pixelSize: 14
        }
        Text {
            width: parent.width
            text: Texts.current.iptv.addPlaylistIntro
            color: FocusTheme.textMuted
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        FocusableTextField {
            objectName: "AddPlaylist:Name"
            width: parent.width
            controller: nameText
            labelText: Texts.current.iptv.nameOptional
            textInputAction: FocusableTextFieldBase.InputAction.next
            enabled: !root.busy
            onEditingComplete: (root.screen.xtream ? serverField : playlistField).requestFocus()
        }
        FocusableTextField {
            id: serverField

            objectName: "AddPlaylist:Server"
            visible: root.screen.xtream
            width: parent.width
            controller: serverText
            labelText: Texts.current.iptv.serverUrl
            textInputAction: FocusableTextFieldBase.InputAction.next
            enabled: !root.busy
            onEditingComplete: usernameField.requestFocus()
        }
        FocusableTextField {
            id: usernameField

            objectName: "AddPlaylist:Username"
            visible: root.screen.xtream
            width: parent.width
            controller: usernameText
            labelText: Texts.current.iptv.username
            textInputAction: FocusableTextFieldBase.InputAction.next
            enabled: !root.busy
            onEditingComplete: passwordField.requestFocus()
        }
        FocusableTextField {
            id: passwordField

            objectName: "AddPlaylist:Password"
            visible: root.screen.xtream
            width: parent.width
            controller: passwordText
            labelText: root.screen.passwordLabel
            obscureText: true
            textInputAction: FocusableTextFieldBase.InputAction.done
            enabled: !root.busy
            onEditingComplete: root.screen.submit()
        }
        FocusableTextField {
            id: playlistField

            objectName: "AddPlaylist:PlaylistUrl"
            visible: !root.screen.xtream
            width: parent.width
            controller: playlistText
            labelText: root.screen.playlistUrlLabel
            textInputAction: FocusableTextFieldBase.InputAction.next
            enabled: !root.busy
            onEditingComplete: guideField.requestFocus()
        }
        FocusableTextField {
            id: guideField

            objectName: "AddPlaylist:GuideUrl"
            visible: !root.screen.xtream
            width: parent.width
            controller: guideText
            labelText: root.screen.guideUrlLabel
            textInputAction: FocusableTextFieldBase.InputAction.done
            enabled: !root.busy
            onEditingComplete: root.screen.submit()
        }
        Text {
            objectName: "AddPlaylist:Error"
            visible: text.length > 0
            width: parent.width
            text: root.screen.error
            color: FocusTheme.destructive
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        FocusableButton {
            objectName: "AddPlaylist:Submit"
            width: parent.width
            height: 50
            text: root.screen.buttonText
            enabled: !root.busy
            onPressed: root.screen.submit()
        }
    }

    Column {
        objectName: "AddPlaylist:Loading"
        visible: root.loading
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        LoadingIndicatorBox {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 40
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.screen.loadingTitle
            color: FocusTheme.text
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "AddPlaylist:Progress"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.screen.progressText
            color: FocusTheme.textMuted
            font.pixelSize: 15
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Texts.current.iptv.bigPlaylistHint
            color: FocusTheme.textMuted
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        FocusableButton {
            objectName: "AddPlaylist:Background"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.current.iptv.continueInBackground
            filled: false
            onPressed: root.screen.continueInBackground()
        }
    }
}
