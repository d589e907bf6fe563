import QtQuick
import Zorvan

// The shared app bar of scrolling screens: a DesktopSliverAppBar made anew
// on every change of full screen, so no scroll state carries over.
Item {
    id: root

    property Component title: null
    property string titleText: ""
    property list<Component> actionComponents
    property bool pinned: false
    property bool automaticallyImplyLeading: true
    property bool fullscreen: false
    property real scrollOffset: 0
    readonly property string barKey: DesktopAppBarSections.topBarKey(fullscreen)
    readonly property Item bar: loader.item

    implicitHeight: loader.item ? loader.item.height : 56
    implicitWidth: parent ? parent.width : 0

    onBarKeyChanged: {
        loader.active = false;
        loader.active = true;
    }

    Loader {
        id: loader

        width: root.width
        sourceComponent: DesktopSliverAppBar {
            objectName: root.barKey
            title: root.title
            titleText: root.titleText
            automaticallyImplyLeading: root.automaticallyImplyLeading
            pinned: root.pinned
            floating: false
            snap: false
            scrollOffset: root.scrollOffset

            Repeater {
                model: root.actionComponents
                delegate: Loader {
                    required property Component modelData
                    sourceComponent: modelData
                }
            }
        }
    }
}
