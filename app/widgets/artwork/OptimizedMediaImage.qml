import QtQuick
import Zorvan

// The one element that draws media artwork: a server path or URL (with the
// server's id) or a downloaded file, requested and decoded at the laid-out
// size times the pixel ratio (OptimizedMediaImageState decides), faded in
// over a placeholder unless it was in memory or effects are reduced, with a
// fallback or error box when there is nothing to show and an optional dim.
Item {
    id: root

    property string serverId: ""
    property string imagePath: ""
    property string localFilePath: ""
    property string imageType: "poster"
    property int fillMode: Image.PreserveAspectCrop
    property int horizontalAlignment: Image.AlignHCenter
    property int verticalAlignment: Image.AlignVCenter
    property int fadeInDuration: 300
    property int fallbackIcon: 0
    property bool rememberMissingFiles: false
    // 0 … 1: black painted over the picture, the placeholder and its icon.
    property real artworkDim: 0
    // Shown while the picture loads; reads `root.placeholderUrl`.
    property Component placeholder: null
    // Shown instead of the picture on failure; reads `root.errorUrl`,
    // `root.errorText` and `root.unresolved`.
    property Component errorWidget: null

    readonly property alias imageState: imageState
    readonly property string placeholderUrl: imageState.url.length > 0 ? imageState.url
                                                                        : (imagePath.length > 0 ? imagePath : localFilePath)
    readonly property string errorUrl: imageState.errorUrl
    readonly property string errorText: imageState.errorText
    readonly property bool unresolved: imageState.unresolved
    readonly property bool showsPicture: imageState.statusName === "network"
                                         || imageState.statusName === "local"
    readonly property real dim: Math.max(0, Math.min(1, artworkDim))

    implicitWidth: 300
    implicitHeight: 450

    OptimizedMediaImageState {
        id: imageState

        serverId: root.serverId
        imagePath: root.imagePath
        localFilePath: root.localFilePath
        imageType: root.imageType
        rememberMissingFiles: root.rememberMissingFiles
        layoutWidth: root.width
        layoutHeight: root.height
    }

    // Placeholder: the caller's, or the surface box with the fallback icon.
    Loader {
        id: placeholderLoader

        objectName: "artworkPlaceholder"
        anchors.fill: parent
        active: imageState.statusName === "pending"
                || imageState.statusName === "loading"
                || (root.showsPicture && picture.status !== Image.Ready && imageState.fadeIn)
                || fade.running
        sourceComponent: root.placeholder ? root.placeholder : surfaceBox
        property int boxIcon: root.fallbackIcon
        property color boxIconColor: Qt.rgba(1, 1, 1, 0x8A / 255)
    }

    Image {
        id: picture

        objectName: "artworkPicture"
        anchors.fill: parent
        source: root.showsPicture ? imageState.source : ""
        sourceSize.width: imageState.decodeWidth
        sourceSize.height: imageState.decodeHeight
        fillMode: root.fillMode
        horizontalAlignment: root.horizontalAlignment
        verticalAlignment: root.verticalAlignment
        asynchronous: imageState.statusName === "local"
        smooth: true
        mipmap: false
        cache: true
        opacity: imageState.fadeIn ? 0 : 1
        Accessible.ignored: true

        onStatusChanged: {
            if (status === Image.Ready && imageState.fadeIn && !fade.running && opacity < 1)
                fade.start()
            else if (status === Image.Error && imageState.statusName === "local")
                imageState.localImageFailed()
        }

        NumberAnimation on opacity {
            id: fade

            running: false
            to: 1
            duration: root.fadeInDuration
            easing.type: Easing.Linear
        }
    }

    // The dim over the picture's own pixels.
    Rectangle {
        visible: root.dim > 0 && picture.status === Image.Ready
        x: picture.fillMode === Image.PreserveAspectFit ? (root.width - picture.paintedWidth) / 2 : 0
        y: picture.fillMode === Image.PreserveAspectFit ? (root.height - picture.paintedHeight) / 2 : 0
        width: picture.fillMode === Image.PreserveAspectFit ? picture.paintedWidth : root.width
        height: picture.fillMode === Image.PreserveAspectFit ? picture.paintedHeight : root.height
        color: Qt.rgba(0, 0, 0, root.dim)
    }

    // Error and fallback boxes.
    Loader {
        objectName: "artworkErrorBox"
        anchors.fill: parent
        active: imageState.statusName === "fallback"
                || imageState.statusName === "error"
        sourceComponent: root.errorWidget ? root.errorWidget : surfaceBox
        // broken_image for a failed load, hide_image when there is no artwork.
        property int boxIcon: root.fallbackIcon > 0 ? root.fallbackIcon
                                                    : (imageState.statusName === "error" ? 0xe3ad : 0xf116)
        property color boxIconColor: FocusTheme.textMuted
    }

    Component {
        id: surfaceBox

        Rectangle {
            color: FocusTheme.surface

            AppIcon {
                anchors.centerIn: parent
                icon: parent.parent ? parent.parent.boxIcon : 0
                size: 40
                fill: 1
                color: parent.parent ? parent.parent.boxIconColor : "white"
            }

            // The dim over the box and its icon.
            Rectangle {
                anchors.fill: parent
                visible: root.dim > 0
                color: Qt.rgba(0, 0, 0, root.dim)
            }
        }
    }
}
