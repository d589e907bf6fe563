import QtQuick
import Zorvan

// The phones' and tablets' tab bar: a translucent pill at the bottom centre,
// 84 per tab at most, one 48 × 48 circle per tab. Shrinks to 0.88 while the
// content was last scrolled down. A long press works on the libraries tab
// alone. Desktop and TV use the side rail instead.
Item {
    id: root

    // Maps of NavigationTabs.visibleTabs().
    property var tabs: []
    property int selectedTab: 0
    property bool scrolledDown: false
    property bool hasLibrariesLongPress: false

    signal tabSelected(int tab)
    signal librariesLongPress()

    width: NavigationTabs.pillBarWidth(tabs.length, parent ? parent.width : tabs.length * 84)
    height: 64

    transform: Scale {
        origin.x: root.width / 2
        origin.y: root.height
        xScale: root.barScale
        yScale: root.barScale
    }
    property real barScale: scrolledDown ? 0.88 : 1.0
    Behavior on barScale {
        NumberAnimation { duration: 250; easing.type: Easing.OutCubic }
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: -8
        radius: 32
        color: Qt.rgba(0, 0, 0, 0.25)
        opacity: 0.6
    }

    Rectangle {
        objectName: "pillBody"
        anchors.fill: parent
        radius: 32
        color: Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.55)
        border.width: 1
        border.color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b, 0.08)

        Row {
            anchors.fill: parent

            Repeater {
                model: root.tabs

                delegate: Item {
                    id: tab

                    required property var modelData
                    readonly property bool selected: modelData.id === root.selectedTab

                    width: root.width / Math.max(1, root.tabs.length)
                    height: root.height

                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Accessible.selected: selected

                    Rectangle {
                        anchors.centerIn: parent
                        width: 48
                        height: 48
                        radius: 24
                        color: tab.selected ? Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g,
                                                      FocusTheme.onSurface.b, 0.12) : "transparent"
                        Behavior on color {
                            ColorAnimation { duration: 200; easing.type: Easing.OutQuad }
                        }

                        AppIcon {
                            anchors.centerIn: parent
                            icon: tab.modelData.icon
                            size: 24
                            color: FocusTheme.onSurface
                            opacity: tab.selected ? 1 : 0.6
                        }
                    }

                    TapHandler {
                        onTapped: root.tabSelected(tab.modelData.id)
                        onLongPressed: {
                            if (tab.modelData.isLibraries && root.hasLibrariesLongPress)
                                root.librariesLongPress();
                        }
                    }
                }
            }
        }
    }
}
