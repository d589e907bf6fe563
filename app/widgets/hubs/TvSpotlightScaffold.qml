import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// A TV spotlight page: the focused item's backdrop (the whole screen, or the
// top-right corner with "tv_corner_spotlight_backdrop"), its scrims and its
// information block above the rail, behind the host's own content (the rail,
// toolbar and messages), which goes in as the children.
TvSpotlightScaffoldState {
    id: root

    default property alias content: foreground.data
    // Artwork paths of downloaded files (offline pages): path -> local file.
    property var localPaths: ({})
    readonly property real s: root.scale
    readonly property color pageColor: FocusTheme.background
    // Behind the spotlight: the page's colour, tinted with a catalogue
    // entry's accent at 18 %.
    readonly property color spotlightColor: root.hasAccent
        ? Qt.tint(root.pageColor, Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.18))
        : root.pageColor

    texts: Texts.current
    screenSize: Qt.size(Window.width > 0 ? Window.width : width, Window.height > 0 ? Window.height : height)

    Rectangle {
        anchors.fill: parent
        color: root.pageColor
    }

    // The background, kept under the side navigation too.
    Item {
        id: background
        x: -root.foregroundLeft
        width: root.width + root.foregroundLeft
        height: root.height

        Item {
            id: backdropBox
            objectName: "spotlightBackdrop"
            anchors.right: parent.right
            width: root.cornerBackdrop ? parent.width * 0.68 : parent.width
            height: root.cornerBackdrop ? parent.height * 0.72 : parent.height
            layer.enabled: root.cornerBackdrop

            // The corner form fades out towards the bottom (opaque down to 55 %)
            // and in from the left edge (opaque from 35 %): two masks.
            layer.effect: root.cornerBackdrop ? leftFade : null

            Component {
                id: leftFade
                OpacityMask {
                    maskSource: Rectangle {
                        width: backdropBox.width
                        height: backdropBox.height
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: 0.35; color: "black" }
                        }
                    }
                }
            }

            Item {
                id: cornerFade
                anchors.fill: parent
                layer.enabled: root.cornerBackdrop
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: cornerFade.width
                        height: cornerFade.height
                        gradient: Gradient {
                            GradientStop { position: 0.55; color: "black" }
                            GradientStop { position: 1; color: "transparent" }
                        }
                    }
                }

                CyclingMediaBackdrop {
                    id: backdrop
                    anchors.fill: parent
                    itemKey: root.itemKey
                    artworkPaths: root.rotationPaths
                    fallbackPaths: root.artworkCandidates
                    serverId: root.serverId
                    localPaths: root.localPaths
                    backgroundColor: root.hasItem ? FocusTheme.surface : root.spotlightColor
                }
            }
        }

        RasterizedGradient {
            objectName: "spotlightSideScrim"
            anchors.fill: parent
            begin: Qt.point(-1, 0)
            end: Qt.point(1, 0)
            colors: [Qt.rgba(root.spotlightColor.r, root.spotlightColor.g, root.spotlightColor.b, 0.86),
                     Qt.rgba(root.spotlightColor.r, root.spotlightColor.g, root.spotlightColor.b, 0.32),
                     Qt.rgba(root.spotlightColor.r, root.spotlightColor.g, root.spotlightColor.b, 0)]
            stops: [0, 0.56, 1]
        }
        RasterizedGradient {
            anchors.fill: parent
            begin: Qt.point(0, -1)
            end: Qt.point(0, 1)
            colors: [Qt.rgba(0, 0, 0, 0.45), Qt.rgba(0, 0, 0, 0),
                     Qt.rgba(root.spotlightColor.r, root.spotlightColor.g, root.spotlightColor.b, 0.96)]
            stops: [0, 0.38, 1]
        }
    }

    // The information block, bottom left in its box above the rail, scaled
    // down (never up) to fit it. A new item's block fades in over the old
    // one, which fades out (at once with reduced effects).
    Item {
        id: infoBox
        objectName: "spotlightInfoBox"
        visible: root.hasItem
        x: root.inset + root.foregroundLeft
        y: root.topBand
        width: Math.max(0.43 * root.width - x, 0)
        height: Math.max(root.height - root.railArea - y, 0)

        property Item current: null

        function show() {
            const old = current;
            current = root.hasItem ? infoBlock.createObject(infoBox, {
                itemKey: root.itemKey,
                serverId: root.serverId,
                title: root.title,
                logoPath: root.clearLogoPath,
                metadataParts: root.metadataParts,
                extraMetadata: root.nextEpisodeLine,
                body: root.showEpisodeTitle ? root.episodeTitle : root.summary,
                episodeTitle: root.showEpisodeTitle
            }) : null;
            if (old)
                old.leave();
        }

        Connections {
            target: root
            function onItemKeyChanged() { infoBox.show() }
            function onSpotlightChanged() {
                // The same item with fresh data: rebuilt without a fade.
                if (infoBox.current && infoBox.current.itemKey === root.itemKey) {
                    infoBox.current.title = root.title;
                    infoBox.current.logoPath = root.clearLogoPath;
                    infoBox.current.metadataParts = root.metadataParts;
                    infoBox.current.extraMetadata = root.nextEpisodeLine;
                    infoBox.current.body = root.showEpisodeTitle ? root.episodeTitle : root.summary;
                    infoBox.current.episodeTitle = root.showEpisodeTitle;
                } else if (!infoBox.current && root.hasItem) {
                    infoBox.show();
                }
            }
        }
        Component.onCompleted: show()
    }

    Component {
        id: infoBlock

        Item {
            id: block

            property string itemKey
            property string serverId
            property string title
            property string logoPath
            property var metadataParts: []
            // After the metadata line and a bullet (the line shrinks first);
            // alone when the line has no parts.
            property string extraMetadata
            property string body
            property bool episodeTitle: false
            readonly property int fade: FocusTheme.reducedEffects ? 0 : 280

            function leave() {
                fadeOut.start();
            }

            anchors.fill: parent
            opacity: 0
            Component.onCompleted: fadeIn.start()

            NumberAnimation on opacity {
                id: fadeIn
                running: false
                to: 1
                duration: block.fade
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                id: fadeOut
                target: block
                property: "opacity"
                to: 0
                duration: block.fade
                easing.type: Easing.OutCubic
                onFinished: block.destroy()
            }

            Column {
                id: info
                objectName: "spotlightInfo"
                width: block.width
                anchors.bottom: parent.bottom
                spacing: 10 * root.s
                transformOrigin: Item.BottomLeft
                scale: info.implicitHeight > block.height && info.implicitHeight > 0 ? block.height / info.implicitHeight : 1

                Component {
                    id: titleText
                    FittingTitleText {
                        objectName: "spotlightTitle"
                        text: block.title
                        color: FocusTheme.onSurface
                        baseSize: 44 * root.s
                        fitFont.weight: 800
                        verticalAlignment: Text.AlignVCenter
                        style: Text.Raised
                        styleColor: Qt.rgba(FocusTheme.surface.r, FocusTheme.surface.g, FocusTheme.surface.b, 0.8)
                    }
                }

                ClearLogoImage {
                    objectName: "spotlightLogo"
                    width: Math.min(420 * root.s, info.width)
                    height: 112 * root.s
                    serverId: block.serverId
                    logoPath: block.logoPath
                    horizontalAlignment: Image.AlignLeft
                    fadeInDuration: FocusTheme.reducedEffects ? 0 : 200
                    fallback: titleText
                }
                Row {
                    width: parent.width

                    FittedMetadataLine {
                        id: metadataLine
                        objectName: "spotlightMetadata"
                        parts: block.metadataParts
                        availableWidth: Math.max(info.width - (extra.visible ? separator.implicitWidth
                                                                                + extra.implicitWidth : 0), 0)
                        font: extra.font
                        color: FocusTheme.onSurface
                        iconGap: 4 * root.s
                        badgeSpacing: 12 * root.s
                    }
                    Text {
                        id: separator
                        visible: metadataLine.visible && extra.visible
                        text: "  \u2022  "
                        font: extra.font
                        color: FocusTheme.onSurface
                        textFormat: Text.PlainText
                    }
                    Text {
                        id: extra
                        objectName: "spotlightNextEpisode"
                        visible: text.length > 0
                        width: Math.min(implicitWidth, info.width)
                        text: block.extraMetadata
                        elide: Text.ElideRight
                        font.pixelSize: 16 * root.s
                        font.weight: 700
                        font.letterSpacing: 0.1
                        color: FocusTheme.onSurface
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                }
                Text {
                    width: parent.width
                    visible: text.length > 0
                    text: block.body
                    color: Qt.rgba(FocusTheme.onSurface.r, FocusTheme.onSurface.g, FocusTheme.onSurface.b,
                                   block.episodeTitle ? 0.72 : 0.78)
                    font.pixelSize: 18 * root.s
                    lineHeight: 1.34
                    wrapMode: Text.WordWrap
                    maximumLineCount: block.episodeTitle ? 2 : 6
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
        }
    }

    Item {
        id: foreground
        anchors.fill: parent
    }
}
