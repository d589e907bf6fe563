import QtQuick
import Zorvan

// The What's On tab: a progress indicator while no hub is shown yet, the hubs
// as rows of airing cards, or the no-programs text. Each row takes its inputs
// from the tab; a row keeps its delegate while its hub comes back.
Item {
    id: root

    property WhatsOnTabState tabState: null

    objectName: "whatsOnTab"

    Component.onCompleted: if (tabState) tabState.attachView(root)

    LoadingIndicatorBox {
        anchors.centerIn: parent
        size: 40
        visible: root.tabState !== null && root.tabState.loading
    }
    Text {
        objectName: "whatsOnEmpty"
        anchors.centerIn: parent
        visible: root.tabState !== null && !root.tabState.loading && rows.count === 0
        text: root.tabState ? root.tabState.emptyText : ""
        color: FocusTheme.textMuted
        font.pixelSize: 16
    }
    ListView {
        id: rows

        objectName: "whatsOnHubRows"
        anchors.fill: parent
        visible: root.tabState !== null && !root.tabState.loading
        clip: true
        topMargin: 8
        bottomMargin: 8
        model: root.tabState ? root.tabState.rows : null
        delegate: HubSection {
            id: row

            required property int index
            required property int rowKey
            required property int revision

            objectName: "whatsOnHub:" + rowKey
            width: rows.width
            onRevisionChanged: root.tabState.attachHubSection(index, row)
            Component.onCompleted: root.tabState.attachHubSection(index, row)
        }
    }
}
