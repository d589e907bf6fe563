import QtQuick
import Zorvan

// The download state of one track (TrackDownloadStatusState) as the list
// rows draw it (DownloadRowBadge), 8 before it.
Item {
    id: root

    property TrackDownloadStatusState status: null

    readonly property bool shows: root.status !== null && root.status.visible

    visible: shows
    implicitWidth: shows ? 8 + badge.implicitWidth : 0
    implicitHeight: 14

    DownloadRowBadge {
        id: badge

        x: 8
        anchors.verticalCenter: parent.verticalCenter
        queueing: root.shows && root.status.queueing
        status: root.shows && root.status.hasStatus ? root.status.status : -1
        progress: root.status ? root.status.progress : -1
    }
}
