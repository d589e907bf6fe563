import QtQuick
import Zorvan

// The Live TV source picker's rows (LiveTvSourcePicker holds them), in a
// bottom sheet that closes with the chosen row's value.
Rectangle {
    id: root

    property LiveTvSourcePicker picker: null

    function close(value) {
        let item = root.parent;
        while (item && (item.pushComponent === undefined || item.depth === undefined))
            item = item.parent;
        if (item)
            item.pop(value);
    }

    objectName: "LiveTvSourcePicker"
    implicitWidth: 560
    implicitHeight: rows.implicitHeight + 16
    color: "#1C1C1E"

    Column {
        id: rows

        y: 8
        width: parent.width

        Repeater {
            model: root.picker

            Column {
                id: entry

                required property string title
                required property string subtitle
                required property int icon
                required property bool selected
                required property string value
                required property bool dividerBefore
                required property int index

                width: rows.width

                Item {
                    visible: entry.dividerBefore
                    width: parent.width
                    height: 16

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: "#33FFFFFF"
                    }
                }
                FocusableListTile {
                    objectName: "LiveTvSource:" + entry.index
                    width: parent.width
                    title: entry.title
                    subtitle: entry.subtitle
                    selected: entry.selected
                    autofocus: root.picker && entry.index === root.picker.initialRow
                    leading: Component {
                        AppIcon {
                            icon: entry.icon === LiveTvSourcePicker.Icon.add ? 0xe145
                                : entry.icon === LiveTvSourcePicker.Icon.manage ? 0xe8b8
                                : entry.icon === LiveTvSourcePicker.Icon.server ? 0xe875 : 0xe639
                            color: entry.selected ? "#F87171" : "white"
                        }
                    }
                    trailing: entry.selected ? check : null
                    onTapped: root.close(entry.value)
                }
            }
        }
    }
    Component {
        id: check

        AppIcon {
            icon: 0xe5ca // check
            color: "#F87171"
        }
    }
}
