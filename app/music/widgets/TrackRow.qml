import QtQuick
import Zorvan

// One track in a list (TrackRowState decides): a 56-high row of the leading
// number or equalizer, the title over the artist line, the length, the
// download status and the trailing button, on a surface whose corners are
// large at the ends of its group. Two D-pad columns: the row and its
// trailing button.
FocusableWrapper {
    id: root

    required property TrackRowState row
    property TrackDownloadStatusState downloadStatus: null
    readonly property bool keyboardFocus: root.showFocus
    readonly property color focusFill: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.12)

    implicitHeight: 56
    height: 56
    borderRadius: FocusTheme.radiusLarge
    delegateFocusBorder: true
    disableScale: true
    selectLongPress: false
    semanticLabel: root.row.title
    Component.onCompleted: root.row.attach(root)
    onRowChanged: root.row.attach(root)

    RoundedBox {
        width: root.width
        height: 56
        color: FocusTheme.surface
        topLeftRadius: root.row.isFirst ? 20 : 5
        topRightRadius: root.row.isFirst ? 20 : 5
        bottomLeftRadius: root.row.isLast ? 20 : 5
        bottomRightRadius: root.row.isLast ? 20 : 5
    }
    RoundedBox {
        visible: root.keyboardFocus && root.row.focusedColumn === 0
        width: root.width
        height: 56
        color: root.focusFill
        topLeftRadius: root.row.isFirst ? 20 : 5
        topRightRadius: root.row.isFirst ? 20 : 5
        bottomLeftRadius: root.row.isLast ? 20 : 5
        bottomRightRadius: root.row.isLast ? 20 : 5
    }

    Item {
        width: root.width
        height: 56

        Item {
            id: leading

            x: 12
            width: 32
            height: 56

            EqualizerIcon {
                anchors.centerIn: parent
                visible: root.row.isCurrent
                animating: root.row.isPlaying
                color: FocusTheme.primary
            }
            Text {
                anchors.centerIn: parent
                visible: !root.row.isCurrent && root.row.showTrackNumber
                text: root.row.trackNumber
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: FocusTheme.textMuted
            }
        }
        Column {
            x: leading.x + leading.width + 8
            anchors.verticalCenter: parent.verticalCenter
            width: trailingRow.x - x - 8

            Text {
                width: parent.width
                text: root.row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: root.row.isCurrent ? Font.DemiBold : Font.Normal
                color: root.row.dimmed && !root.row.isCurrent ? FocusTheme.textMuted : FocusTheme.text
            }
            Text {
                width: parent.width
                visible: root.row.hasArtistLine
                text: root.row.artistLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                color: FocusTheme.textMuted
            }
        }
        Row {
            id: trailingRow

            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.row.length.length > 0
                text: root.row.length
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: FocusTheme.textMuted
            }
            TrackDownloadStatus {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.row.showDownloadStatus && shows
                status: root.downloadStatus
            }
            Item {
                width: 8
                height: 1
            }
            Rectangle {
                id: trailingBox

                objectName: "TrackRowTrailing"
                width: 40
                height: 40
                radius: 20
                color: root.keyboardFocus && root.row.focusedColumn === 1 ? root.focusFill : "transparent"

                AppIcon {
                    anchors.centerIn: parent
                    icon: root.row.trailingIcon
                    size: 20
                    color: FocusTheme.textMuted
                }
            }
        }
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onPressedChanged: if (pressed) root.row.rememberPress(root.mapToGlobal(point.position.x, point.position.y))
        // The trailing button's taps are its own.
        onTapped: {
            const local = trailingBox.mapFromItem(root, point.position.x, point.position.y);
            if (trailingBox.contains(local))
                root.row.trailingPressed();
            else
                root.row.tap();
        }
        onLongPressed: root.row.openMenuAtPress()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: {
            root.row.rememberPress(root.mapToGlobal(point.position.x, point.position.y));
            root.row.openMenuAtPress();
        }
    }
}
