import QtQuick
import Zorvan

// A list of options under a title, with an optional switch row above them.
// Choosing an option closes the dialog with its value. As a choice of one
// (`radioMarks`) every row shows a radio mark, checked in the primary colour
// for the current option, whose row is marked selected.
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
                id: option

                readonly property bool current: index === root.picker.currentIndex

                objectName: "option" + index
                width: parent.width
                height: 44
                borderRadius: 12
                useBackgroundFocus: true
                autofocus: index === root.picker.focusIndex
                semanticLabel: modelData.label
                onSelect: root.picker.choose(index, root)

                Rectangle {
                    objectName: "optionSelected" + index
                    visible: option.current
                    width: option.width
                    height: option.height
                    radius: 12
                    color: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.12)
                }

                Row {
                    x: 12
                    height: 44
                    spacing: 8

                    AppIcon {
                        objectName: "optionMark" + index
                        anchors.verticalCenter: parent.verticalCenter
                        icon: !root.picker.radioMarks ? modelData.icon
                                                      : option.current ? 0xE837 /* radio_button_checked */
                                                                       : 0xE836 /* radio_button_unchecked */
                        color: root.picker.radioMarks && option.current ? FocusTheme.primary : FocusTheme.text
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
