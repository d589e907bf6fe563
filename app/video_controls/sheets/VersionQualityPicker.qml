import QtQuick
import Zorvan

// The versions of the item and the transcode presets, in one or two columns.
VersionQualityPickerState {
    id: root

    texts: Texts.current
    implicitHeight: Math.max(versions.implicitHeight, quality.implicitHeight)

    component SelectionTile: FocusableListTile {
        required property var entry
        required property int index

        width: ListView.view.width
        dense: true
        enabled: entry.enabled !== false
        opacity: enabled ? 1 : 0.38
        selected: entry.selected
        title: entry.label
        trailing: trailingComponent

        Component {
            id: trailingComponent

            Row {
                spacing: 8

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: (entry.trailing || "").length > 0
                    text: entry.trailing || ""
                    color: FocusTheme.textMuted
                    font.pixelSize: 12
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entry.selected
                    icon: 0xE5CA
                    size: 20
                    color: FocusTheme.primary
                }
            }
        }
    }

    Row {
        id: row

        width: root.width

        SheetSelectionColumn {
            id: versions

            objectName: "versionColumn"
            visible: root.showVersions
            width: root.showVersions && root.showQuality ? (row.width - 1) / 2 : row.width
            header: root.versionHeader ? Texts.current.videoControls.versionColumnHeader : ""
            model: root.versionRows
            initialIndex: root.initialVersionRow
            delegate: SelectionTile {
                objectName: "versionRow" + index
                onTapped: root.selectVersion(index)
            }
        }
        Rectangle {
            visible: root.showVersions && root.showQuality
            width: 1
            height: root.implicitHeight
            color: FocusTheme.outline
        }
        SheetSelectionColumn {
            id: quality

            objectName: "qualityColumn"
            visible: root.showQuality
            width: root.showVersions && root.showQuality ? (row.width - 1) / 2 : row.width
            header: root.qualityHeader ? Texts.current.videoControls.qualityColumnHeader : ""
            model: root.qualityRows
            initialIndex: root.initialQualityRow
            delegate: SelectionTile {
                objectName: "qualityRow" + index
                onTapped: if (entry.enabled) root.selectQualityRow(index)
            }
        }
    }
}
