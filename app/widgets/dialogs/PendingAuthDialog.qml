import QtQuick
import Zorvan

// The dialog shown while a sign-in is completed on another device: the
// instructions, the QR code of `url`, the address as a copyable chip, a
// button that opens it in the browser and a waiting row. Cancel runs
// `cancelled` first, then closes the dialog.
DialogShell {
    id: root

    objectName: "PendingAuthDialog"

    property string instructions
    property alias url: dialogState.url
    property alias displayUrl: dialogState.displayUrl
    // Opens the address in the browser (https only); without one the open button does nothing.
    property alias launcher: dialogState.launcher
    property string openLabel
    // Shown with the instructions (for example the code to type).
    property list<Item> extraContent
    readonly property bool wide: dialogState.isWideLayout(root.width)
    readonly property int qrSide: dialogState.qrSide(root.width, root.height)

    signal cancelled

    maxPanelWidth: wide ? 640 : 420

    PendingAuthDialogState {
        id: dialogState
    }

    Grid {
        width: parent.width
        columns: root.wide ? 2 : 1
        columnSpacing: 24
        rowSpacing: 16

        Rectangle {
            objectName: "PendingAuth:Qr"
            width: root.qrSide
            height: root.qrSide
            radius: 8
            color: "white"
            clip: true

            Image {
                anchors.fill: parent
                anchors.margins: 4
                smooth: false
                sourceSize: Qt.size(root.qrSide, root.qrSide)
                source: dialogState.url.length > 0 ? "image://qrcode/" + encodeURIComponent(dialogState.url) : ""
            }
        }

        Column {
            width: root.wide ? Math.min(320, parent.width - root.qrSide - 24) : parent.width
            spacing: 16

            Text {
                width: parent.width
                text: root.instructions
                color: FocusTheme.text
                wrapMode: Text.Wrap
                font.pixelSize: 14
            }
            Column {
                width: parent.width
                children: root.extraContent
            }
            FocusableWrapper {
                id: chip

                objectName: "PendingAuth:UrlChip"
                width: Math.min(parent.width, urlText.implicitWidth + 16)
                height: urlText.implicitHeight + 8
                borderRadius: 8
                semanticLabel: Texts.current.services.pendingAuth.copyUrl
                semanticValue: dialogState.url
                onSelect: root.copyUrl()

                Text {
                    id: urlText

                    x: 8
                    y: 4
                    width: chip.width - 16
                    text: dialogState.urlDisplayText
                    color: FocusTheme.text
                    elide: Text.ElideMiddle
                    font.family: "monospace"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold

                    TapHandler {
                        onTapped: root.copyUrl()
                    }
                }
            }
            FocusableButton {
                objectName: "PendingAuth:Open"
                width: parent.width
                icon: 0xe89e
                text: root.openLabel
                onPressed: dialogState.open()
            }
            Row {
                spacing: 12

                LoadingIndicatorBox {
                    size: 16
                }
                Text {
                    text: Texts.current.services.deviceCode.waitingForAuthorization
                    color: FocusTheme.textMuted
                    font.pixelSize: 13
                }
            }
        }
    }

    function copyUrl() {
        dialogState.copyUrl(root, Texts.current.services.pendingAuth.urlCopied);
    }

    actions: [
        DialogActionButton {
            objectName: "PendingAuth:Cancel"
            text: Texts.current.common.cancel
            filled: false
            onPressed: {
                root.cancelled();
                root.close();
            }
        }
    ]
}
