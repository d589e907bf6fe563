import QtQuick
import Zorvan

// One line of metadata parts joined by "  •  "; the parts of the highest drop
// priority (and the last rating badges) go first until the line fits.
Row {
    id: root

    // Maps of "text" or "ratings" (maps of "source" and "value") with "dropPriority".
    property var parts: []
    property real availableWidth: -1
    property font font
    property color color: FocusTheme.text
    property real iconSize: 0
    property real iconGap: 4
    property real badgeSpacing: 12
    property real textScale: 1
    readonly property var shownParts: FittedTextRules.fitMetadataLine(parts, font, textScale, iconSize, iconGap,
                                                                      badgeSpacing, availableWidth)

    visible: shownParts.length > 0

    Repeater {
        model: root.shownParts

        Row {
            required property var modelData
            required property int index

            Text {
                visible: index > 0
                text: "  •  "
                font: root.font
                color: root.color
                textFormat: Text.PlainText
            }

            Text {
                visible: modelData.text !== undefined
                text: modelData.text !== undefined ? modelData.text : ""
                font: root.font
                color: root.color
                maximumLineCount: 1
                textFormat: Text.PlainText
            }

            InlineRatingBadges {
                visible: modelData.badges !== undefined
                badges: modelData.badges !== undefined ? modelData.badges : []
                font: root.font
                color: root.color
                iconSize: root.iconSize > 0 ? root.iconSize : root.font.pixelSize
                gap: root.iconGap
                spacing: root.badgeSpacing
            }
        }
    }
}
