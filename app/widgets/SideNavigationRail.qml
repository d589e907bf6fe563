import QtQuick
import Zorvan

// The side navigation rail of desktop and TV: icons only while collapsed, a
// labelled list when pinned, hovered, tapped or focused. The state object
// holds the entries, the libraries section and the key rules; this lays them
// out, animates the width (250 ms) and forwards pointer input.
SideNavigationRailState {
    id: rail

    // The system's top inset (none on the desktop).
    property real topInset: 0
    readonly property bool floating: interactionExpanded && !alwaysExpanded

    texts: Texts.current
    width: animatedWidth
    height: parent ? parent.height : 0

    property real animatedWidth: targetWidth
    Behavior on animatedWidth {
        NumberAnimation { duration: 250; easing.type: Easing.InOutCubic }
    }
    property real sidePadding: shouldExpand ? 12 : 4
    Behavior on sidePadding {
        NumberAnimation { duration: 250; easing.type: Easing.InOutCubic }
    }
    readonly property real cornerRadius: shouldExpand ? (floating ? 32 : FocusTheme.radiusLarge) : 0

    // The background layer: the surface colour on the desktop, nothing on a TV;
    // its right-hand corners round while expanded, with a shadow while it
    // floats over the content.
    Item {
        id: background

        objectName: "railBackground"
        width: rail.width
        height: rail.height
        opacity: rail.isTv ? 0 : 1
        Behavior on opacity {
            NumberAnimation { duration: FocusTheme.fillDuration; easing.type: Easing.OutCubic }
        }

        Repeater {
            model: 3
            Rectangle {
                x: 0
                y: -(index + 1) * 4
                width: rail.width + (index + 1) * 8
                height: rail.height + (index + 1) * 8
                radius: rail.cornerRadius + (index + 1) * 8
                color: "black"
                opacity: rail.floating ? 0.35 / (3 * (index + 1)) : 0
                Behavior on opacity {
                    NumberAnimation { duration: 250; easing.type: Easing.InOutCubic }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            color: FocusTheme.surface
            radius: rail.cornerRadius
            Behavior on radius {
                NumberAnimation { duration: 250; easing.type: Easing.InOutCubic }
            }
        }

        // Keeps the left-hand corners square.
        Rectangle {
            width: Math.min(rail.cornerRadius, rail.width)
            height: parent.height
            color: FocusTheme.surface
        }
    }

    HoverHandler {
        onHoveredChanged: hovered ? rail.pointerEntered() : rail.pointerExited()
    }

    // A tap on the collapsed rail expands it; the entries ignore it.
    TapHandler {
        enabled: !rail.shouldExpand
        onTapped: rail.tapCollapsed()
    }

    HoverHandler {
        enabled: !rail.shouldExpand
        cursorShape: Qt.PointingHandCursor
    }

    Item {
        anchors.fill: parent
        clip: true

        Flickable {
            id: list

            objectName: "railList"
            y: rail.topInset + 16
            width: parent.width
            height: fullscreenRow.y - y - 4
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds
            interactive: rail.shouldExpand

            Column {
                id: column

                x: rail.sidePadding
                spacing: 4

                Repeater {
                    model: rail.entriesModel

                    delegate: Column {
                        id: entryColumn

                        required property string key
                        required property var entry

                        spacing: 4

                        NavigationRailItem {
                            rail: rail
                            key: entryColumn.key
                            icon: entryColumn.entry.icon
                            label: entryColumn.entry.label
                            secondLine: entryColumn.entry.subtitle ?? ""
                            semanticLabel: entryColumn.entry.label
                            busy: entryColumn.entry.busy
                            trailingIcon: entryColumn.entry.trailingIcon ?? 0
                            isSelected: entryColumn.entry.selected
                            suppressSelection: entryColumn.entry.suppressSelection
                            isCollapsed: !rail.shouldExpand
                            focusedAlpha: entryColumn.entry.kind === "libraries" ? 0.08 : 0.12
                            focusedSelectedAlpha: entryColumn.entry.kind === "libraries" ? 0.10 : 0.15
                            onTapped: rail.activate(entryColumn.key)
                        }

                        Loader {
                            active: entryColumn.entry.kind === "libraries"
                            visible: active
                            sourceComponent: librarySection
                        }
                    }
                }
            }
        }

        NavigationRailItem {
            id: fullscreenRow

            x: rail.sidePadding
            y: rail.height - height - 12
            rail: rail
            key: "fullscreen"
            icon: rail.fullscreenEntry.icon
            label: rail.fullscreenEntry.label
            semanticLabel: rail.fullscreenEntry.label
            isCollapsed: !rail.shouldExpand
            onTapped: rail.activate("fullscreen")
        }
    }

    Component {
        id: librarySection

        RailLibrarySection {
            rail: rail
        }
    }
}
