import QtQuick
import Zorvan

// An app menu button reachable by D-pad: Select, a long press and the
// context-menu key open its menu with the first item focused. A caller's
// `onNavigateLeft` handler is the left action (without one Left moves focus).
FocusableWrapper {
    id: root

    property alias icon: button.icon
    property alias tooltip: button.tooltip
    property alias itemBuilder: button.itemBuilder
    property alias anchorAlignment: button.anchorAlignment
    property alias menuButton: button
    default property alias buttonContent: button.content
    property string accessibleLabel: ""

    signal selected(var value)

    borderRadius: 100
    autoScroll: true
    selectLongPress: true
    useBackgroundFocus: true
    disableScale: true
    semanticLabel: accessibleLabel.length > 0 ? accessibleLabel : tooltip
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    onSelect: button.openMenu(true)
    onLongPress: button.openMenu(true)

    AppMenuButtonState {
        id: button

        property int icon: 0
        property string tooltip: ""
        default property alias content: holder.data

        width: root.width
        height: root.height
        enabled: root.enabled
        onSelected: value => root.selected(value)

        AppIcon {
            anchors.centerIn: parent
            visible: holder.children.length === 0
            icon: button.icon
            size: 24
            color: FocusTheme.text
        }

        Item {
            id: holder

            anchors.fill: parent
        }

        // Takes the press: a row the button sits in does not run its own tap.
        TapHandler {
            enabled: root.enabled
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: button.press()
        }
    }
}
