import QtQuick
import Zorvan

// One item of an app menu: leading icon, title and subtitle, a check mark
// when selected; destructive items in red. Highlighted while focused in
// keyboard mode or under the mouse. Select activates it on key-down; Left
// and Right are consumed, Up and Down move between rows.
FocusableWrapper {
    id: root

    required property var entry
    readonly property bool hovered: hover.hovered
    readonly property bool highlighted: showFocus || hovered
    readonly property bool isSelected: entry.selected === true
    readonly property color foreground: entry.isDestructive ? FocusTheme.destructive
                                                            : isSelected ? FocusTheme.primary : FocusTheme.onSurface
    readonly property color subtitleColor: Qt.rgba(foreground.r, foreground.g, foreground.b, foreground.a * 0.68)

    signal activated()

    delegateFocusBorder: true
    disableScale: true
    semanticLabel: entry.label ?? ""
    implicitHeight: Math.max(entry.hasSubtitle ? 52 : 40, content.implicitHeight + 12) + 2
    onSelect: root.activated()
    onNavigateLeft: {}
    onNavigateRight: {}

    Accessible.role: Accessible.Button
    Accessible.checked: isSelected

    Rectangle {
        id: background

        x: 6
        y: 1
        width: root.width - 12
        height: root.height - 2
        radius: FocusTheme.radiusSmall
        color: root.highlighted ? Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.08)
                                : root.isSelected ? Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g,
                                                            FocusTheme.primary.b, 0.12)
                                                  : "transparent"
        Behavior on color {
            ColorAnimation { duration: FocusTheme.pressDuration }
        }

        Row {
            id: content

            x: 8
            width: parent.width - 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Item {
                visible: leadingLoader.active || (root.entry.icon ?? 0) > 0
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter

                Loader {
                    id: leadingLoader

                    anchors.centerIn: parent
                    active: root.entry.leading !== undefined
                    sourceComponent: root.entry.leading
                }

                AppIcon {
                    anchors.centerIn: parent
                    visible: !leadingLoader.active
                    icon: root.entry.icon ?? 0
                    size: 20
                    color: root.foreground
                }
            }

            Column {
                width: content.width - x - (trailingBox.visible ? trailingBox.width + 12 : 0)
                anchors.verticalCenter: parent.verticalCenter

                Loader {
                    width: parent.width
                    active: root.entry.labelContent !== undefined
                    visible: active
                    sourceComponent: root.entry.labelContent
                }

                Text {
                    objectName: "menuItemTitle"
                    width: parent.width
                    visible: root.entry.labelContent === undefined
                    text: root.entry.label ?? ""
                    color: root.foreground
                    font.family: FocusTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: root.isSelected ? Font.DemiBold : Font.Normal
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Loader {
                    width: parent.width
                    active: root.entry.subtitleContent !== undefined
                    visible: active
                    sourceComponent: root.entry.subtitleContent
                }

                Text {
                    width: parent.width
                    visible: root.entry.subtitleContent === undefined && (root.entry.subtitle ?? "").length > 0
                    text: root.entry.subtitle ?? ""
                    color: root.subtitleColor
                    font.family: FocusTheme.fontFamily
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Item {
                id: trailingBox

                visible: trailingLoader.active || root.isSelected
                width: Math.max(trailingLoader.width, 18)
                height: 18
                anchors.verticalCenter: parent.verticalCenter

                Loader {
                    id: trailingLoader

                    anchors.centerIn: parent
                    active: root.entry.trailing !== undefined
                    sourceComponent: root.entry.trailing
                }

                AppIcon {
                    objectName: "menuItemCheck"
                    anchors.centerIn: parent
                    visible: !trailingLoader.active && root.isSelected
                    icon: 0xE668
                    size: 18
                    color: root.foreground
                }
            }
        }
    }

    HoverHandler {
        id: hover

        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.activated()
    }
}
