import QtQuick
import Zorvan

// A titled group of settings rows drawn as one stack of rounded cards, inside
// `horizontalInset` on either side: the title (SettingsSectionHeader) above,
// then every shown row on a card of its own, a small gap between the cards.
// A card's corners follow its place in the group (FocusTheme.groupItemRadii:
// the group's outer corners large, the inner ones small) and move over
// 200 ms as rows come and go. Without a title there is no header and no gap
// above the rows. Hidden rows (and empty ones, such as a Repeater) take no card.
Column {
    id: root

    property string title
    property real horizontalInset: 16
    default property alias rows: cards.data
    // The rows on cards, in order.
    readonly property var cardRows: shownRows()

    function shownRows() {
        const shown = [];
        for (let i = 0; i < cards.visibleChildren.length; ++i) {
            const row = cards.visibleChildren[i];
            if (row.height > 0)
                shown.push(row);
        }
        return shown;
    }

    spacing: 8

    SettingsSectionHeader {
        x: root.horizontalInset
        width: root.width - 2 * root.horizontalInset
        visible: root.title.length > 0
        title: root.title
    }
    Item {
        x: root.horizontalInset
        width: root.width - 2 * root.horizontalInset
        height: cards.height

        Repeater {
            model: root.cardRows

            RoundedBox {
                id: card

                required property Item modelData
                required property int index
                readonly property var radii: FocusTheme.groupItemRadii(index, root.cardRows.length)

                objectName: "SettingsGroup:card"
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                color: FocusTheme.surface
                topLeftRadius: radii.topLeft
                topRightRadius: radii.topRight
                bottomLeftRadius: radii.bottomLeft
                bottomRightRadius: radii.bottomRight

                Behavior on topLeftRadius {
                    NumberAnimation {
                        duration: FocusTheme.fillDuration
                    }
                }
                Behavior on topRightRadius {
                    NumberAnimation {
                        duration: FocusTheme.fillDuration
                    }
                }
                Behavior on bottomLeftRadius {
                    NumberAnimation {
                        duration: FocusTheme.fillDuration
                    }
                }
                Behavior on bottomRightRadius {
                    NumberAnimation {
                        duration: FocusTheme.fillDuration
                    }
                }
            }
        }
        Column {
            id: cards

            width: parent.width
            spacing: FocusTheme.groupGap
        }
    }
}
