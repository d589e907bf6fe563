import QtQuick
import Zorvan

// The one element that draws media artwork: a server path or URL (with the
// server's id) or a downloaded file, requested and decoded at the laid-out
// size times the pixel ratio (OptimizedMediaImageState decides), faded in
// over a placeholder unless it was in memory or effects are reduced, with a
// fallback or error box when there is nothing to show and an optional dim.
// With a corner radius everything it draws has rounded corners: the picture
// comes with its corners cut when it is decoded (a plain image to draw, no
// shader or offscreen layer), the boxes are rounded rectangles.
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
    // The height at the box's bottom that something draws over (a card's
    // title): the box's icon sits, and shrinks to fit, above it.
    property real iconBottomInset: 0
    property bool rememberMissingFiles: false
    // 0 … 1: black painted over the picture, the placeholder and its icon.
    property real artworkDim: 0
    // Corner radius of the picture and the boxes (0: square corners).
    property real cornerRadius: 0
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
    readonly property bool showsPicture: imageState.status === OptimizedMediaImageState.Status.network
                                         || imageState.status === OptimizedMediaImageState.Status.local
    readonly property real dim: Math.max(0, Math.min(1, artworkDim))
    // Whether the picture's corners are cut (the fill modes that cover, fit
    // or stretch; tiles and pads keep square corners).
    readonly property bool rounded: imageState.rounded

    // The picture could not be shown: `unresolved` when no URL could be built
    // for the path (not a load failure), else `url` failed with `error`.
    signal loadFailed(string url, string error, bool unresolved)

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
        cornerRadius: root.cornerRadius
        fillMode: root.fillMode
        horizontalAlignment: root.horizontalAlignment
        verticalAlignment: root.verticalAlignment
    }

    // A fade waits for the picture's first frame.
    property bool fadePending: false

    // Placeholder: the caller's, or the surface box with the fallback icon.
    Loader {
        id: placeholderLoader

        objectName: "artworkPlaceholder"
        anchors.fill: parent
        active: imageState.status === OptimizedMediaImageState.Status.pending
                || imageState.status === OptimizedMediaImageState.Status.loading || root.fadePending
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
        asynchronous: imageState.status === OptimizedMediaImageState.Status.local
        // Filtered also where the picture meets the screen's pixels one to
        // one (a rounded picture is made at that size): cards and pages
        // scale their artwork, on focus and with the window.
        smooth: true
        cache: true
        Accessible.ignored: true

        onStatusChanged: {
            if (status === Image.Ready && root.fadePending) {
                root.fadePending = false
                fade.restart()
            } else if (status === Image.Error && imageState.status === OptimizedMediaImageState.Status.local) {
                imageState.localImageFailed()
            }
        }
    }

    NumberAnimation {
        id: fade

        target: picture
        property: "opacity"
        from: 0
        to: 1
        duration: root.fadeInDuration
        easing.type: Easing.Linear
    }

    // A picture on its way fades in once it is drawn; one in memory, a local
    // file or reduced effects show it at once.
    function syncFade() {
        if (!imageState.fadeIn) {
            fade.stop()
            fadePending = false
            picture.opacity = 1
            return
        }
        if (imageState.status === OptimizedMediaImageState.Status.loading) {
            fade.stop()
            fadePending = true
            picture.opacity = 0
            return
        }
        if (showsPicture && fadePending && picture.status === Image.Ready) {
            fadePending = false
            fade.restart()
        }
    }

    Connections {
        target: imageState

        function onStateChanged() {
            root.syncFade()
            if (imageState.status === OptimizedMediaImageState.Status.error
                    || imageState.status === OptimizedMediaImageState.Status.fallback)
                root.loadFailed(imageState.errorUrl, imageState.errorText, imageState.unresolved)
        }
    }

    Component.onCompleted: syncFade()

    // The dim over the picture's own pixels, made only while it shows.
    Loader {
        active: root.dim > 0 && picture.status === Image.Ready
        sourceComponent: Rectangle {
            radius: root.rounded ? Math.min(root.cornerRadius, width / 2, height / 2) : 0
            x: picture.fillMode === Image.PreserveAspectFit ? (root.width - picture.paintedWidth) / 2 : 0
            y: picture.fillMode === Image.PreserveAspectFit ? (root.height - picture.paintedHeight) / 2 : 0
            width: picture.fillMode === Image.PreserveAspectFit ? picture.paintedWidth : root.width
            height: picture.fillMode === Image.PreserveAspectFit ? picture.paintedHeight : root.height
            color: Qt.rgba(0, 0, 0, root.dim)
        }
    }

    // Error and fallback boxes.
    Loader {
        objectName: "artworkErrorBox"
        anchors.fill: parent
        active: imageState.status === OptimizedMediaImageState.Status.fallback
                || imageState.status === OptimizedMediaImageState.Status.error
        sourceComponent: root.errorWidget ? root.errorWidget : surfaceBox
        // broken_image for a failed load, hide_image when there is no artwork.
        property int boxIcon: root.fallbackIcon > 0 ? root.fallbackIcon
                                                    : (imageState.status === OptimizedMediaImageState.Status.error ? 0xe3ad : 0xf116)
        property color boxIconColor: FocusTheme.textMuted
    }

    Component {
        id: surfaceBox

        Rectangle {
            color: FocusTheme.surface
            radius: root.cornerRadius

            AppIcon {
                readonly property real room: parent.height - root.iconBottomInset

                anchors.horizontalCenter: parent.horizontalCenter
                y: (room - size) / 2
                visible: size >= 12
                icon: parent.parent ? parent.parent.boxIcon : 0
                size: Math.min(40, room * 0.8)
                fill: 1
                color: parent.parent ? parent.parent.boxIconColor : "white"
            }

            // The dim over the box and its icon.
            Rectangle {
                anchors.fill: parent
                radius: root.cornerRadius
                visible: root.dim > 0
                color: Qt.rgba(0, 0, 0, root.dim)
            }
        }
    }
}
