import QtQuick
import Zorvan

// The side navigation rail of desktop and TV: icons only while collapsed, a
// labelled list when pinned, hovered, tapped or focused. The state object
// holds the entries, the libraries section and the key rules; this lays them
// out, animates the width (250 ms) and forwards pointer input.
SideNavigationRailState {
    id: railRoot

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
        width: railRoot.width
        height: railRoot.height

        // A press between the entries stays on the rail, which floats over
        // the content while the pointer widens it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        opacity: railRoot.isTv ? 0 : 1
        Behavior on opacity {
            NumberAnimation { duration: FocusTheme.fillDuration; easing.type: Easing.OutCubic }
        }

        Repeater {
            model: 3
            Rectangle {
                x: 0
                y: -(index + 1) * 4
                width: railRoot.width + (index + 1) * 8
                height: railRoot.height + (index + 1) * 8
                radius: railRoot.cornerRadius + (index + 1) * 8
                color: "black"
                opacity: railRoot.floating ? 0.35 / (3 * (index + 1)) : 0
                Behavior on opacity {
                    NumberAnimation { duration: 250; easing.type: Easing.InOutCubic }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            color: FocusTheme.surface
            radius: railRoot.cornerRadius
            Behavior on radius {
                NumberAnimation { duration: 250; easing.type: Easing.InOutCubic }
            }
        }

        // Keeps the left-hand corners square.
        Rectangle {
            width: Math.min(railRoot.cornerRadius, railRoot.width)
            height: parent.height
            color: FocusTheme.surface
        }
    }

    HoverHandler {
        onHoveredChanged: hovered ? railRoot.pointerEntered() : railRoot.pointerExited()
    }

    // A touch on the collapsed rail expands it; a mouse click acts on its entry.
    TapHandler {
        acceptedDevices: PointerDevice.TouchScreen
        enabled: !railRoot.shouldExpand
        onTapped: railRoot.tapCollapsed()
    }

    HoverHandler {
        enabled: !railRoot.shouldExpand
        cursorShape: Qt.PointingHandCursor
    }

    Item {
        anchors.fill: parent
        clip: true

        Flickable {
            id: list

            objectName: "railList"
            y: railRoot.topInset + 16
            width: parent.width
            height: fullscreenRow.y - y - 4
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds
            interactive: railRoot.shouldExpand

            Column {
                id: column

                x: railRoot.sidePadding
                spacing: 4

                Repeater {
                    model: railRoot.entries

                    delegate: Column {
                        id: entryColumn

                        required property string key
                        required property var entry
                        readonly property bool nowPlaying: entry.kind === SideNavigationRailState.EntryKind.nowPlaying

                        spacing: 4

                        NavigationRailItem {
                            rail: railRoot
                            key: entryColumn.key
                            icon: entryColumn.entry.icon
                            label: entryColumn.entry.label
                            secondLine: entryColumn.entry.subtitle ?? ""
                            semanticLabel: entryColumn.entry.label
                            busy: entryColumn.entry.busy
                            trailingIcon: entryColumn.entry.trailingIcon ?? 0
                            isSelected: entryColumn.entry.selected
                            suppressSelection: entryColumn.entry.suppressSelection
                            isCollapsed: !railRoot.shouldExpand
                            focusedAlpha: entryColumn.entry.kind === SideNavigationRailState.EntryKind.libraries ? 0.08 : 0.12
                            focusedSelectedAlpha: entryColumn.entry.kind === SideNavigationRailState.EntryKind.libraries ? 0.10 : 0.15
                            leadingComponent: entryColumn.nowPlaying ? nowPlayingEqualizer : null
                            // "Now Playing" over the title, both always legible.
                            labelEmphasized: entryColumn.nowPlaying
                            secondLineSize: entryColumn.nowPlaying ? 11 : 9
                            secondLineOpacity: entryColumn.nowPlaying ? 1 : 0.4
                            onTapped: railRoot.activate(entryColumn.key)
                        }

                        Loader {
                            active: entryColumn.entry.kind === SideNavigationRailState.EntryKind.libraries
                            visible: active
                            sourceComponent: librarySection
                        }
                    }
                }
            }
        }

        NavigationRailItem {
            id: fullscreenRow

            x: railRoot.sidePadding
            y: railRoot.height - height - 12
            rail: railRoot
            key: "fullscreen"
            icon: railRoot.fullscreenEntry.icon
            label: railRoot.fullscreenEntry.label
            semanticLabel: railRoot.fullscreenEntry.label
            isCollapsed: !railRoot.shouldExpand
            onTapped: railRoot.activate("fullscreen")
        }
    }

    // The now-playing entry's icon: the music's equalizer, moving while it
    // plays, in the text colour, centred in the icons' 22-wide box.
    Component {
        id: nowPlayingEqualizer

        Item {
            width: 22
            height: 22

            EqualizerIcon {
                anchors.centerIn: parent
                animating: railRoot.nowPlayingAnimating
                color: FocusTheme.text
            }
        }
    }

    Component {
        id: librarySection

        RailLibrarySection {
            rail: railRoot
        }
    }
}
