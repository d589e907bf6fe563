import QtQuick
import Zorvan

// The detail page of one item. `screen` is its MediaDetailScreenState: the
// page only draws what the state says and forwards presses and focus. The
// layout (desktop, mobile, TV) is made once the state is there; until then
// the page shows nothing.
Item {
    id: root

    property var screen: null
    // The page layouts: the desktop, mobile and TV pages of the detail screen.
    property Component layout: Component {
        MediaDetailLayout {}
    }

    objectName: "mediaDetailScreen"

    // The page's sheets (file information, rating, ...) open in this host;
    // Back closes an open sheet before it leaves the page.
    OverlaySheetHost {
        objectName: "mediaDetailSheetHost"
        anchors.fill: parent

        Loader {
            id: layoutLoader

            anchors.fill: parent
            active: root.layout !== null && root.screen !== null
            sourceComponent: root.layout
            onLoaded: item.screen = root.screen
        }
    }

    Keys.onBackPressed: if (root.screen) root.screen.goBack()
}
