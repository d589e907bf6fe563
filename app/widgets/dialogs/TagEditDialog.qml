import QtQuick
import Zorvan

// Edits a list of short texts: the entry field (Enter or its add button adds
// the entry), the tags in list order (selecting one removes it), then Cancel
// and Save. Down from the field reaches the first tag, or Save when there is
// none. The rules live in TagEditDialogState.
DialogShell {
    id: root

    required property TagEditDialogState dialog

    title: dialog.title
    maxPanelWidth: 400 + 48

    Connections {
        target: root.dialog
        function onFocusEntryRequested() { entry.requestFocus() }
    }

    Column {
        width: parent.width
        spacing: 12

        Item {
            width: parent.width
            height: entry.height

            FocusableTextField {
                id: entry

                objectName: "TagEdit:Entry"
                width: parent.width - addButton.width - 8
                autofocus: true
                controller: root.dialog.controller
                labelText: root.dialog.addTagText
                hintText: root.dialog.addTagText
                maxLines: 1
                textInputAction: FocusableTextFieldBase.InputAction.done
                tvAutoOpen: FocusableTextFieldBase.AutoOpen.automatic
                onSubmitted: root.dialog.addTag()
                onNavigateDown: {
                    const first = tagRepeater.count > 0 ? tagRepeater.itemAt(0) : null;
                    if (first)
                        first.requestFocus();
                    else
                        saveButton.requestFocus();
                }
            }
            // Not a D-pad stop: the field's Enter does the same.
            Rectangle {
                id: addButton

                objectName: "TagEdit:Add"
                anchors.right: parent.right
                anchors.verticalCenter: entry.verticalCenter
                width: 40
                height: 40
                radius: 20
                color: "transparent"

                AppIcon {
                    anchors.centerIn: parent
                    icon: 0xe145
                    size: 24
                    color: FocusTheme.text
                }
                TapHandler {
                    onTapped: root.dialog.addTag()
                }
            }
        }

        Flickable {
            objectName: "TagEdit:List"
            width: parent.width
            height: Math.min(300, tagColumn.implicitHeight)
            visible: root.dialog.tags.length > 0
            contentHeight: tagColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: tagColumn

                width: parent.width

                Repeater {
                    id: tagRepeater

                    model: root.dialog.tags

                    FocusableListTile {
                        required property string modelData
                        required property int index

                        objectName: "TagEdit:Tag" + index
                        width: tagColumn.width
                        dense: true
                        title: modelData
                        trailing: Component {
                            AppIcon {
                                icon: 0xe5cd
                                size: 20
                                color: FocusTheme.textMuted
                            }
                        }
                        onTapped: root.dialog.removeTag(index)
                    }
                }
            }
        }
    }

    actions: [
        DialogActionButton {
            id: cancelButton

            objectName: "TagEdit:Cancel"
            text: root.dialog.cancelText
            filled: false
            onPressed: root.close()
            onNavigateRight: saveButton.requestFocus()
        },
        DialogActionButton {
            id: saveButton

            objectName: "TagEdit:Save"
            text: root.dialog.saveText
            filled: false
            onPressed: root.dialog.save(root)
            onNavigateLeft: cancelButton.requestFocus()
        }
    ]
}
