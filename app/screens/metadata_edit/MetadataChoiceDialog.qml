import QtQuick
import Zorvan

// A choice field's dialog: the options as a compact radio list (the current
// value marked) and Cancel. Picking an option closes it at once with that
// option's value; Cancel and a tap outside close it without one.
DialogShell {
    id: root

    // [{value, label}] in display order.
    property var options: []
    property string current: ""
    property string cancelText: ""

    objectName: "MetadataChoiceDialog"

    QtObject {
        id: group

        property string value: root.current
        function chosen(value) { root.close(value) }
    }

    Flickable {
        width: parent.width
        height: Math.min(column.implicitHeight, 420)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            width: parent.width

            Repeater {
                model: root.options

                FocusableRadioListTile {
                    required property var modelData
                    required property int index

                    objectName: "MetadataChoice:Option" + index
                    width: column.width
                    title: modelData.label
                    value: modelData.value
                    group: group
                    autofocus: modelData.value === root.current
                }
            }
        }
    }

    actions: [
        DialogActionButton {
            objectName: "MetadataChoice:Cancel"
            text: root.cancelText
            filled: false
            onPressed: root.close()
        }
    ]
}
