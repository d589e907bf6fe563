import QtQuick
import Zorvan

// A row of people (round photo, name, role) that is one focus stop; the
// state keeps the highlighted card, which shows the focus outline and grows a
// little in keyboard mode. Pointer users get the row's arrows.
CastMemberStripState {
    id: strip

    // The setting "library_density", from the host.
    density: 5
    screenSize: Qt.size(Window.width, Window.height)
    implicitHeight: stripHeight

    HorizontalScrollWithArrows {
        anchors.fill: parent
        flickable: row

        ListView {
            id: row
            objectName: "castRow"
            anchors.fill: parent
            orientation: ListView.Horizontal
            topMargin: 5
            bottomMargin: 5
            boundsBehavior: Flickable.StopAtBounds
            model: strip.members
            Component.onCompleted: strip.row = row

            delegate: Item {
                id: card
                required property int index
                required property var entry
                readonly property bool highlighted: strip.keyboardMode && strip.hasFocus
                                                    && strip.focusedIndex === index
                width: strip.cardExtent
                height: strip.stripHeight - 10

                Column {
                    x: 3
                    y: 3
                    width: strip.cardWidth
                    spacing: 0
                    scale: card.highlighted ? 1.02 : 1
                    transformOrigin: Item.Top

                    Item {
                        width: strip.cardWidth
                        height: strip.cardWidth

                        OptimizedMediaImage {
                            anchors.fill: parent
                            serverId: strip.serverId
                            imagePath: card.entry.imagePath
                            imageType: "square"
                            fillMode: Image.PreserveAspectCrop
                            fadeInDuration: 300
                            cornerRadius: width / 2
                            fallbackIcon: 0xE7FD
                        }
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: -FocusTheme.borderWidth
                            radius: width / 2
                            color: "transparent"
                            border.width: FocusTheme.borderWidth
                            border.color: FocusTheme.borderColor
                            visible: card.highlighted
                        }
                    }
                    Item { width: 1; height: 8 }
                    Text {
                        width: strip.cardWidth
                        text: card.entry.name
                        color: FocusTheme.text
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Item { width: 1; height: 2; visible: card.entry.secondary.length > 0 }
                    Text {
                        width: strip.cardWidth
                        visible: card.entry.secondary.length > 0
                        text: card.entry.secondary
                        color: FocusTheme.textMuted
                        font.pixelSize: 12
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }

                TapHandler {
                    enabled: strip.clickable
                    onTapped: strip.activateMember(card.index)
                }
                HoverHandler {
                    enabled: strip.clickable
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }
}
