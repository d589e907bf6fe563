import QtQuick
import Zorvan

// A row of icon actions with its own Left/Right movement (rules in
// FocusableActionBarState). In keyboard mode the row is at 60% while none of
// its actions has the focus; then the focused action is at full opacity and
// the others at 60%.
FocusableActionBarState {
    id: bar

    property list<FocusableAction> actions
    property real spacing: 0

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    opacity: rowMode.keyboard && !bar.rowFocused ? 0.6 : 1.0

    Behavior on opacity {
        NumberAnimation {
            duration: FocusTheme.animationDuration
        }
    }

    // Follows the window's input mode through the first action's wrapper.
    QtObject {
        id: rowMode

        property bool keyboard: repeater.count > 0 && repeater.itemAt(0) ? repeater.itemAt(0).keyboardMode : false
    }

    Row {
        id: row

        Repeater {
            id: repeater

            model: bar.actions

            Item {
                id: slot

                required property int index
                required property FocusableAction modelData
                readonly property real gap: index === 0 ? 0 : (modelData.spacing >= 0 ? modelData.spacing : bar.spacing)
                readonly property alias keyboardMode: wrapper.keyboardMode
                // A FocusableAction.Badge.
                readonly property int badge: slot.modelData.badge ?? FocusableAction.Badge.none

                width: gap + wrapper.width
                height: wrapper.height

                FocusableWrapper {
                    id: wrapper

                    objectName: slot.modelData.actionId.length > 0 ? slot.modelData.actionId : "ActionBar[" + slot.index + "]"
                    x: slot.gap
                    width: 44
                    height: 44
                    borderRadius: 20
                    useBackgroundFocus: true
                    disableScale: true
                    autofocus: slot.modelData.autofocus && slot.modelData.enabled
                    canRequestFocus: slot.modelData.enabled
                    semanticLabel: slot.modelData.tooltip
                    opacity: wrapper.keyboardMode && bar.rowFocused && !wrapper.focused ? 0.6 : 1.0

                    Behavior on opacity {
                        NumberAnimation {
                            duration: FocusTheme.animationDuration
                        }
                    }

                    // An action may draw a download state instead of its
                    // icon: its `badge` (with `fraction`).
                    DownloadQueueingSpinner {
                        objectName: "actionDownloadSpinner"
                        anchors.centerIn: parent
                        visible: slot.badge === FocusableAction.Badge.spinner
                        size: 20
                        colour: FocusTheme.text
                    }
                    DownloadStatusIcon {
                        objectName: "actionDownloadProgress"
                        anchors.centerIn: parent
                        visible: slot.badge === FocusableAction.Badge.progress
                        status: 1 // downloading
                        progress: visible ? slot.modelData.fraction : -1
                        size: 20
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: slot.badge === FocusableAction.Badge.none
                        icon: slot.modelData.icon
                        size: slot.modelData.size
                        fill: slot.modelData.fill
                        color: slot.modelData.color.valid ? slot.modelData.color : FocusTheme.text
                    }
                    ClickableCursor {
                        anchors.fill: parent
                        clickable: slot.modelData.enabled
                    }
                    TapHandler {
                        enabled: slot.modelData.enabled
                        onTapped: slot.modelData.pressed()
                    }
                    Component.onCompleted: bar.attachAction(slot.index, slot.modelData, wrapper)
                    Component.onDestruction: bar.detachAction(slot.index)
                }
            }
        }
    }
}
