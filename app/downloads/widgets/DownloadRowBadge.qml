import QtQuick
import Zorvan

// The download state of one list row (a track, an episode): the queueing
// spinner while the row's item is being queued, else the muted status badge
// in the row's secondary text colour with the download's progress (the ring
// while downloading), 14 while downloading and 12 otherwise; nothing without
// either.
Item {
    id: root

    property bool queueing: false
    // A DownloadStatus index; below 0: no download.
    property int status: -1
    // Below 0: no progress known.
    property real progress: -1
    property color colour: FocusTheme.textMuted

    readonly property bool shows: queueing || status >= 0
    readonly property real badgeSize: !queueing && status === 1 ? 14 : 12

    visible: shows
    implicitWidth: shows ? badgeSize : 0
    implicitHeight: 14

    DownloadQueueingSpinner {
        objectName: "downloadRowSpinner"
        visible: root.queueing
        anchors.verticalCenter: parent.verticalCenter
        size: 12
        colour: root.colour
    }
    DownloadStatusIcon {
        objectName: "downloadRowBadge"
        visible: !root.queueing && root.status >= 0
        anchors.verticalCenter: parent.verticalCenter
        status: Math.max(0, root.status)
        size: root.badgeSize
        muted: true
        progress: root.progress
        blendColor: root.colour
    }
}
