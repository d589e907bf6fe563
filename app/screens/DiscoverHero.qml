import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The hero band of the home screen: a snapping pager over the
// continue-watching items (artwork, logo or title, metadata line,
// description, play pill), the auto-advance toggle and the page dots. One
// focus target; its keys and timers live in the screen's state.
FocusableWrapper {
    id: root

    required property DiscoverScreenState screen
    property real scrollOffset: 0
    readonly property bool wide: width >= 900

    objectName: "discoverHero"
    width: parent ? parent.width : 0
    disableScale: true
    semanticLabel: pager.currentItem ? pager.currentItem.accessibleLabel : ""

    onSelect: root.screen.heroKey(Qt.Key_Return, true, false)
    onBack: root.screen.heroKey(Qt.Key_Escape, false, false)
    onNavigateUp: root.screen.heroKey(Qt.Key_Up, true, false)
    onNavigateDown: root.screen.heroKey(Qt.Key_Down, true, false)
    onNavigateLeft: root.screen.heroKey(Qt.Key_Left, true, false)
    onNavigateRight: root.screen.heroKey(Qt.Key_Right, true, false)

    Binding {
        target: root.screen
        when: root.screen !== null && root.height > 0
        property: "heroAspectRatio"
        value: root.width / root.height
    }

    ListView {
        id: pager

        objectName: "discoverHeroPager"
        width: root.width
        height: root.height
        clip: true
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 500
        boundsBehavior: Flickable.StopAtBounds
        model: root.screen ? root.screen.hero : null
        onCurrentIndexChanged: if (root.screen) root.screen.setHeroIndex(currentIndex)

        delegate: Item {
            id: page

            required property int index
            required property string title
            required property string metadata
            required property string description
            required property string descriptionPrefix
            required property bool hasDescription
            required property bool hasProgress
            required property real progress
            required property string playLabel
            required property string itemKey
            required property var rotationPaths
            required property var artCandidates
            required property string serverId
            required property string logo
            required property string accessibleLabel

            width: pager.width
            height: pager.height

            Rectangle {
                anchors.fill: parent
                color: FocusTheme.surface
            }
            // The item's backgrounds in turn, clipped to the band, moving
            // down at 0.3 of the list's scroll; on first display it fades in
            // while easing from 1.1 to 1.0.
            Item {
                anchors.fill: parent
                clip: true
                visible: page.artCandidates.length > 0

                CyclingMediaBackdrop {
                    id: backdrop

                    objectName: "discoverHeroBackdrop"
                    y: root.scrollOffset * 0.3
                    width: parent.width
                    height: parent.height
                    opacity: 0
                    scale: 1.1
                    itemKey: page.itemKey
                    artworkPaths: page.rotationPaths
                    fallbackPaths: page.artCandidates
                    serverId: page.serverId
                    enableRotation: root.screen ? root.screen.heroBackdropRotates : false
                    backgroundColor: FocusTheme.surface

                    ParallelAnimation {
                        running: true
                        NumberAnimation { target: backdrop; property: "opacity"; to: 1; duration: 800; easing.type: Easing.OutCubic }
                        NumberAnimation { target: backdrop; property: "scale"; to: 1; duration: 800; easing.type: Easing.OutCubic }
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                anchors.bottomMargin: -4
                gradient: Gradient {
                    GradientStop { position: 0.5; color: "transparent" }
                    GradientStop { position: 0.85; color: Qt.rgba(FocusTheme.background.r, FocusTheme.background.g, FocusTheme.background.b, 0.9) }
                    GradientStop { position: 0.94; color: FocusTheme.background }
                    GradientStop { position: 1.0; color: FocusTheme.background }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.screen.activateHero(page.index)
            }
            Column {
                id: block

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: root.wide ? 40 : 24
                anchors.rightMargin: (root.wide ? 40 + 200 : 24)
                anchors.bottomMargin: root.wide ? 80 : 50
                spacing: 0

                Item {
                    width: Math.min(400, block.width)
                    height: page.logo !== "" ? 120 : titleText.implicitHeight
                    OptimizedMediaImage {
                        anchors.fill: parent
                        visible: page.logo !== ""
                        serverId: page.serverId
                        imagePath: page.logo
                        imageType: "logo"
                        fillMode: Image.PreserveAspectFit
                        horizontalAlignment: root.wide ? Image.AlignLeft : Image.AlignHCenter
                        verticalAlignment: Image.AlignBottom
                    }
                    Text {
                        id: titleText

                        objectName: "discoverHeroTitle"
                        visible: page.logo === ""
                        width: block.width
                        text: page.title
                        color: FocusTheme.onSurface
                        font.pixelSize: 36
                        font.bold: true
                        maximumLineCount: 2
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 20
                        horizontalAlignment: root.wide ? Text.AlignLeft : Text.AlignHCenter
                        layer.enabled: true
                        layer.effect: DropShadow {
                            radius: 8
                            samples: 17
                            color: Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.8)
                        }
                    }
                }
                Item { width: 1; height: page.metadata !== "" ? 16 : 0 }
                Text {
                    visible: page.metadata !== ""
                    width: block.width
                    text: page.metadata
                    color: FocusTheme.onSurface
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    horizontalAlignment: root.wide ? Text.AlignLeft : Text.AlignHCenter
                }
                Item { width: 1; height: root.wide ? 0 : 20 }
                Loader { active: !root.wide; sourceComponent: playPill }
                Item { width: 1; height: page.hasDescription ? 12 : 0 }
                Text {
                    visible: page.hasDescription
                    width: block.width
                    textFormat: Text.StyledText
                    text: (page.descriptionPrefix !== "" ? "<b>" + page.descriptionPrefix + "</b>" : "")
                          + page.description.replace(/&/g, "&amp;").replace(/</g, "&lt;")
                    color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.7)
                    font.pixelSize: 14
                    lineHeight: 1.4
                    maximumLineCount: 4
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    horizontalAlignment: root.wide ? Text.AlignLeft : Text.AlignHCenter
                }
                Item { width: 1; height: root.wide ? 20 : 0 }
                Loader { active: root.wide; sourceComponent: playPill }
            }

            Component {
                id: playPill

                Rectangle {
                    id: playButton

                    // White with black on the dark themes; the light theme's page
                    // fades to near white under the pill, which it then inverts.
                    readonly property color ink: FocusTheme.dark ? "black" : "white"

                    objectName: "discoverHeroPlay"
                    width: pill.implicitWidth + 48
                    height: pill.implicitHeight + 24
                    radius: 24
                    color: FocusTheme.dark ? "white" : FocusTheme.text
                    Row {
                        id: pill

                        anchors.centerIn: parent
                        spacing: 8
                        AppIcon { icon: 0xe037; size: 20; color: playButton.ink; anchors.verticalCenter: parent.verticalCenter }
                        Rectangle {
                            visible: page.hasProgress
                            width: 40; height: 6; radius: 3
                            anchors.verticalCenter: parent.verticalCenter
                            color: Qt.rgba(playButton.ink.r, playButton.ink.g, playButton.ink.b, 0.25)
                            Rectangle { width: parent.width * page.progress; height: parent.height; radius: 2; color: playButton.ink }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.playLabel
                            color: playButton.ink
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.screen.playHero(page.index)
                    }
                }
            }
        }
    }

    // The auto-advance toggle and the page dots.
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.horizontalCenterOffset: -13
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 8
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: root.screen && root.screen.autoScrollPaused ? 0xe037 : 0xe034
            size: 18
            color: FocusTheme.onSurface
            semanticLabel: root.screen ? root.screen.autoScrollLabel : ""
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.screen.toggleAutoScroll()
            }
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: root.screen ? Math.max(0, root.screen.dotEnd - root.screen.dotStart + 1) : 0
                delegate: Item {
                    required property int index
                    readonly property int page: root.screen.dotStart + index
                    readonly property real size: root.screen.dotSize(page)
                    readonly property bool current: page === root.screen.heroIndex
                    width: (current ? size * 3 : size) + 8
                    height: 8
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.current ? parent.size * 3 : parent.size
                        height: parent.size
                        radius: parent.size / 2
                        color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.4)
                        Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                        Rectangle {
                            visible: parent.parent.current
                            height: parent.height
                            radius: parent.radius
                            width: parent.height + parent.height * 2 * (root.screen ? root.screen.indicatorProgress : 0)
                            color: FocusTheme.onSurface
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: root.screen

        function onHeroPageRequested(index, durationMs) {
            pager.highlightMoveDuration = durationMs;
            pager.currentIndex = index;
        }
        function onHeroFocusRequested() {
            root.requestFocus();
        }
    }
}
