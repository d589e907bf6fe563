import QtQuick
import Zorvan

// The explore title when two or more catalog sources are connected: the
// active source's mark and name with a drop-down arrow, opening a menu of
// the connected sources (each with its mark, the active one selected).
// Choosing one makes it the active source. On the desktop it is a focusable
// menu button; in the TV toolbar (`tv`) a plain menu button whose focus the
// toolbar's action owns, opened through openMenu().
Item {
    id: root

    required property ExploreScreenState screen
    property bool tv: false

    // Opens the menu with its first entry focused.
    function openMenu() {
        menu.openMenu(true);
    }

    function entries() {
        const list = root.screen.sourceMenuEntries();
        for (let i = 0; i < list.length; ++i)
            list[i].leading = marks[list[i].value] || null;
        return list;
    }

    readonly property var marks: ({
        "plex": plexMark, "trakt": traktMark, "mal": malMark, "anilist": anilistMark,
        "simkl": simklMark, "seerr": seerrMark, "mdblist": mdblistMark
    })

    objectName: root.tv ? "exploreTvSourceSwitcher" : "exploreSourceSwitcher"
    implicitWidth: sizer.implicitWidth
    implicitHeight: sizer.implicitHeight

    // Measures the content both buttons draw.
    Loader {
        id: sizer

        visible: false
        sourceComponent: content
    }

    Component {
        id: content

        Row {
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            spacing: 0

            CatalogSourceLogo {
                anchors.verticalCenter: parent.verticalCenter
                sourceId: root.screen.activeSourceId
                size: 22
            }
            Item { width: 8; height: 1 }
            Text {
                objectName: "exploreSourceSwitcherName"
                anchors.verticalCenter: parent.verticalCenter
                text: root.screen.activeSourceName
                color: FocusTheme.onSurface
                font.pixelSize: root.tv ? 16 : 22
                font.weight: root.tv ? 600 : Font.Normal
            }
            Item { width: 4; height: 1 }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xe5c5
                size: 24
                fill: 1
                color: FocusTheme.onSurface
            }
        }
    }

    FocusablePopupMenuButton {
        id: desktopButton

        visible: !root.tv
        canRequestFocus: !root.tv
        width: sizer.implicitWidth
        height: sizer.implicitHeight
        tooltip: Texts.current.explore.selectSource
        accessibleLabel: Texts.current.explore.selectSource
        semanticValue: root.screen.activeSourceName
        itemBuilder: function () { return root.entries(); }
        onSelected: value => root.screen.chooseSource(String(value))

        Loader {
            anchors.centerIn: parent
            active: !root.tv
            sourceComponent: content
        }
    }

    AppMenuButtonState {
        id: menu

        visible: root.tv
        enabled: root.tv
        width: sizer.implicitWidth
        height: sizer.implicitHeight
        // The popup lines up with the button's end edge.
        anchorAlignment: 1
        itemBuilder: function () { return root.entries(); }
        onSelected: value => root.screen.chooseSource(String(value))

        Loader {
            anchors.centerIn: parent
            active: root.tv
            sourceComponent: content
        }
    }

    Component { id: plexMark; CatalogSourceLogo { sourceId: "plex"; size: 20 } }
    Component { id: traktMark; CatalogSourceLogo { sourceId: "trakt"; size: 20 } }
    Component { id: malMark; CatalogSourceLogo { sourceId: "mal"; size: 20 } }
    Component { id: anilistMark; CatalogSourceLogo { sourceId: "anilist"; size: 20 } }
    Component { id: simklMark; CatalogSourceLogo { sourceId: "simkl"; size: 20 } }
    Component { id: seerrMark; CatalogSourceLogo { sourceId: "seerr"; size: 20 } }
    Component { id: mdblistMark; CatalogSourceLogo { sourceId: "mdblist"; size: 20 } }
}
