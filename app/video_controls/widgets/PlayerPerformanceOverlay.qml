import QtQuick
import Zorvan

// The statistics panel: sections of "label: value" rows flowing left to right
// inside a dark rounded panel, scaled down (never up) to the space it is given
// and anchored at its top-left corner. It takes no pointer input.
PlayerPerformanceOverlayState {
    id: root

    // The box the controls give the panel.
    property real availableWidth: 400
    property real availableHeight: 600
    readonly property real panelScale: Math.min(1, availableWidth / Math.max(1, panel.width),
                                                availableHeight / Math.max(1, panel.height))

    texts: Texts.current
    width: panel.width * panelScale
    height: panel.height * panelScale

    Rectangle {
        id: panel

        objectName: "performancePanel"
        transformOrigin: Item.TopLeft
        scale: root.panelScale
        width: Math.min(root.widthLimit(root.availableWidth, root.availableHeight), flow.implicitWidth + 24)
        height: flow.height + 24
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.8)

        Rectangle {
            // A soft shadow below the panel.
            z: -1
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.leftMargin: 2
            anchors.rightMargin: -2
            anchors.bottomMargin: -4
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.3)
        }

        Flow {
            id: flow

            readonly property real implicitWidth: {
                let total = 0;
                for (let i = 0; i < repeater.count; ++i) {
                    const item = repeater.itemAt(i);
                    if (item)
                        total += item.width;
                }
                return total;
            }

            x: 12
            y: 12
            width: panel.width - 24

            Repeater {
                id: repeater

                model: root.sections

                Item {
                    id: section

                    required property var entry

                    // 24 between sections on a line, 12 between lines.
                    width: column.width + 24
                    height: column.height + 12

                    Column {
                        id: column

                        objectName: "performanceSection"
                        spacing: 2

                        Row {
                            spacing: 4
                            bottomPadding: 2

                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                icon: section.entry.icon
                                size: 12
                                color: Qt.rgba(1, 1, 1, 0.7)
                            }
                            Text {
                                text: section.entry.title
                                color: "white"
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                            }
                        }
                        Repeater {
                            model: section.entry.rows

                            Row {
                                id: metric

                                required property var modelData

                                objectName: "performanceMetric"

                                Text {
                                    text: metric.modelData.label + ": "
                                    color: Qt.rgba(1, 1, 1, 0.6)
                                    font.pixelSize: 10
                                }
                                Text {
                                    width: Math.min(implicitWidth, 160)
                                    text: metric.modelData.value
                                    color: "white"
                                    font.pixelSize: 10
                                    font.weight: Font.Medium
                                    font.family: "monospace"
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
