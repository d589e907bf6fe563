import QtQuick
import Zorvan

// A failed load: the message with the icon in the theme's error colour and a
// retry button (the refresh glyph; "Retry" unless another label is given).
Item {
    id: root

    property string message
    property alias icon: widget.icon
    property alias retryCallback: widget.actionCallback
    property string retryLabel
    property alias navigateUpCallback: widget.navigateUpCallback
    property alias navigateLeftCallback: widget.navigateLeftCallback
    property alias backCallback: widget.backCallback
    property alias autofocus: widget.autofocus
    property alias useBackgroundFocus: widget.useBackgroundFocus
    readonly property alias state_: widget

    implicitWidth: widget.implicitWidth
    implicitHeight: widget.implicitHeight

    function focusAction() {
        return widget.focusAction();
    }

    StateMessageWidget {
        id: widget

        objectName: "errorState"
        anchors.fill: parent
        title: root.message
        iconSize: 64
        iconColor: FocusTheme.destructive
        titleColor: FocusTheme.destructive
        actionLabel: root.retryLabel.length > 0 ? root.retryLabel : Texts.current.common.retry
        defaultActionIcon: 0xE5D5
    }
}
