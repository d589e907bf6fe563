import QtQuick
import Zorvan

// An item's background artwork, cycled every 10 s with a 280 ms crossfade
// (CyclingMediaBackdropState decides which picture), over the background
// colour where there is none. The settled picture stays while a new one
// loads; a failed picture is skipped for good.
Item {
    id: root

    property string itemKey: ""
    property var artworkPaths: []
    property var fallbackPaths: []
    property string serverId: ""
    property var localPaths: ({})
    property bool allowNetworkArtwork: true
    property bool enableRotation: true
    property color backgroundColor: FocusTheme.surface
    readonly property alias backdropState: backdropState

    clip: true

    CyclingMediaBackdropState {
        id: backdropState

        itemKey: root.itemKey
        artworkPaths: root.artworkPaths
        fallbackPaths: root.fallbackPaths
        serverId: root.serverId
        localPaths: root.localPaths
        allowNetworkArtwork: root.allowNetworkArtwork
        enableRotation: root.enableRotation
        layoutWidth: root.width
        layoutHeight: root.height
        tickersEnabled: root.visible

        onStateChanged: root.transition()
    }

    Rectangle {
        anchors.fill: parent
        color: root.backgroundColor
    }

    // The settled picture.
    Image {
        id: base

        objectName: "backdropBase"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: backdropState.decodeWidth
        sourceSize.height: backdropState.decodeHeight
        asynchronous: true
        cache: true
        Accessible.ignored: true
        onStatusChanged: if (status === Image.Error) backdropState.imageFailed(baseKey)
        property string baseKey: ""
    }

    // The incoming picture, faded in over the settled one, then settled.
    Image {
        id: incoming

        objectName: "backdropIncoming"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: backdropState.decodeWidth
        sourceSize.height: backdropState.decodeHeight
        asynchronous: true
        cache: true
        opacity: 0
        Accessible.ignored: true
        property string incomingKey: ""
        onStatusChanged: {
            if (status === Image.Ready && source.toString().length > 0)
                fadeIn.restart()
            else if (status === Image.Error) {
                backdropState.imageFailed(incomingKey)
                source = ""
            }
        }
    }

    // Fading to the colour when no picture is left.
    Rectangle {
        id: colourFade

        anchors.fill: parent
        color: root.backgroundColor
        opacity: 0
        visible: opacity > 0
    }

    NumberAnimation {
        id: fadeIn

        target: incoming
        property: "opacity"
        from: 0
        to: 1
        duration: backdropState.fadeDuration
        onFinished: root.promote()
    }

    NumberAnimation {
        id: fadeToColour

        target: colourFade
        property: "opacity"
        from: 0
        to: 1
        duration: backdropState.fadeDuration
        onFinished: {
            base.source = ""
            base.baseKey = ""
            colourFade.opacity = 0
        }
    }

    function promote() {
        base.source = incoming.source
        base.baseKey = incoming.incomingKey
        incoming.source = ""
        incoming.incomingKey = ""
        incoming.opacity = 0
    }

    function transition() {
        if (backdropState.pending)
            return
        const next = backdropState.source.toString()
        if (next === base.source.toString() && incoming.source.toString().length === 0)
            return
        fadeIn.stop()
        incoming.opacity = 0
        if (next.length === 0) {
            incoming.source = ""
            if (base.source.toString().length > 0)
                fadeToColour.restart()
            return
        }
        incoming.incomingKey = backdropState.currentPath
        incoming.source = next
    }

    Component.onCompleted: transition()
}
