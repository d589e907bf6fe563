import QtQuick
import Zorvan

// The recommended tab: the library's hubs as rows of cards under the page's
// loading, error and empty states, or on TV a spotlight page over a rail of
// them. Each row, and the rail, takes its inputs from the tab.
Item {
    id: root

    property LibraryRecommendedTabState tabState: null

    objectName: "libraryRecommendedTab"

    ContentStateBuilder {
        anchors.fill: parent
        isLoading: root.tabState ? root.tabState.isLoading : false
        errorMessage: root.tabState ? root.tabState.errorMessage : ""
        itemCount: root.tabState ? root.tabState.hubs.count : 0
        emptyIcon: root.tabState ? root.tabState.emptyIcon : 0
        emptyMessage: root.tabState ? root.tabState.emptyMessage : ""
        retryCallback: function() { root.tabState.retryLoad() }
        content: root.tabState && root.tabState.tv ? tvBody : rowsBody
    }

    Component {
        id: tvBody

        TvSpotlightScaffold {
            id: spotlight

            objectName: "recommendedSpotlight"
            Component.onCompleted: root.tabState.attachSpotlight(spotlight)

            TvBrowseRail {
                id: tvRail

                objectName: "recommendedTvRail"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: spotlight.railArea
                screenSize: spotlight.screenSize
                Component.onCompleted: root.tabState.attachTvRail(tvRail)
            }
        }
    }

    Component {
        id: rowsBody

        ListView {
            id: rows

            objectName: "recommendedHubRows"
            clip: true
            topMargin: 8
            bottomMargin: 8
            model: root.tabState ? root.tabState.hubs : null
            delegate: HubSection {
                required property int index

                width: rows.width
                Component.onCompleted: root.tabState.attachHubSection(index, this)
            }
        }
    }
}
