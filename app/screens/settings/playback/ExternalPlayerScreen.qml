import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The External Player page: the Use External Player switch; while it is on,
// the detected players under Select Player (once detection has finished)
// and the custom players under Custom Players with the Add Custom Player row.
// A player row stores its player as the selected one; a custom row's delete
// button is a focus target of its own. ExternalPlayerScreenState holds the
// lists, rebuilt whenever one of the three settings changes.
SettingsPage {
    id: root

    required property ExternalPlayerScreenState screen

    // One player: its icon (the asset, else the glyph), its title, then the
    // delete button (custom players) and the radio mark of the selection.
    component PlayerRow: Item {
        id: row

        required property int index
        required property string playerId
        required property string title
        required property string iconSource
        required property bool iconIsVector
        required property int fallbackIcon
        required property bool checked
        required property bool deletable
        property string group
        // The row's tile, where Up and Down arrive (not its delete button).
        property alias focusTile: tile
        signal chosen(Item context)
        signal deleted(Item context)
        signal upRequested()

        objectName: "ExternalPlayer:" + group + ":" + playerId
        width: parent ? parent.width : 0
        height: tile.height

        FocusableListTile {
            id: tile

            objectName: "ExternalPlayer:" + row.group + ":" + row.playerId + ":row"
            anchors.left: parent.left
            anchors.right: deleteButton.visible ? deleteButton.left : radio.left
            dense: true
            title: row.title
            leading: Component {
                Item {
                    implicitWidth: 32
                    implicitHeight: 32

                    Image {
                        id: picture

                        anchors.fill: parent
                        visible: row.iconSource.length > 0 && status === Image.Ready
                        source: row.iconSource
                        sourceSize: Qt.size(32, 32)
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        layer.enabled: true
                        layer.effect: OpacityMask {
                            maskSource: Rectangle {
                                width: 32
                                height: 32
                                radius: 6
                            }
                        }
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !picture.visible
                        icon: row.fallbackIcon
                        color: FocusTheme.text
                    }
                }
            }
            onTapped: row.chosen(tile)
            onNavigateUp: row.upRequested()
        }
        FocusableButton {
            id: deleteButton

            objectName: "ExternalPlayer:" + row.group + ":" + row.playerId + ":delete"
            anchors.right: radio.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: row.deletable
            enabled: row.deletable
            filled: false
            icon: 0xe872 // delete
            horizontalPadding: 10
            verticalPadding: 8
            onPressed: row.deleted(deleteButton)
        }
        Rectangle {
            id: radio

            objectName: "ExternalPlayer:" + row.group + ":" + row.playerId + ":radio"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            radius: 10
            color: "transparent"
            border.color: row.checked ? FocusTheme.primary : FocusTheme.textMuted
            border.width: 2

            Rectangle {
                anchors.centerIn: parent
                visible: row.checked
                width: 10
                height: 10
                radius: 5
                color: FocusTheme.primary
            }
        }
    }

    objectName: "ExternalPlayerScreen"
    title: Texts.current.externalPlayer.title

    // Up from a row reaches the tile of the row above, never the delete
    // button beside it (one Return there would delete that player).
    // `custom`: the row is one of the custom players (else a detected one).
    function focusAbove(custom, index) {
        if (custom && index > 0) {
            customRows.itemAt(index - 1).focusTile.requestFocus();
            return;
        }
        const detected = custom ? detectedRows.count : index;
        if (detected > 0 && selectGroup.visible) {
            detectedRows.itemAt(detected - 1).focusTile.requestFocus();
            return;
        }
        useExternalPlayerRow.requestFocus();
    }

    SettingsGroup {
        objectName: "ExternalPlayer:switchGroup"
        width: parent.width

        SettingSwitchTile {
            id: useExternalPlayerRow

            objectName: "ExternalPlayer:useExternalPlayer"
            tile: root.screen.useExternalPlayer
        }
    }
    SettingsGroup {
        id: selectGroup

        objectName: "ExternalPlayer:selectPlayer"
        width: parent.width
        visible: root.screen.enabled && root.screen.detectionFinished
        title: Texts.current.externalPlayer.selectPlayer

        Repeater {
            id: detectedRows

            model: root.screen.detectedPlayers

            PlayerRow {
                group: "detected"
                onChosen: context => root.screen.selectDetected(index, context)
                onUpRequested: root.focusAbove(false, index)
            }
        }
    }
    SettingsGroup {
        objectName: "ExternalPlayer:customPlayers"
        width: parent.width
        visible: root.screen.enabled
        title: Texts.current.externalPlayer.customPlayers

        Repeater {
            id: customRows

            model: root.screen.customPlayers

            PlayerRow {
                group: "custom"
                onChosen: context => root.screen.selectCustom(index, context)
                // The row goes with its player: the focus waits on the add row.
                onDeleted: context => {
                    root.screen.deleteCustom(index, context);
                    addRow.requestFocus();
                }
                onUpRequested: root.focusAbove(true, index)
            }
        }
        SettingRow {
            id: addRow

            objectName: "ExternalPlayer:addCustomPlayer"
            icon: 0xe145 // add
            title: Texts.current.externalPlayer.addCustomPlayer
            trailing: null
            onTapped: root.screen.addCustomPlayer(addRow)
            onNavigateUp: root.focusAbove(true, customRows.count)
        }
    }
}
