import QtQuick
import Zorvan

// A button that opens an app menu anchored at itself: an icon button, or the
// given content inside a rounded touch area. `itemBuilder` answers the entries
// each time the menu opens; `selected` reports the chosen value.
AppMenuButtonState {
    id: root

    property int icon: 0
    property string tooltip: ""
    default property alias content: holder.data
    readonly property bool hasContent: holder.children.length > 0

    implicitWidth: hasContent ? holder.childrenRect.width : 40
    implicitHeight: hasContent ? holder.childrenRect.height : 40

    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    Rectangle {
        anchors.fill: parent
        radius: root.hasContent ? FocusTheme.radiusSmall : width / 2
        color: hover.hovered && root.enabled ? Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.05)
                                             : "transparent"
    }

    AppIcon {
        anchors.centerIn: parent
        visible: !root.hasContent
        icon: root.icon
        size: 24
        color: FocusTheme.text
        opacity: root.enabled ? 1 : 0.38
    }

    Item {
        id: holder

        anchors.fill: parent
    }

    HoverHandler {
        id: hover

        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    TapHandler {
        enabled: root.enabled
        onTapped: root.press()
    }
}
