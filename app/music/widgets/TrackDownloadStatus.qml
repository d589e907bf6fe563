import QtQuick
import Zorvan

// The download state of one track (TrackDownloadStatusState): a queueing
// spinner, the status badge with its progress, or nothing; 8 before it.
Item {
    id: root

    property TrackDownloadStatusState status: null

    readonly property bool shows: root.status !== null && root.status.visible

    visible: shows
    implicitWidth: shows ? 8 + (root.status.queueing ? 12 : badge.size) : 0
    implicitHeight: 14

    DownloadQueueingSpinner {
        visible: root.shows && root.status.queueing
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        size: 12
        colour: FocusTheme.textMuted
    }
    DownloadStatusIcon {
        id: badge

        visible: root.shows && !root.status.queueing && root.status.hasStatus
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        status: root.status && root.status.hasStatus ? root.status.status : 0
        size: root.status && root.status.status === 1 ? 14 : 12
        muted: true
        progress: root.status ? root.status.progress : -1
        blendColor: FocusTheme.textMuted
    }
}
