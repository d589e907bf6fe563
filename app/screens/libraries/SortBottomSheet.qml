import QtQuick
import Zorvan

// The sort sheet (SortBottomSheetState decides): "Sort By" with "Clear", one
// row per option with a radio mark, and on the selected row the ascending and
// descending segments. `sheet` is set by the host once the page is made.
BottomSheetPageScaffold {
    id: root

    property SortBottomSheetState sheet: null

    objectName: "sortBottomSheet"
    title: Texts.current.libraries.sortBy
    icon: 0xE164
    dividerBelowHeader: true
    implicitWidth: 480
    implicitHeight: 64 + 1 + list.height
    trailing: Text {
        objectName: "sortClear"
        height: 48
        verticalAlignment: Text.AlignVCenter
        rightPadding: 8
        text: Texts.current.common.clear
        color: FocusTheme.primary
        font.pixelSize: 14
        font.weight: Font.DemiBold

        TapHandler {
            onTapped: if (root.sheet) root.sheet.handleClear()
        }
    }

    ListView {
        id: list

        objectName: "sortOptions"
        width: root.width
        height: Math.min(contentHeight, 480)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.sheet ? root.sheet.titles : []
        Component.onCompleted: if (root.sheet && root.sheet.initialScrollIndex > 0) positionViewAtIndex(root.sheet.initialScrollIndex, ListView.Beginning)

        delegate: FocusableListTile {
            id: row

            required property int index
            required property string modelData
            readonly property bool checked: root.sheet !== null && root.sheet.selectedIndex === index

            width: list.width
            dense: true
            title: modelData
            onTapped: root.sheet.handleSortSelect(index)
            Keys.onPressed: event => {
                if (root.sheet && root.sheet.rowKey(index, event.key, event.isAutoRepeat))
                    event.accepted = true;
            }
            leading: Component {
                Rectangle {
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: 10
                    color: "transparent"
                    border.color: row.checked ? FocusTheme.primary : FocusTheme.text
                    border.width: 2

                    Rectangle {
                        anchors.centerIn: parent
                        visible: row.checked
                        width: 10
                        height: 10
                        radius: 5
                        color: FocusTheme.primary
                    }
                }
            }
            trailing: Component {
                Row {
                    visible: row.checked
                    spacing: 0

                    Repeater {
                        model: [false, true]

                        delegate: Rectangle {
                            id: segment

                            required property int index
                            required property bool modelData
                            readonly property bool marked: root.sheet !== null && root.sheet.descending === modelData

                            width: 44
                            height: 32
                            radius: 16
                            color: marked ? Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.25)
                                          : "transparent"
                            border.color: FocusTheme.outline
                            border.width: 1

                            // The direction arrow: a shaft and a two-stroke head.
                            Canvas {
                                anchors.centerIn: parent
                                width: 16
                                height: 16
                                property color stroke: FocusTheme.text
                                onStrokeChanged: requestPaint()
                                onPaint: {
                                    const ctx = getContext("2d");
                                    const w = width, h = height, up = !segment.modelData;
                                    ctx.reset();
                                    ctx.strokeStyle = stroke;
                                    ctx.lineWidth = 2.25;
                                    ctx.lineCap = "round";
                                    ctx.lineJoin = "round";
                                    ctx.beginPath();
                                    ctx.moveTo(w / 2, 0.14 * h);
                                    ctx.lineTo(w / 2, 0.86 * h);
                                    const tip = up ? 0.14 * h : 0.86 * h;
                                    const ends = up ? 0.42 * h : 0.58 * h;
                                    ctx.moveTo(w / 2 - 0.28 * w, ends);
                                    ctx.lineTo(w / 2, tip);
                                    ctx.lineTo(w / 2 + 0.28 * w, ends);
                                    ctx.stroke();
                                }
                            }
                            TapHandler {
                                onTapped: if (!segment.marked) root.sheet.handleDirectionChange(row.index, segment.modelData)
                            }
                        }
                    }
                }
            }
        }
    }
}
