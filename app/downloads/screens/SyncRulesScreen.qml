import QtQuick
import Zorvan

// The active profile's sync rules, one tile each with its switch; a tap edits
// the rule, a drag to the left reveals its delete button. Every decision is
// made in SyncRulesScreen (`screen`); this only lays the tiles out.
FocusedScrollScaffold {
    id: root

    property SyncRulesScreenState screen: null

    objectName: "SyncRulesScreen"
    title: screen ? screen.title : ""

    Item {
        width: parent.width
        height: 320
        visible: root.screen !== null && root.screen.empty

        Column {
            anchors.centerIn: parent
            spacing: 16

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: 0xe627
                size: 80
                color: FocusTheme.textMuted
            }
            Text {
                objectName: "SyncRules:Empty"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.screen ? root.screen.emptyText : ""
                color: FocusTheme.textMuted
                font.pixelSize: 16
            }
        }
    }

    // The tiles keep the page's side margins, so the switch at the right end
    // and its focus ring stay inside the window.
    Column {
        x: 16
        width: parent.width - 32
        spacing: 8
        visible: root.screen !== null && !root.screen.empty

        Repeater {
            model: root.screen ? root.screen.rules : null

            delegate: SyncRuleTileView {
                required property int index
                required property string title
                required property string subtitle
                required property string serverContext
                required property bool ruleEnabled
                required property int icon

                width: parent ? parent.width : 0
                tileTitle: title
                tileSubtitle: subtitle
                tileServerContext: serverContext
                tileEnabled: ruleEnabled
                tileIcon: icon
                autofocusRow: index === 0 && root.screen !== null && root.screen.focusFirstTile
                deleteText: root.screen ? root.screen.deleteText : ""
                deleteTooltip: root.screen ? root.screen.deleteTooltip : ""
                onActivated: root.screen.activate(index)
                onToggled: enabled => root.screen.setRuleEnabled(index, enabled)
                onRemoveRequested: root.screen.remove(index)
            }
        }
    }
}
