import QtQuick
import Zorvan

// A bottom sheet as a route of its own, for callers without a sheet host:
// a 54% barrier, the page on the surface colour at the bottom edge.
Item {
    id: root

    property Component page: null
    property bool showDragHandle: false
    // Set on the page once it is made.
    property var pageProperties: ({})

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)

        TapHandler {
            onTapped: {
                const navigator = root.parent;
                if (navigator && navigator.maybePop)
                    navigator.maybePop();
            }
        }
    }

    RoundedBox {
        id: surface

        readonly property real maxWidth: root.width > 600 ? 700 : root.width
        width: Math.min(maxWidth, loader.item && loader.item.implicitWidth > 0 ? loader.item.implicitWidth : maxWidth)
        height: Math.min(loader.height + (root.showDragHandle ? 20 : 0), root.height * 0.75)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        color: FocusTheme.surface
        topLeftRadius: 16
        topRightRadius: 16

        TapHandler {}

        Rectangle {
            visible: root.showDragHandle
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: 32
            height: 4
            radius: 2
            color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.4)
        }

        Loader {
            id: loader

            y: root.showDragHandle ? 20 : 0
            width: parent.width
            height: item ? item.implicitHeight : 0
            sourceComponent: root.page
            onLoaded: {
                for (const name in root.pageProperties)
                    item[name] = root.pageProperties[name];
            }
        }
    }
}
