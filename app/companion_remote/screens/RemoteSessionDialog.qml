import QtQuick
import Zorvan

// The host's companion-remote panel, in one of three views: starting (a
// spinner over "Starting remote server..."), the error alert (what failed
// and what to do, Close focused and Retry beside it), or the main view: the
// header with the status line and a close button, the server card with its
// status dot, the pairing code in five groups with its QR code while the
// server runs, the connected device when there is one, and the button row
// (New code while serving, the server button, Minimize). The server button
// takes the focus; Up from it and from Minimize reaches the close button,
// Down from there comes back to it. Back closes the dialog from anywhere;
// closing never changes the server.
DialogShell {
    id: root

    required property RemoteSessionDialogState dialog
    readonly property var texts: Texts.current.companionRemote
    readonly property int viewState: dialog ? dialog.viewState : RemoteSessionDialogState.ViewState.main
    readonly property color connectedGreen: "#34C759"

    objectName: "RemoteSessionDialog"
    maxPanelWidth: 500
    title: viewState === RemoteSessionDialogState.ViewState.error ? Texts.current.common.error : ""

    function focusForView() {
        if (root.viewState === RemoteSessionDialogState.ViewState.error)
            errorClose.requestFocus()
        else if (root.viewState === RemoteSessionDialogState.ViewState.main)
            serverButton.requestFocus()
    }

    onViewStateChanged: Qt.callLater(root.focusForView)

    Item {
        width: parent.width
        height: root.viewState === RemoteSessionDialogState.ViewState.main ? mainView.height
                : root.viewState === RemoteSessionDialogState.ViewState.error ? errorText.implicitHeight
                : startingView.height

        // 1. Starting.
        Column {
            id: startingView

            objectName: "RemoteSessionStarting"
            visible: root.viewState === RemoteSessionDialogState.ViewState.starting
            width: parent.width
            spacing: 16
            topPadding: 8
            bottomPadding: 8

            LoadingIndicatorBox {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 36
                visible: startingView.visible
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.texts.session.startingServer
                color: FocusTheme.text
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
        }

        // 2. Error: the text; its actions are the shell's.
        Text {
            id: errorText

            objectName: "RemoteSessionErrorText"
            visible: root.viewState === RemoteSessionDialogState.ViewState.error
            width: parent.width
            text: root.dialog ? root.dialog.errorMessage : ""
            color: FocusTheme.text
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }

        // 3. Main view.
        Flickable {
            id: mainView

            objectName: "RemoteSessionMain"
            visible: root.viewState === RemoteSessionDialogState.ViewState.main
            width: parent.width
            height: Math.min(mainColumn.implicitHeight, root.height - 220)
            contentHeight: mainColumn.implicitHeight
            clip: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: mainColumn

                width: mainView.width
                spacing: 16

                // Header: icon, title and status line, close button.
                Item {
                    width: parent.width
                    height: 48

                    AppIcon {
                        id: headerIcon

                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xF2DB
                        size: 30
                        color: FocusTheme.primary
                    }
                    Column {
                        anchors.left: headerIcon.right
                        anchors.leftMargin: 12
                        anchors.right: closeButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            width: parent.width
                            text: root.texts.title
                            color: FocusTheme.text
                            font.pixelSize: 20
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "RemoteSessionStatusLine"
                            width: parent.width
                            text: root.dialog ? root.dialog.statusText : ""
                            color: root.dialog && root.dialog.statusIsConnected ? root.connectedGreen
                                                                                 : FocusTheme.textMuted
                            font.pixelSize: 14
                            elide: Text.ElideRight
                        }
                    }
                    FocusableWrapper {
                        id: closeButton

                        objectName: "RemoteSessionDialog.close"
                        FocusNode.debugLabel: "RemoteSessionDialog.close"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        borderRadius: 20
                        useBackgroundFocus: true
                        disableScale: true
                        semanticLabel: Texts.current.common.close
                        onSelect: root.dialog.close()
                        onNavigateDown: serverButton.requestFocus()
                        onBack: root.dialog.close()

                        AppIcon {
                            anchors.centerIn: parent
                            icon: 0xE5CD
                            size: 22
                            color: FocusTheme.text
                        }
                        TapHandler {
                            onTapped: root.dialog.close()
                        }
                    }
                }

                // Server card.
                Rectangle {
                    objectName: "RemoteSessionServerCard"
                    width: parent.width
                    height: serverTexts.implicitHeight + 32
                    radius: 12
                    color: FocusTheme.background
                    border.color: FocusTheme.outline
                    border.width: 1

                    Rectangle {
                        id: statusDot

                        objectName: "RemoteSessionStatusDot"
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        radius: 6
                        color: root.dialog && root.dialog.isServerRunning ? root.connectedGreen : FocusTheme.textMuted
                    }
                    Column {
                        id: serverTexts

                        anchors.left: statusDot.right
                        anchors.leftMargin: 14
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4

                        Text {
                            width: parent.width
                            text: root.dialog && root.dialog.isServerRunning ? root.texts.session.serverRunning
                                                                             : root.texts.session.serverStopped
                            color: FocusTheme.text
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                        Text {
                            width: parent.width
                            text: root.dialog && root.dialog.isServerRunning
                                  ? root.texts.session.serverRunningDescription
                                  : root.texts.session.serverStoppedDescription
                            color: FocusTheme.textMuted
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // The pairing code, while the server runs.
                Rectangle {
                    objectName: "RemoteSessionPairingCard"
                    visible: root.dialog !== null && root.dialog.isServerRunning && root.dialog.pairingCode.length > 0
                    width: parent.width
                    height: Math.max(qr.height, codeTexts.implicitHeight) + 24
                    radius: 12
                    color: FocusTheme.background
                    border.color: FocusTheme.outline
                    border.width: 1

                    Rectangle {
                        id: qr

                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 120
                        height: 120
                        radius: 6
                        color: "white"

                        Image {
                            objectName: "RemoteSessionPairingQr"
                            anchors.fill: parent
                            anchors.margins: 6
                            sourceSize.width: 216
                            sourceSize.height: 216
                            smooth: false
                            source: root.dialog && root.dialog.pairingCodeQrText.length > 0
                                    ? "image://qrcode/" + encodeURIComponent(root.dialog.pairingCodeQrText) : ""
                        }
                    }
                    Column {
                        id: codeTexts

                        anchors.left: qr.right
                        anchors.leftMargin: 16
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        Text {
                            width: parent.width
                            text: root.texts.session.pairingCode
                            color: FocusTheme.textMuted
                            font.pixelSize: 13
                        }
                        Text {
                            objectName: "RemoteSessionPairingCode"
                            width: parent.width
                            text: root.dialog ? root.dialog.pairingCode : ""
                            color: FocusTheme.text
                            font.family: "monospace"
                            font.pixelSize: 19
                            font.weight: Font.DemiBold
                            // The five groups stay on one line.
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 11
                        }
                        Text {
                            width: parent.width
                            text: root.texts.session.pairingCodeHint
                            color: FocusTheme.textMuted
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // The connected device.
                Rectangle {
                    objectName: "RemoteSessionDeviceCard"
                    visible: root.dialog !== null && root.dialog.hasConnectedDevice
                    width: parent.width
                    height: deviceTexts.implicitHeight + 28
                    radius: 12
                    color: Qt.rgba(0.204, 0.78, 0.349, 0.12)
                    border.color: root.connectedGreen
                    border.width: 1

                    AppIcon {
                        id: deviceIcon

                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xE32C
                        size: 28
                        color: root.connectedGreen
                    }
                    Column {
                        id: deviceTexts

                        anchors.left: deviceIcon.right
                        anchors.leftMargin: 14
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            text: root.texts.session.connected
                            color: root.connectedGreen
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "RemoteSessionDeviceName"
                            width: parent.width
                            text: root.dialog ? root.dialog.connectedDeviceName : ""
                            color: FocusTheme.text
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            text: root.dialog ? root.dialog.connectedDevicePlatform : ""
                            color: FocusTheme.textMuted
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            text: root.texts.session.usePhoneToControl
                            color: FocusTheme.textMuted
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // The button row, at the end of the line.
                Row {
                    anchors.right: parent.right
                    spacing: 8

                    DialogActionButton {
                        id: newCodeButton

                        readonly property bool shown: root.dialog !== null && root.dialog.isServerRunning
                                                      && root.dialog.pairingCode.length > 0

                        objectName: "RemoteSessionDialog.newCode"
                        FocusNode.debugLabel: "RemoteSessionDialog.newCode"
                        visible: shown
                        filled: false
                        icon: 0xE5D5
                        text: root.texts.session.newCode
                        onPressed: root.dialog.replacePairingCode()
                        onNavigateUp: closeButton.requestFocus()
                        onNavigateRight: serverButton.requestFocus()
                        onBack: root.dialog.close()
                    }
                    DialogActionButton {
                        id: serverButton

                        objectName: "RemoteSessionDialog.toggle"
                        FocusNode.debugLabel: "RemoteSessionDialog.toggle"
                        filled: false
                        autofocus: true
                        icon: root.dialog && root.dialog.isServerRunning ? 0xE047 : 0xE037
                        text: root.dialog && root.dialog.isServerRunning ? root.texts.session.stopServer
                                                                         : root.texts.session.startServer
                        onPressed: root.dialog.toggle()
                        onNavigateUp: closeButton.requestFocus()
                        onNavigateRight: minimizeButton.requestFocus()
                        onNavigateLeft: if (newCodeButton.shown) newCodeButton.requestFocus()
                        onBack: root.dialog.close()
                    }
                    DialogActionButton {
                        id: minimizeButton

                        objectName: "RemoteSessionDialog.minimize"
                        FocusNode.debugLabel: "RemoteSessionDialog.minimize"
                        filled: true
                        text: root.texts.session.minimize
                        onPressed: root.dialog.close()
                        onNavigateUp: closeButton.requestFocus()
                        onNavigateLeft: serverButton.requestFocus()
                        onBack: root.dialog.close()
                    }
                }
            }
        }
    }

    actions: [
        DialogActionButton {
            id: errorClose

            objectName: "RemoteSessionDialog.errorClose"
            FocusNode.debugLabel: "RemoteSessionDialog.errorClose"
            visible: root.viewState === RemoteSessionDialogState.ViewState.error
            filled: false
            text: Texts.current.common.close
            onPressed: root.dialog.close()
            onNavigateRight: errorRetry.requestFocus()
            onBack: root.dialog.close()
        },
        DialogActionButton {
            id: errorRetry

            objectName: "RemoteSessionDialog.errorRetry"
            FocusNode.debugLabel: "RemoteSessionDialog.errorRetry"
            visible: root.viewState === RemoteSessionDialogState.ViewState.error
            filled: false
            text: Texts.current.common.retry
            onPressed: root.dialog.start()
            onNavigateLeft: errorClose.requestFocus()
            onBack: root.dialog.close()
        }
    ]

    Connections {
        target: root.dialog
        function onCloseRequested() { root.close() }
    }
}
