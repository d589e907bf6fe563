import QtQuick
import Zorvan

// The browse tab as the libraries page shows it: its page once the page has
// handed it the tab's state.
Item {
    id: root

    property LibraryBrowseTabState tabState: null

    Loader {
        anchors.fill: parent
        active: root.tabState !== null
        sourceComponent: Component {
            LibraryBrowseTabContent {
                tab: root.tabState
            }
        }
    }
}
