import QtQuick
import Zorvan

// One sync rule: the row (icon, title, "Keep 2 unwatched", the server line)
// and its switch, inside the swipe-to-delete frame. The frame's rules (88 px
// button, open past 44 px or on a fast fling left) live in SyncRuleSwipeFrame.
Item {
    id: root

    property string tileTitle
    property string tileSubtitle
    property string tileServerContext
    property bool tileEnabled: true
    property int tileIcon: 0
    property bool autofocusRow: false
    property string deleteText
    property string deleteTooltip

    signal activated
    signal toggled(bool enabled)
    signal removeRequested

    implicitHeight: row.implicitHeight

    SyncRuleSwipeFrame {
        id: frame
    }

    // The delete button behind the tile, shown only where the tile has slid
    // away from it (the tile's own gaps are transparent); it never takes the
    // focus.
    Item {
        id: deleteClip

        visible: width > 0
        anchors.right: parent.right
        width: Math.min(frame.actionWidth, Math.max(0, -slider.x))
        height: parent.height
        clip: true

        Rectangle {
            objectName: "SyncRule:Delete"
            anchors.right: parent.right
            width: frame.actionWidth
            height: parent.height
            radius: 12
            color: FocusTheme.destructive

            Column {
                anchors.centerIn: parent
                spacing: 2

                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: 0xe872
                    size: 20
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.deleteText
                    color: "white"
                    font.pixelSize: 12
                }
            }
            MouseArea {
                id: deleteArea

                anchors.fill: parent
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: root.deleteTooltip
                onClicked: root.removeRequested()
            }
        }
    }
    // The tooltip "Remove sync rule" while the pointer rests on the button.
    Rectangle {
        visible: deleteArea.containsMouse
        anchors.bottom: deleteClip.top
        anchors.right: parent.right
        width: tip.implicitWidth + 12
        height: tip.implicitHeight + 8
        radius: 4
        color: FocusTheme.background

        Text {
            id: tip

            anchors.centerIn: parent
            text: root.deleteTooltip
            color: FocusTheme.text
            font.pixelSize: 12
        }
    }

    Item {
        id: slider

        width: root.width
        height: row.implicitHeight
        x: -frame.revealedWidth

        Behavior on x {
            NumberAnimation {
                duration: 160
                easing.type: Easing.OutCubic
            }
        }

        FocusableListTile {
            id: row

            objectName: "sync_rule_row"
            width: parent.width - switchTile.width - 8
            title: root.tileTitle
            subtitle: root.tileSubtitle + "\n" + root.tileServerContext
            subtitleMaxLines: 2
            autofocus: root.autofocusRow
            leading: Component {
                AppIcon {
                    icon: root.tileIcon
                    size: 20
                    color: root.tileEnabled ? "teal" : FocusTheme.text
                }
            }
            onTapped: root.activated()
            onNavigateRight: switchTile.requestFocus()
        }
        FocusableWrapper {
            id: switchTile

            objectName: "sync_rule_switch"
            anchors.right: parent.right
            anchors.verticalCenter: row.verticalCenter
            borderRadius: 12
            onSelect: root.toggled(!root.tileEnabled)
            onNavigateLeft: row.requestFocus()

            FocusableSwitchIndicator {
                checked: root.tileEnabled

                TapHandler {
                    onTapped: root.toggled(!root.tileEnabled)
                }
            }
        }
        DragHandler {
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            property real lastX: 0
            onActiveChanged: {
                if (active)
                    lastX = centroid.scenePosition.x;
                else
                    frame.dragEnd(centroid.velocity.x);
            }
            onCentroidChanged: {
                if (!active)
                    return;
                frame.dragUpdate(centroid.scenePosition.x - lastX);
                lastX = centroid.scenePosition.x;
            }
        }
    }
}
