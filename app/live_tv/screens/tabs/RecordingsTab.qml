import QtQuick
import Zorvan

// The Recordings tab: a spinner while the first load runs, a message when
// there is nothing to show, else "Scheduled" and "Recording Rules" as two
// groups of tiles. Select on a tile runs its action, Up on the first tile
// leaves for the tab bar, Back on any tile for the side rail (both through
// the state, as the live TV screen asked).
Item {
    id: root

    // Set by the live TV screen.
    property RecordingsTabState tabState: null
    readonly property int viewState: tabState ? tabState.viewState : RecordingsTabState.ViewState.loading

    // Up from a tile: the tile above it, across the two groups; from the first
    // tile of the tab, the tab bar.
    function tileUp(inRules, index) {
        let above = null;
        if (index > 0)
            above = (inRules ? ruleTiles : grabTiles).itemAt(index - 1);
        else if (inRules && grabTiles.count > 0)
            above = grabTiles.itemAt(grabTiles.count - 1);
        if (above)
            above.requestFocus();
        else if (root.tabState)
            root.tabState.navigateUp();
    }

    objectName: "recordingsTab"

    LoadingIndicatorBox {
        anchors.centerIn: parent
        visible: root.viewState === RecordingsTabState.ViewState.loading
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 16
        visible: root.viewState === RecordingsTabState.ViewState.message

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: 0xE061
            size: 64
            color: FocusTheme.textMuted
        }
        Text {
            objectName: "recordingsMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.tabState ? root.tabState.messageText : ""
            color: FocusTheme.text
            font.pixelSize: 17
        }
    }

    component Tile: FocusableWrapper {
        id: tile

        required property int index
        required property string title
        required property string subtitle
        required property int pill
        required property string pillText
        required property bool recording
        required property bool first
        property bool inRules: false

        signal activated()

        width: parent ? parent.width : 0
        height: 64
        objectName: (inRules ? "recordingRule" : "recordingJob") + index
        borderRadius: 8
        FocusNode.debugLabel: first ? "recordings_tab_first_tile" : ""
        onSelect: tile.activated()
        onBack: if (root.tabState) root.tabState.back()
        onNavigateUp: root.tileUp(tile.inRules, tile.index)
        Component.onCompleted: if (first && root.tabState) root.tabState.attachFirstTile(tile)
        onFirstChanged: if (first && root.tabState) root.tabState.attachFirstTile(tile)

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: tile.recording ? FocusTheme.airingFill : FocusTheme.surface
        }
        Column {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24 - (pillLabel.visible ? pillLabel.width + 12 : 0)
            spacing: 2

            Text {
                width: parent.width
                text: tile.title
                color: FocusTheme.text
                font.pixelSize: 15
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: tile.subtitle
                color: FocusTheme.textMuted
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        StatusPill {
            id: pillLabel

            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.pill !== RecordingsListModel.Pill.none
            label: tile.pillText
            pillColor: tile.pill === RecordingsListModel.Pill.error ? FocusTheme.destructive : "#E53935"
        }
        TapHandler {
            onTapped: tile.activated()
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: groups.height + 32
        clip: true
        visible: root.viewState === RecordingsTabState.ViewState.list

        Column {
            id: groups

            y: 16
            width: parent.width
            spacing: 24

            SettingsGroup {
                width: parent.width
                visible: grabTiles.count > 0
                title: root.tabState ? root.tabState.scheduledTitle : ""

                Repeater {
                    id: grabTiles

                    model: root.tabState ? root.tabState.scheduled : null

                    Tile {
                        onActivated: root.tabState.activateGrab(index)
                    }
                }
            }
            SettingsGroup {
                width: parent.width
                visible: ruleTiles.count > 0
                title: root.tabState ? root.tabState.rulesTitle : ""

                Repeater {
                    id: ruleTiles

                    model: root.tabState ? root.tabState.rules : null

                    Tile {
                        inRules: true
                        onActivated: root.tabState.activateRule(index)
                    }
                }
            }
        }
    }
}
