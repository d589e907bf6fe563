import QtQuick
import Zorvan

// The Live TV tab (LiveTvTabRootState decides): the servers' live TV screen,
// which reads its title control `sourceControl` from its loader (the source
// pill, or null), the IPTV home of the chosen playlist, or the empty home.
Item {
    id: root

    required property LiveTvTabRootState tabRoot
    // The servers' live TV screen.
    property Component serverScreen: null

    readonly property bool showsServer: tabRoot.content === LiveTvTabRootState.Content.server

    objectName: "liveTvTabRoot"

    // The first element of `item` named `name` that takes the focus, depth first.
    function focusNamed(item, name) {
        if (!item)
            return false;
        if (item.objectName === name && item.requestFocus)
            return item.requestFocus();
        for (let i = 0; i < item.children.length; ++i) {
            if (focusNamed(item.children[i], name))
                return true;
        }
        return false;
    }
    // The IPTV home, or the empty home's "Add playlist", takes the focus.
    function focusContent() {
        if (home.item) {
            if (home.item.requestFocus)
                home.item.requestFocus();
            else
                home.item.forceActiveFocus();
        } else if (emptyHome.item) {
            focusNamed(emptyHome.item, "iptvEmptyHomeAdd");
        }
    }

    Component {
        id: sourcePill

        LiveTvSourcePill {
            id: pill

            text: Texts.current.liveTv.title
            glass: false
            onTapped: root.tabRoot.showSourcePicker(pill)
        }
    }
    Loader {
        id: server

        readonly property Component sourceControl: root.tabRoot.showsSourcePill ? sourcePill : null

        anchors.fill: parent
        active: root.showsServer
        sourceComponent: root.serverScreen
    }
    Loader {
        id: emptyHome

        anchors.fill: parent
        active: root.tabRoot.content === LiveTvTabRootState.Content.emptyHome
        source: active ? "qrc:/Zorvan/iptv/ui/home/IptvEmptyHome.qml" : ""
    }
    Binding {
        target: emptyHome.item
        property: "loading"
        value: root.tabRoot.emptyHomeLoading
        when: emptyHome.item !== null
    }
    // A fresh home for every playlist: its subscriptions start anew.
    Loader {
        id: home

        property string shownPlaylist: ""

        function show() {
            if (!active || shownPlaylist === root.tabRoot.playlistId)
                return;
            shownPlaylist = root.tabRoot.playlistId;
            setSource("qrc:/Zorvan/iptv/ui/home/IptvHomeScreen.qml", {
                          "playlistId": root.tabRoot.playlistId,
                          "tabRoot": root.tabRoot
                      });
        }

        anchors.fill: parent
        active: root.tabRoot.content === LiveTvTabRootState.Content.iptvHome
        onActiveChanged: if (active) show(); else shownPlaylist = ""
        Component.onCompleted: show()
    }
    Connections {
        target: root.tabRoot

        function onContentChanged() {
            home.show();
        }
        function onPlaylistChanged() {
            home.show();
        }
        function onFocusHomeRequested() {
            root.focusContent();
        }
    }
}
