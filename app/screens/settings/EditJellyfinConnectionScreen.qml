import QtQuick
import Zorvan

// Edits the addresses of a stored Jellyfin or Emby connection, one per line.
// Pushed as a page; it pops itself with true once the new list is stored.
// The rules live in EditJellyfinConnectionScreenState.
FocusedScrollScaffold {
    id: root

    // The stored connection's id ("<server id>/<user id>").
    property string connectionId
    property EditJellyfinConnectionScreenState screen: JellyfinScreens.createEditJellyfinConnectionScreenState(
                                                           connectionId, root)
    readonly property var texts: Texts.current
    readonly property bool busy: screen ? screen.busy : false

    // The page closed itself after storing the connection.
    signal closed(bool result)

    objectName: "EditJellyfinConnectionScreen"
    title: screen ? screen.title : ""

    Connections {
        target: root.screen

        function onFinished(result) {
            root.closed(result);
            const navigator = DesktopAppBarSections.navigatorOf(root);
            if (navigator)
                navigator.pop(result);
        }
    }

    Component.onCompleted: if (screen) screen.start()
    Component.onDestruction: if (screen) screen.stop()

    Column {
        width: parent.width
        spacing: 12
        visible: root.screen !== null

        Text {
            width: parent.width
            text: root.screen ? root.screen.intro : ""
            color: FocusTheme.text
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        FocusableTextField {
            id: urlsField

            objectName: "EditJellyfin:Urls"
            width: parent.width
            controller: root.screen ? root.screen.urlsController : null
            labelText: root.texts.addServer.serverUrls
            multiline: true
            maxLines: 5
            autofocus: true
            enabled: !root.busy
            submitEnabled: false
            onNavigateDown: saveButton.requestFocus()
        }
        Text {
            objectName: "EditJellyfin:UrlsError"
            visible: text.length > 0
            text: root.screen ? root.screen.urlsError : ""
            color: FocusTheme.destructive
            font.pixelSize: 12
        }
        FocusableButton {
            id: saveButton

            objectName: "EditJellyfin:Save"
            text: root.texts.common.save
            icon: root.busy ? 0 : 0xe161
            enabled: !root.busy
            onPressed: root.screen.save()

            LoadingIndicatorBox {
                visible: root.busy
                size: 16
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        FormInlineError {
            objectName: "EditJellyfin:Error"
            text: root.screen ? root.screen.errorText : ""
        }
    }
}
