import QtQuick
import Zorvan

// One row of the side rail: an icon in a pill while the rail is collapsed, the
// icon and its label when expanded, morphing between the two over 250 ms. A
// row without `semanticLabel` (library rows) is always drawn expanded. Its
// focus node comes from the rail's focus memory (`rail.focusAnchor(key)`);
// the focus fill shows only in keyboard mode.
Item {
    id: root

    required property SideNavigationRailState rail
    required property string key
    property int icon: 0
    property string label: ""
    property string subtitle: ""
    property string semanticLabel: ""
    property int trailingIcon: 0
    property bool busy: false
    property bool isSelected: false
    property bool isCollapsed: false
    property bool suppressSelection: false
    property real focusedAlpha: 0.12
    property real focusedSelectedAlpha: 0.15
    property real iconSize: 22
    property real minHeight: 48
    property real labelSize: 14
    property string secondLine: ""
    // The second line's size and how much of the muted colour it takes: a
    // library's server name is small and faint, the now-playing title reads.
    property real secondLineSize: 9
    property real secondLineOpacity: 0.4
    // The label in the text colour at weight 600 whether or not the entry is
    // selected (the now-playing entry, which never is).
    property bool labelEmphasized: false
    // Library rows and section rows lose focus while hidden.
    property bool focusable: true
    property Component leadingComponent: null

    signal tapped()

    readonly property bool morphs: semanticLabel.length > 0
    readonly property real collapsedRowWidth: rail.collapsedWidth - 8
    readonly property QtObject node: rail.focusNode(key)
    readonly property bool focused: node !== null && node.hasFocus && rail.keyboardMode
    readonly property bool selectionShown: isSelected && !suppressSelection && (morph > 0 || !rail.isTv)
    readonly property color textColor: FocusTheme.text
    readonly property color mutedColor: FocusTheme.textMuted
    readonly property color fillColor: focused ? Qt.rgba(textColor.r, textColor.g, textColor.b,
                                                         selectionShown ? focusedSelectedAlpha : focusedAlpha)
                                               : selectionShown ? Qt.rgba(textColor.r, textColor.g, textColor.b, 0.10)
                                                                : "transparent"

    property real morph: !morphs || !isCollapsed ? 1 : 0
    Behavior on morph {
        enabled: root.morphs
        NumberAnimation { duration: 250; easing.type: Easing.InOutCubic }
    }

    // Only the width morphs: a row keeps its height collapsed and expanded,
    // so widening the rail under a resting pointer moves no entry up or down.
    width: morphs ? collapsedRowWidth + (196 - collapsedRowWidth) * Math.max(0, Math.min(1, morph)) : 196
    height: fullHeight
    readonly property real fullHeight: Math.max(minHeight, expandedRow.implicitHeight + 16)

    Component.onCompleted: {
        const anchorItem = rail.focusAnchor(key);
        anchorItem.parent = root;
        anchorItem.anchors.fill = root;
        node.canRequestFocus = Qt.binding(() => root.focusable && root.visible);
    }

    // The collapsed form: a 56 × 32 pill holding the icon.
    Item {
        objectName: "collapsedForm"
        width: root.collapsedRowWidth
        height: root.height
        visible: root.morphs && root.morph < 1
        opacity: 1 - root.morph

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(root.collapsedRowWidth, 56)
            height: 32
            radius: 16
            color: root.fillColor

            Loader {
                anchors.centerIn: parent
                sourceComponent: root.leadingComponent !== null ? root.leadingComponent : iconComponent
            }
        }

        Accessible.role: Accessible.Button
        Accessible.name: root.semanticLabel
    }

    // The expanded form.
    Rectangle {
        objectName: "expandedForm"
        width: 196
        height: root.fullHeight
        visible: root.morph > 0
        opacity: root.morphs ? Math.max(0, Math.min(1, root.morph)) : 1
        radius: height / 2
        color: root.fillColor

        Row {
            id: expandedRow

            x: 17
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 34
            spacing: 11

            Loader {
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.leadingComponent !== null ? root.leadingComponent : iconComponent
            }

            Item {
                width: expandedRow.width - x - (trailing.visible ? trailing.width + 11 : 0)
                height: labelColumn.implicitHeight
                anchors.verticalCenter: parent.verticalCenter

                Column {
                    id: labelColumn

                    width: parent.width
                    visible: !root.busy

                    Text {
                        objectName: "railLabel"
                        width: parent.width
                        text: root.label
                        color: root.isSelected || root.labelEmphasized ? root.textColor : root.mutedColor
                        font.family: FocusTheme.fontFamily
                        font.pixelSize: root.labelSize
                        font.weight: root.isSelected || root.labelEmphasized ? Font.DemiBold : Font.Normal
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    Text {
                        width: parent.width
                        visible: root.secondLine.length > 0
                        text: root.secondLine
                        color: Qt.rgba(root.mutedColor.r, root.mutedColor.g, root.mutedColor.b,
                                       root.mutedColor.a * root.secondLineOpacity)
                        font.family: FocusTheme.fontFamily
                        font.pixelSize: root.secondLineSize
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }

                LoadingIndicatorBox {
                    visible: root.busy
                    size: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            AppIcon {
                id: trailing

                anchors.verticalCenter: parent.verticalCenter
                icon: root.trailingIcon
                size: 18
                color: root.mutedColor
            }
        }
    }

    Component {
        id: iconComponent

        AppIcon {
            icon: root.icon
            size: root.iconSize
            color: root.isSelected ? root.textColor : root.mutedColor
        }
    }

    // A mouse click acts on the entry under it, collapsed or not (the
    // pointer may rest on a rail that keys collapsed); a touch on the
    // collapsed rail only expands it.
    // The press is the entry's alone (an exclusive grab): while the rail
    // floats over the content, a card beneath must not take the click too.
    TapHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.Stylus
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.tapped()
    }
    TapHandler {
        acceptedDevices: PointerDevice.TouchScreen
        enabled: root.rail.shouldExpand
        onTapped: root.tapped()
    }

    HoverHandler {
        enabled: root.rail.shouldExpand
        cursorShape: Qt.PointingHandCursor
    }
    HoverHandler {
        onHoveredChanged: if (hovered) root.rail.pointerOverEntry(root.key)
    }
}
