import QtQuick
import Zorvan

// One row of the download tree: chevron, status badge, title, the secondary
// line and the buttons its state allows. The row and each button are focus
// targets: Select toggles a container, Left leaves for the side rail, Right
// goes to the first button, Back to the tab chips; between buttons Left and
// Right walk, Left from the first returns to the row.
FocusableWrapper {
    id: rowWrapper

    required property DownloadTreeView tree
    required property int row
    required property string key
    required property string title
    required property int depth
    required property bool hasChildren
    required property bool expanded
    required property int status
    required property string summary
    required property bool showsProgressBar
    required property real progress
    required property string progressLine
    required property string queuedNote
    required property string errorText
    required property var buttons
    required property bool isFirst

    function focusRow() {
        rowWrapper.requestFocus();
    }
    function focusButton(index) {
        const button = buttonRepeater.itemAt(index);
        if (button)
            button.requestFocus();
    }

    objectName: "downloadRow:" + key
    FocusNode.debugLabel: isFirst ? "DownloadTreeView_firstItem" : "download_row_" + key
    autofocus: isFirst && !tree.suppressFirstItemFocus
    useBackgroundFocus: true
    borderRadius: 8
    disableScale: true
    semanticLabel: title
    implicitHeight: content.implicitHeight + 24

    onSelect: tree.activateRow(row)
    onNavigateLeft: tree.navigateLeft()
    onNavigateRight: focusButton(0)
    onBack: tree.back()

    TapHandler {
        enabled: rowWrapper.hasChildren
        onTapped: rowWrapper.tree.toggleExpansion(rowWrapper.key)
    }
    ClickableCursor {
        anchors.fill: parent
        clickable: rowWrapper.hasChildren
    }

    Row {
        id: content

        x: 16 + rowWrapper.depth * 16
        y: 12
        width: rowWrapper.width - x - 16
        spacing: 0

        AppIcon {
            objectName: "downloadRowChevron"
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            icon: rowWrapper.hasChildren ? (rowWrapper.expanded ? 0xE5CF : 0xE5CC) : 0
            size: 20
            color: FocusTheme.text
        }
        Item {
            width: rowWrapper.hasChildren ? 8 : 28
            height: 1
        }
        DownloadStatusIcon {
            anchors.verticalCenter: parent.verticalCenter
            status: rowWrapper.status
            size: 20
        }
        Item {
            width: 12
            height: 1
        }
        Column {
            id: texts

            anchors.verticalCenter: parent.verticalCenter
            width: content.width - 60 - buttonRow.width
            spacing: 4

            Text {
                objectName: "downloadRowTitle"
                width: parent.width
                text: rowWrapper.title
                color: FocusTheme.text
                font.pixelSize: 15
                font.weight: rowWrapper.hasChildren ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                visible: rowWrapper.hasChildren
                text: rowWrapper.summary
                color: FocusTheme.text
                opacity: 0.6
                font.pixelSize: 12
            }
            Rectangle {
                objectName: "downloadRowProgressBar"
                visible: rowWrapper.showsProgressBar
                width: parent.width
                height: 4
                radius: 2
                color: FocusTheme.outline

                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, rowWrapper.progress))
                    height: parent.height
                    radius: 2
                    color: FocusTheme.primary
                }
            }
            Text {
                objectName: "downloadRowProgressLine"
                visible: rowWrapper.progressLine.length > 0
                text: rowWrapper.progressLine
                color: FocusTheme.text
                opacity: 0.6
                font.pixelSize: 12
            }
            Text {
                objectName: "downloadRowQueued"
                visible: rowWrapper.queuedNote.length > 0
                text: rowWrapper.queuedNote
                color: FocusTheme.text
                opacity: 0.5
                font.pixelSize: 12
            }
            Text {
                objectName: "downloadRowError"
                visible: rowWrapper.errorText.length > 0
                width: parent.width
                text: rowWrapper.errorText
                color: "#F44336"
                opacity: 0.8
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Row {
            id: buttonRow

            anchors.verticalCenter: parent.verticalCenter

            Repeater {
                id: buttonRepeater

                model: rowWrapper.buttons

                FocusableWrapper {
                    id: button

                    required property int index
                    required property var modelData

                    objectName: "downloadRowButton:" + rowWrapper.key + ":" + modelData.action
                    FocusNode.debugLabel: "download_action_" + index
                    width: 36
                    height: 36
                    useBackgroundFocus: true
                    borderRadius: 20
                    disableScale: true
                    semanticLabel: modelData.tooltip

                    onSelect: rowWrapper.tree.pressButton(rowWrapper.row, index)
                    onNavigateLeft: index === 0 ? rowWrapper.focusRow() : rowWrapper.focusButton(index - 1)
                    onNavigateRight: rowWrapper.focusButton(index + 1)
                    onBack: rowWrapper.tree.back()

                    Text {
                        anchors.centerIn: parent
                        text: button.modelData.icon
                        font.family: "MaterialSymbolsRounded"
                        font.pixelSize: 20
                        color: FocusTheme.text
                    }
                    TapHandler {
                        onTapped: rowWrapper.tree.pressButton(rowWrapper.row, button.index)
                    }
                    ClickableCursor {
                        anchors.fill: parent
                        clickable: true
                    }
                    Rectangle {
                        objectName: "downloadRowTooltip"
                        visible: hover.hovered
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.top
                        anchors.bottomMargin: 4
                        width: tip.implicitWidth + 12
                        height: tip.implicitHeight + 8
                        radius: 4
                        color: FocusTheme.surface
                        z: 10

                        Text {
                            id: tip

                            anchors.centerIn: parent
                            text: button.modelData.tooltip
                            color: FocusTheme.text
                            font.pixelSize: 12
                        }
                    }
                    HoverHandler {
                        id: hover
                    }
                }
            }
        }
    }
}
