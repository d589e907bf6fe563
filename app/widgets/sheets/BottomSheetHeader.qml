import QtQuick
import Zorvan

// The header of a sheet page: a back arrow (with a back action) or an icon,
// the title, a trailing element and the close button, which stays out of
// focus traversal and closes the whole sheet.
SheetPageState {
    id: root

    property string title
    property Item trailing: null
    property int icon: 0
    property color iconColor: FocusTheme.text
    property bool showBack: false
    property font titleFont: Qt.font({ pixelSize: 18, weight: Font.Bold })
    property bool divider: false
    property string closeTooltip: "Close"
    property string backLabel: "Back"
    signal backRequested

    onTrailingChanged: if (trailing) trailing.parent = trailingHolder
    Component.onCompleted: if (trailing) trailing.parent = trailingHolder

    implicitHeight: 48 + 16

    Row {
        id: row

        x: 16
        y: 8
        width: root.width - 32
        height: 48
        spacing: 0

        Item {
            id: leading

            visible: root.showBack || root.icon > 0
            width: visible ? 24 + 8 : 0
            height: 48

            // Two icons rather than one whose glyph changes when the back
            // action arrives: each keeps its glyph for its life.
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.showBack
                icon: 0xE5C4
                size: 24
                color: root.iconColor
                transform: Scale {
                    origin.x: 12
                    xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1
                }
            }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.showBack && root.icon > 0
                icon: root.icon
                size: 24
                color: root.iconColor
            }
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - leading.width - trailingHolder.width - closeButton.width
            text: root.title
            font: root.titleFont
            color: FocusTheme.text
            elide: Text.ElideRight
        }

        Item {
            id: trailingHolder

            width: root.trailing ? root.trailing.width : 0
            height: 48
        }

        Item {
            id: closeButton

            objectName: "sheetCloseButton"
            width: 48
            height: 48

            AppIcon {
                anchors.centerIn: parent
                icon: 0xE5CD
                size: 24
                color: root.iconColor
            }
            ClickableCursor {
                anchors.fill: parent
            }
            TapHandler {
                onTapped: root.closeSheet()
            }
            Accessible.role: Accessible.Button
            Accessible.name: root.closeTooltip
        }
    }

    // The back tap area at the start edge, outside focus traversal.
    Item {
        visible: root.showBack
        width: 48
        height: root.height
        Accessible.role: Accessible.Button
        Accessible.name: root.backLabel

        TapHandler {
            onTapped: root.backRequested()
        }
    }

    Rectangle {
        visible: root.divider
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: FocusTheme.outline
    }
}
