import QtQuick
import Zorvan

// An empty list: `message` as the title, `subtitle` below it and an optional
// action (the add glyph unless another is given). It never takes the focus by
// itself and never shows focus as a background.
Item {
    id: root

    property string message
    property string subtitle
    property alias icon: widget.icon
    property alias iconSize: widget.iconSize
    property alias actionCallback: widget.actionCallback
    property alias actionLabel: widget.actionLabel
    property alias actionIcon: widget.actionIcon
    property alias navigateUpCallback: widget.navigateUpCallback
    property alias navigateLeftCallback: widget.navigateLeftCallback
    property alias backCallback: widget.backCallback
    readonly property alias state_: widget

    implicitWidth: widget.implicitWidth
    implicitHeight: widget.implicitHeight

    function focusAction() {
        return widget.focusAction();
    }

    StateMessageWidget {
        id: widget

        objectName: "emptyState"
        anchors.fill: parent
        title: root.message
        message: root.subtitle
        iconSize: 64
        defaultActionIcon: 0xE145
    }
}
