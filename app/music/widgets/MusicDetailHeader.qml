import QtQuick
import Zorvan

// The header of the album and artist screens, padded 16 across and 8 down:
// from 600 wide a row of the 180 cover, 24, and the info block over the
// actions; narrower, a centred column of the cover, the info block, the
// actions and an optional gap.
Item {
    id: root

    // edge length → cover item; centred flag → info item.
    property Component coverBuilder: null
    property Component infoBuilder: null
    property Item actions: null
    property real coverSize: 200
    property real coverGap: 16
    property real bottomGap: 0
    // Qt.AlignTop, Qt.AlignVCenter or Qt.AlignBottom in the wide form.
    property int rowAlignment: Qt.AlignVCenter

    readonly property alias wide: layout.wide

    implicitHeight: (layout.wide ? wideRow.height : narrowColumn.height) + 16

    MusicDetailHeaderLayout {
        id: layout

        availableWidth: root.width
        coverSize: root.coverSize
    }
    onActionsChanged: placeActions()
    Component.onCompleted: placeActions()
    Connections {
        target: layout

        function onChanged() {
            root.placeActions();
        }
    }
    function placeActions() {
        if (root.actions)
            root.actions.parent = layout.wide ? wideActions : narrowActions;
    }

    Row {
        id: wideRow

        visible: layout.wide
        x: 16
        y: 8
        width: root.width - 32
        spacing: 24

        Loader {
            id: wideCover

            y: root.rowAlignment === Qt.AlignTop ? 0 : root.rowAlignment === Qt.AlignBottom
                                                    ? wideRow.height - height : (wideRow.height - height) / 2
            active: layout.wide && root.coverBuilder !== null
            sourceComponent: root.coverBuilder
            onLoaded: item.edge = layout.coverEdge
            width: 180
            height: 180
        }
        Column {
            y: root.rowAlignment === Qt.AlignTop ? 0 : root.rowAlignment === Qt.AlignBottom
                                                    ? wideRow.height - height : (wideRow.height - height) / 2
            width: wideRow.width - 180 - 24
            spacing: 16

            Loader {
                width: parent.width
                active: layout.wide && root.infoBuilder !== null
                sourceComponent: root.infoBuilder
                onLoaded: item.centered = false
            }
            Item {
                id: wideActions

                width: parent.width
                height: root.actions ? root.actions.implicitHeight : 0
            }
        }
    }
    Column {
        id: narrowColumn

        visible: !layout.wide
        x: 16
        y: 8
        width: root.width - 32

        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: !layout.wide && root.coverBuilder !== null
            sourceComponent: root.coverBuilder
            onLoaded: item.edge = layout.coverEdge
            width: root.coverSize
            height: root.coverSize
        }
        Item {
            width: 1
            height: root.coverGap
        }
        Loader {
            width: parent.width
            active: !layout.wide && root.infoBuilder !== null
            sourceComponent: root.infoBuilder
            onLoaded: item.centered = true
        }
        Item {
            width: 1
            height: 16
        }
        Item {
            id: narrowActions

            anchors.horizontalCenter: parent.horizontalCenter
            width: root.actions ? root.actions.implicitWidth : 0
            height: root.actions ? root.actions.implicitHeight : 0
        }
        Item {
            width: 1
            height: root.bottomGap > 0 ? root.bottomGap : 0
        }
    }
}
