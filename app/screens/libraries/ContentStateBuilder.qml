import QtQuick
import Zorvan

// Loading, error, empty or the page's content (`content`, made only while
// there are items): see contentStateFor.
ContentStateBuilderState {
    id: root

    property int emptyIcon: 0
    property string emptyMessage
    property var retryCallback: null
    property Component content

    Item {
        objectName: "contentStateLoading"
        anchors.fill: parent
        visible: root.contentState === ContentStateBuilderState.ContentState.loading

        LoadingIndicatorBox {
            anchors.centerIn: parent
            size: 40
        }
    }
    Loader {
        objectName: "contentStateError"
        anchors.fill: parent
        active: root.contentState === ContentStateBuilderState.ContentState.error
        sourceComponent: ErrorStateWidget {
            message: root.errorMessage
            icon: 0xE000
            retryCallback: root.retryCallback
        }
    }
    Loader {
        objectName: "contentStateEmpty"
        anchors.fill: parent
        active: root.contentState === ContentStateBuilderState.ContentState.empty
        sourceComponent: EmptyStateWidget {
            message: root.emptyMessage
            icon: root.emptyIcon
            iconSize: 64
        }
    }
    Loader {
        objectName: "contentStateContent"
        anchors.fill: parent
        active: root.contentState === ContentStateBuilderState.ContentState.content
        sourceComponent: root.content
    }
}
