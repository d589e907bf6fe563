import QtQuick
import Qt5Compat.GraphicalEffects
import Zorvan

// The left panel of the TV detail page, bottom-aligned in its box: logo or
// title, the metadata line, the genres, the description in as many lines as
// the box allows, and the action row. The line and the description follow the
// episode focused in the rail.
Item {
    id: root

    required property var page
    required property var hero
    property real scale: 1
    property Component actionRow: null
    readonly property real s: scale
    readonly property color onSurface: FocusTheme.text

    clip: true

    TvDetailForegroundLayoutState {
        id: layout
        boxWidth: root.width
        boxHeight: root.height
        scale: root.s
        hasDescription: root.page.foregroundDescription.length > 0
        hasGenres: root.page.foregroundGenres.length > 0
    }

    Column {
        visible: layout.visible
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: parent.width
        height: layout.columnHeight

        Item {
            objectName: "tv_detail_information"
            width: parent.width
            height: childrenRect.height
            Accessible.role: Accessible.StaticText
            Accessible.name: root.page.foregroundSemanticLabel

            Column {
                width: parent.width

                Item {
                    visible: layout.showTitle
                    width: layout.titleWidth
                    height: layout.showTitle ? layout.titleHeight + 10 * root.s : 0

                    ClearLogoImage {
                        id: logo
                        visible: root.hero.logoKind !== DetailHeroModel.LogoKind.title && root.hero.logoPath.length > 0
                        width: parent.width
                        height: layout.titleHeight
                        serverId: root.hero.logoKind === DetailHeroModel.LogoKind.tmdbLogo ? "" : root.hero.serverId
                        logoPath: visible ? root.hero.logoPath : ""
                        horizontalAlignment: Image.AlignLeft
                        verticalAlignment: Image.AlignBottom
                        fallback: title
                    }
                    Loader {
                        width: parent.width
                        height: layout.titleHeight
                        active: !logo.visible
                        sourceComponent: title
                    }
                }

                FittedMetadataLine {
                    objectName: "tvDetailMetadataLine"
                    width: parent.width
                    height: 22 * root.s
                    availableWidth: width
                    parts: root.page.foregroundMetadataParts
                    color: root.onSurface
                    font.pixelSize: 18 * root.s
                    font.bold: true
                    font.letterSpacing: 0.1
                    iconSize: 18 * root.s
                    iconGap: 4 * root.s
                    badgeSpacing: 12 * root.s
                }

                Text {
                    visible: layout.genresHeight > 0
                    width: parent.width
                    height: layout.genresHeight
                    topPadding: 6 * root.s
                    text: root.page.foregroundGenres
                    color: Qt.rgba(root.onSurface.r, root.onSurface.g, root.onSurface.b, 0.78)
                    font.pixelSize: 16 * root.s
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.1
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Text {
                    visible: layout.descriptionLines > 0
                    width: parent.width
                    height: layout.descriptionBlockHeight
                    topPadding: 6 * root.s
                    text: root.page.foregroundDescription
                    color: Qt.rgba(root.onSurface.r, root.onSurface.g, root.onSurface.b, 0.78)
                    font.pixelSize: layout.descriptionFontSize
                    lineHeight: 1.35
                    wrapMode: Text.Wrap
                    maximumLineCount: Math.max(1, layout.descriptionLines)
                    elide: Text.ElideRight
                }
            }
        }

        Item { width: 1; height: 12 * root.s }

        Loader {
            objectName: "tvDetailActionRow"
            width: parent.width
            height: 46 * root.s
            active: root.actionRow !== null
            sourceComponent: root.actionRow
        }
    }

    Component {
        id: title

        FittingTitleText {
            text: root.hero.title
            baseSize: 56 * root.s
            fitFont: Qt.font({family: Qt.application.font.family, weight: Font.ExtraBold})
            color: root.onSurface
            verticalAlignment: Text.AlignBottom
            layer.enabled: !FocusTheme.reducedEffects
            layer.effect: DropShadow {
                radius: 12
                samples: 25
                color: FocusTheme.dark ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(1, 1, 1, 0.55)
            }
        }
    }
}
