import QtQuick
import Zorvan

// A list of options under a title, with an optional switch row above them.
// Choosing an option closes the dialog with its value.
DialogShell {
    id: root

    property OptionPickerState picker: null

    minPanelWidth: 304

    Column {
        width: parent.width

        FocusableWrapper {
            objectName: "optionToggle"
            visible: root.picker && root.picker.hasToggle
            width: parent.width
            height: visible ? 48 : 0
            borderRadius: 12
            useBackgroundFocus: true
            onSelect: root.picker.flipToggle()

            Row {
                x: 12
                height: 48
                spacing: 8

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: root.picker ? root.picker.toggleIcon : 0
                    color: FocusTheme.text
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.picker ? root.picker.toggleLabel : ""
                    color: FocusTheme.text
                    font.pixelSize: 16
                }
            }
            FocusableSwitchIndicator {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                checked: root.picker ? root.picker.toggleValue : false
            }
            TapHandler {
                onTapped: root.picker.flipToggle()
            }
        }

        Repeater {
            model: root.picker ? root.picker.options : []

            FocusableWrapper {
                objectName: "option" + index
                width: parent.width
                height: 44
                borderRadius: 12
                useBackgroundFocus: true
                autofocus: index === 0 && root.picker.keyboardMode
                semanticLabel: modelData.label
                onSelect: root.picker.choose(index, root)

                Row {
                    x: 12
                    height: 44
                    spacing: 8

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: modelData.icon
                        color: FocusTheme.text
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label
                        color: FocusTheme.text
                        font.pixelSize: 16
                    }
                }
                TapHandler {
                    onTapped: root.picker.choose(index, root)
                }
            }
        }
    }
}
