import QtQuick
import Zorvan

// One row of the settings root held under its remembered focus node: the
// row (the slot's only child) is placed inside the focus scope that the
// screen's focus memory keeps for `focusKey`, so the tab can give the focus
// back to it. A slot that is not `shown` takes no room and no card.
Item {
    id: slot

    required property SettingsScreenState screen
    required property string focusKey
    property bool shown: true
    default property Item row

    objectName: "SettingsRowSlot:" + focusKey
    width: parent ? parent.width : 0
    height: shown && row ? row.height : 0
    visible: shown

    Component.onCompleted: {
        const anchorItem = slot.screen.focusAnchor(slot.focusKey);
        anchorItem.parent = slot;
        anchorItem.width = Qt.binding(() => slot.width);
        anchorItem.height = Qt.binding(() => slot.height);
        if (slot.row)
            slot.row.parent = anchorItem;
    }
}
