import QtQuick
import Zorvan

// A picker over a server list: the filter field (from 10 loaded entries on),
// then "Create new", the matching entries and the end row (an error to
// retry, the empty message or a spinner), then Cancel. Choosing a row closes
// the dialog with its result; Cancel and Back close it with none.
DialogShell {
    id: root

    property PickerDialogScaffoldState picker: null

    title: picker ? picker.title : ""
    maxPanelWidth: 480
    minPanelWidth: 320

    Column {
        width: parent.width
        spacing: 8

        FocusableTextField {
            id: filterField

            objectName: "pickerFilter"
            FocusNode.debugLabel: "PickerFilter"
            visible: root.picker && root.picker.filterVisible
            width: parent.width
            controller: root.picker ? root.picker.filterController : null
            hintText: root.picker ? root.picker.filterHint : ""
            maxLines: 1
            tvPresentation: FocusableTextFieldBase.Presentation.inAppOverlay
            tvAutoOpen: FocusableTextFieldBase.AutoOpen.afterFirstFocus
            onNavigateDown: list.focusCreateNew()
        }

        ListView {
            id: list

            objectName: "pickerList"
            width: parent.width
            height: Math.min(contentHeight, Math.max(120, root.height - 320))
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.picker ? root.picker.rows : null

            property Item createNewRow: null

            function focusCreateNew() {
                if (createNewRow)
                    createNewRow.requestFocus();
            }

            onContentYChanged: {
                if (root.picker && contentHeight > 0)
                    root.picker.handleScroll(contentY - originY, Math.max(0, contentHeight - height));
            }

            delegate: Loader {
                id: rowLoader

                required property string key
                // A PickerDialogScaffoldState.RowKind.
                required property int kind
                required property string title
                required property string subtitle
                required property int icon
                required property bool enabled
                required property int footerKind

                width: ListView.view.width
                sourceComponent: kind === PickerDialogScaffoldState.RowKind.footer ? footerRow : entryRow

                Component {
                    id: entryRow

                    FocusableListTile {
                        objectName: rowLoader.kind === PickerDialogScaffoldState.RowKind.create ? "pickerCreateNew" : "pickerRow"
                        FocusNode.debugLabel: rowLoader.kind === PickerDialogScaffoldState.RowKind.create ? "PickerFirstItem" : ""
                        width: rowLoader.width
                        dense: true
                        enabled: rowLoader.enabled
                        opacity: rowLoader.enabled ? 1 : 0.5
                        title: rowLoader.title
                        subtitle: rowLoader.subtitle
                        leading: Component {
                            AppIcon {
                                icon: rowLoader.icon
                                color: FocusTheme.text
                            }
                        }
                        Component.onCompleted: if (rowLoader.kind === PickerDialogScaffoldState.RowKind.create) list.createNewRow = this
                        onTapped: {
                            const result = root.picker.resultForRow(rowLoader.key);
                            if (result !== null && result !== undefined)
                                root.close(result);
                        }
                    }
                }

                Component {
                    id: footerRow

                    Item {
                        width: rowLoader.width
                        implicitHeight: 48
                        Component.onCompleted: root.picker.setFooterBuilt(true)
                        Component.onDestruction: if (root.picker) root.picker.setFooterBuilt(false)

                        FocusableListTile {
                            objectName: "pickerErrorRow"
                            visible: rowLoader.footerKind === PickerDialogScaffoldState.Footer.error
                            anchors.fill: parent
                            dense: true
                            title: rowLoader.title
                            onTapped: root.picker.loadNextPage()
                        }

                        Text {
                            objectName: "pickerEmpty"
                            visible: rowLoader.footerKind === PickerDialogScaffoldState.Footer.empty
                            anchors.centerIn: parent
                            text: rowLoader.title
                            color: FocusTheme.textMuted
                            font.pixelSize: 14
                        }

                        LoadingIndicatorBox {
                            visible: rowLoader.footerKind === PickerDialogScaffoldState.Footer.spinner
                            anchors.centerIn: parent
                            size: 24
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: root.picker
        function onFocusRequested(target) {
            if (target === PickerDialogScaffoldState.FirstFocus.filter && filterField.visible)
                filterField.requestFocus();
            else
                list.focusCreateNew();
        }
    }

    actions: [
        DialogActionButton {
            objectName: "pickerCancel"
            text: root.picker ? root.picker.cancelText : ""
            filled: false
            onPressed: root.close()
        }
    ]
}
