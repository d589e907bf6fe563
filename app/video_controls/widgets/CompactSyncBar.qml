import QtQuick
import Zorvan

// The audio or subtitle delay in a bar at the top of the player: the title,
// minus, the slider, plus, the value, reset and close.
SyncOffsetControlState {
    id: root

    property string barTitle
    property int barIcon: 0

    texts: Texts.current
    implicitWidth: 900
    implicitHeight: 64
    Component.onDestruction: root.close()

    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        width: root.width - 28
        spacing: 8

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: root.barIcon
            size: 20
            color: FocusTheme.textMuted
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.barTitle
            color: FocusTheme.text
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        FocusableWrapper {
            objectName: "SyncMinusButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            borderRadius: 8
            onSelect: root.decrementOffset()

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: FocusTheme.surface
            }
            AppIcon {
                anchors.centerIn: parent
                icon: 0xE15B
                size: 22
                color: FocusTheme.text
            }
            TapHandler {
                onTapped: root.decrementOffset()
                onLongPressed: root.startLongPressDecrement()
                onPressedChanged: if (!pressed) root.stopLongPress()
            }
        }
        FocusableSlider {
            id: slider

            objectName: "SyncSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(120, root.width - 560)
            from: -10000
            to: 10000
            divisions: 400
            value: root.sliderValue
            activeColor: FocusTheme.primary
            onChanged: v => root.dragTo(v)
            onChangeEnd: v => root.dragEnded(v)
            handlesSelect: true
            onSelectPressed: closeButton.requestFocus()
        }
        FocusableWrapper {
            objectName: "SyncPlusButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            borderRadius: 8
            onSelect: root.incrementOffset()

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: FocusTheme.surface
            }
            AppIcon {
                anchors.centerIn: parent
                icon: 0xE145
                size: 22
                color: FocusTheme.text
            }
            TapHandler {
                onTapped: root.incrementOffset()
                onLongPressed: root.startLongPressIncrement()
                onPressedChanged: if (!pressed) root.stopLongPress()
            }
        }
        Text {
            objectName: "syncValue"
            anchors.verticalCenter: parent.verticalCenter
            width: 80
            horizontalAlignment: Text.AlignHCenter
            text: root.valueText
            color: FocusTheme.text
            font.pixelSize: 16
            font.bold: true
        }
        FocusableWrapper {
            id: resetButton

            objectName: "SyncResetButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            enabled: root.canReset
            canRequestFocus: root.canReset
            onSelect: root.resetOffset()

            AppIcon {
                anchors.centerIn: parent
                icon: 0xE042
                size: 22
                color: root.canReset ? FocusTheme.primary : FocusTheme.textMuted
            }
            TapHandler {
                enabled: root.canReset
                onTapped: root.resetOffset()
            }
        }
        FocusableWrapper {
            id: closeButton

            objectName: "SyncCloseButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            onSelect: root.closeBar()
            onNavigateLeft: resetButton.requestFocus()

            AppIcon {
                anchors.centerIn: parent
                icon: 0xE5CD
                size: 22
                color: FocusTheme.text
            }
            TapHandler {
                onTapped: root.closeBar()
            }
        }
    }
}
