import QtQuick
import QtQuick.Controls
import Zorvan

// A single-choice column of a player sheet: an optional header, a 2-px slot
// that holds a progress bar while the column is busy (so the rows do not
// move), the rows (scrolled once to `initialIndex` when above 0) and the
// trailing rows. `delegate` makes a row; the row at index 0 is the one the
// first scroll measures.
FocusScope {
    id: root

    property string header: ""
    property var model: []
    property int initialIndex: -1
    property bool busy: false
    property Component delegate
    property alias trailing: trailingColumn.data
    readonly property alias list: list

    // The header's room, read from its text's own height: a Text whose
    // height is bound to its implicit height lays itself out again.
    readonly property real headerHeight: header.length > 0 ? headerText.implicitHeight : 0

    implicitHeight: headerHeight + 2 + list.height + trailingColumn.height

    SheetColumnHeader {
        id: headerText

        width: root.width
        visible: root.header.length > 0
        text: root.header
    }
    ProgressBar {
        objectName: "columnBusyBar"
        y: root.headerHeight
        width: root.width
        height: 2
        indeterminate: true
        visible: root.busy
    }
    ListView {
        id: list

        y: root.headerHeight + 2
        width: root.width
        height: Math.min(contentHeight, 420)
        clip: true
        model: root.model
        delegate: root.delegate
        boundsBehavior: Flickable.StopAtBounds
    }
    Column {
        id: trailingColumn

        y: list.y + list.height
        width: root.width
    }
    InitialItemScrollController {
        id: scroller

        list: list
        itemKey: list.itemAtIndex(0)
    }
    Connections {
        target: list
        function onCountChanged() {
            scroller.itemKey = list.itemAtIndex(0);
            scroller.maybeScrollTo(root.initialIndex);
        }
    }
    onInitialIndexChanged: scroller.maybeScrollTo(initialIndex)
    Component.onCompleted: scroller.maybeScrollTo(initialIndex)
}
