import QtQuick
import Zorvan

// The filters sheet (FiltersBottomSheetState decides): the filter list, with
// switches for on/off filters and the chosen value of the others, or the
// values of one filter (loading, an error with retry, or "All" and the
// values). `sheet` is set by the host once the page is made.
BottomSheetPageScaffold {
    id: root

    property FiltersBottomSheetState sheet: null
    readonly property int view: sheet ? sheet.view : FiltersBottomSheetState.View.list
    readonly property int valuesState: sheet ? sheet.valuesState : -1

    objectName: "filtersBottomSheet"
    onSheetChanged: if (sheet) sheet.attachPage(root)
    title: sheet ? sheet.title : Texts.current.libraries.filters
    icon: 0xEF4F
    dividerBelowHeader: true
    implicitWidth: 480
    implicitHeight: 64 + 1 + content.height
    trailing: Text {
        objectName: "filtersClearAll"
        visible: root.sheet !== null && root.sheet.showClearAll
        height: 48
        verticalAlignment: Text.AlignVCenter
        rightPadding: 8
        text: Texts.current.libraries.clearAll
        color: FocusTheme.primary
        font.pixelSize: 14
        font.weight: Font.DemiBold

        TapHandler {
            onTapped: root.sheet.clearFilters()
        }
    }

    Item {
        id: content

        width: root.width
        height: root.view === FiltersBottomSheetState.View.list
                ? filterList.height
                : (root.valuesState === FiltersBottomSheetState.ValuesState.ready ? valueList.height : 160)

        // The filters.
        ListView {
            id: filterList

            objectName: "filterRows"
            visible: root.view === FiltersBottomSheetState.View.list
            width: parent.width
            height: Math.min(contentHeight, 480)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.sheet && root.view === FiltersBottomSheetState.View.list ? root.sheet.rows : null

            delegate: Loader {
                id: rowLoader

                required property int index
                required property var entry

                width: filterList.width
                sourceComponent: entry.boolean ? switchRow : valueFilterRow

                Component {
                    id: switchRow

                    FocusableSwitchListTile {
                        dense: true
                        title: rowLoader.entry.title
                        checked: rowLoader.entry.on
                        onToggled: on => root.sheet.setBooleanFilter(rowLoader.index, on)
                    }
                }
                Component {
                    id: valueFilterRow

                    FocusableListTile {
                        dense: true
                        title: rowLoader.entry.title
                        onTapped: root.sheet.openFilter(rowLoader.index)
                        trailing: Component {
                            Row {
                                spacing: 8

                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: text.length > 0
                                    width: Math.min(implicitWidth, 160)
                                    text: rowLoader.entry.value
                                    color: FocusTheme.primary
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    elide: Text.ElideRight
                                }
                                AppIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: 0xE5CC
                                    size: 20
                                    color: FocusTheme.textMuted
                                }
                            }
                        }
                    }
                }
            }
        }

        // The values of one filter.
        LoadingIndicatorBox {
            anchors.centerIn: parent
            visible: root.view === FiltersBottomSheetState.View.values
                     && root.valuesState === FiltersBottomSheetState.ValuesState.loading
            size: 32
        }
        ErrorStateWidget {
            objectName: "filterValuesError"
            anchors.fill: parent
            visible: root.view === FiltersBottomSheetState.View.values
                     && root.valuesState === FiltersBottomSheetState.ValuesState.error
            message: root.sheet ? root.sheet.valuesError : ""
            retryCallback: function() { root.sheet.retry() }
        }
        ListView {
            id: valueList

            objectName: "filterValueRows"
            visible: root.view === FiltersBottomSheetState.View.values
                     && root.valuesState === FiltersBottomSheetState.ValuesState.ready
            width: parent.width
            height: Math.min(contentHeight, 480)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.sheet && visible ? root.sheet.valueRows : null

            delegate: FocusableListTile {
                id: valueRow

                required property int index
                required property var entry

                width: valueList.width
                dense: true
                title: entry.title
                selected: entry.selected
                onTapped: root.sheet.chooseValue(index - 1)
                trailing: Component {
                    AppIcon {
                        visible: valueRow.entry.selected
                        icon: 0xE5CA
                        size: 20
                        color: FocusTheme.primary
                    }
                }
            }
        }
    }
}
