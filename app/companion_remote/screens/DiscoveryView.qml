import QtQuick
import Zorvan

// What the remote screen shows while this device is not joined to a host:
// the description, the last connect's error card, the pairing-code field,
// the discovery section (searching, the code or crypto notice, the hosts,
// or "No devices found"), a divider and the manual connection: its header
// toggles the form with the address field and Connect. Host cards are list
// tiles in the default focus order; Select connects. The state mounts with
// the view and unmounts when it goes.
Flickable {
    id: root

    required property DiscoveryViewState view
    readonly property var texts: Texts.current.companionRemote
    readonly property color errorBackground: FocusTheme.dark ? "#93000A" : "#FFDAD6"
    readonly property color errorForeground: FocusTheme.dark ? "#FFDAD6" : "#410002"

    objectName: "DiscoveryView"
    contentHeight: column.implicitHeight + 32
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Component.onCompleted: if (root.view) root.view.mount()
    Component.onDestruction: if (root.view) root.view.unmount()

    component NoticeCard: Rectangle {
        id: card

        property int icon: 0
        property color iconColor: FocusTheme.textMuted
        property string text
        property string detail
        property bool busy: false

        width: column.width
        height: noticeColumn.implicitHeight + 32
        radius: 12
        color: FocusTheme.surface
        border.color: FocusTheme.outline
        border.width: 1

        Column {
            id: noticeColumn

            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 8

            LoadingIndicatorBox {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: card.busy
                size: 28
            }
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !card.busy && card.icon > 0
                icon: card.icon
                size: 32
                color: card.iconColor
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.text
                color: FocusTheme.text
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                visible: text.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: card.detail
                color: FocusTheme.textMuted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
    }

    Column {
        id: column

        x: 16
        y: 16
        width: root.width - 32
        spacing: 16

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.texts.pairing.discoveryDescription
            color: FocusTheme.textMuted
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }

        // The last connect's pairing message.
        Rectangle {
            objectName: "DiscoveryErrorCard"
            visible: root.view !== null && root.view.errorMessage.length > 0
            width: parent.width
            height: errorRow.implicitHeight + 24
            radius: 12
            color: root.errorBackground

            Row {
                id: errorRow

                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24
                spacing: 10

                AppIcon {
                    icon: 0xE000
                    size: 22
                    color: root.errorForeground
                }
                Text {
                    width: parent.width - 32
                    text: root.view ? root.view.errorMessage : ""
                    color: root.errorForeground
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
            }
        }

        // The code shown on the host.
        FocusableTextField {
            id: codeField

            objectName: "CompanionPairingCode"
            FocusNode.debugLabel: "CompanionPairingCode"
            width: parent.width
            controller: root.view ? root.view.pairingCodeController : null
            labelText: root.texts.pairing.pairingCode
            hintText: root.texts.pairing.pairingCodeHint
            leadingIcon: 0xE0DA
            enabled: root.view !== null && !root.view.isAddingPairingCode
            textInputAction: FocusableTextFieldBase.InputAction.done
            submitEnabled: true
            onSubmitted: root.view.submitPairingCode()
        }
        Text {
            objectName: "CompanionPairingCodeError"
            visible: text.length > 0
            width: parent.width
            text: root.view ? root.view.pairingCodeError : ""
            color: FocusTheme.destructive
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }

        // The discovery section.
        NoticeCard {
            objectName: "DiscoverySearching"
            visible: root.view !== null && (root.view.section === DiscoveryViewState.Section.initializing
                                            || root.view.section === DiscoveryViewState.Section.searching)
            busy: visible
            text: root.texts.pairing.searchingForDevices
        }
        NoticeCard {
            objectName: "DiscoveryNeedsCode"
            visible: root.view !== null && root.view.section === DiscoveryViewState.Section.needsPairingCode
            icon: 0xE0DA
            text: root.texts.pairing.enterPairingCode
        }
        NoticeCard {
            objectName: "DiscoveryCryptoWarning"
            visible: root.view !== null && root.view.section === DiscoveryViewState.Section.cryptoUnavailable
            icon: 0xE002
            iconColor: "#FF9500"
            text: root.texts.pairing.cryptoInitFailed
        }
        NoticeCard {
            objectName: "DiscoveryNoDevices"
            visible: root.view !== null && root.view.section === DiscoveryViewState.Section.noDevices
            icon: 0xE1B1
            text: root.texts.pairing.noDevicesFound
            detail: root.texts.pairing.noDevicesHint
        }
        Column {
            objectName: "DiscoveryHosts"
            visible: root.view !== null && root.view.section === DiscoveryViewState.Section.hosts
            width: parent.width
            spacing: 8

            Text {
                text: root.texts.pairing.availableDevices
                color: FocusTheme.text
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Repeater {
                model: root.view ? root.view.hosts : null

                FocusableListTile {
                    id: hostTile

                    required property int index
                    required property string name
                    required property string platform
                    required property int platformIcon

                    objectName: "DiscoveryHost" + index
                    width: parent.width
                    title: name
                    subtitle: platform
                    onTapped: root.view.connectToHost(index)
                    leading: Component {
                        Item {
                            implicitWidth: 28
                            implicitHeight: 28

                            AppIcon {
                                anchors.centerIn: parent
                                icon: hostTile.platformIcon
                                size: 26
                                color: FocusTheme.text
                            }
                        }
                    }
                    trailing: Component {
                        Item {
                            implicitWidth: 24
                            implicitHeight: 24

                            LoadingIndicatorBox {
                                anchors.centerIn: parent
                                visible: root.view.isConnecting
                                size: 18
                            }
                            AppIcon {
                                anchors.centerIn: parent
                                visible: !root.view.isConnecting
                                icon: 0xE5CC
                                size: 22
                                color: FocusTheme.textMuted
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: FocusTheme.outline
        }

        // Manual connection.
        FocusableWrapper {
            id: manualToggle

            objectName: "CompanionManualToggle"
            FocusNode.debugLabel: "CompanionManualToggle"
            width: parent.width
            height: 48
            borderRadius: 12
            useBackgroundFocus: true
            disableScale: true
            semanticLabel: root.texts.pairing.manualConnection
            onSelect: root.view.toggleManualEntry()

            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: root.view && root.view.showManualEntry ? 0xE5CE : 0xE5CF
                    size: 22
                    color: FocusTheme.primary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.texts.pairing.manualConnection
                    color: FocusTheme.primary
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            TapHandler {
                onTapped: root.view.toggleManualEntry()
            }
        }

        Column {
            objectName: "CompanionManualForm"
            visible: root.view !== null && root.view.showManualEntry
            width: parent.width
            spacing: 12

            FocusableTextField {
                id: addressField

                objectName: "CompanionHostAddress"
                FocusNode.debugLabel: "CompanionHostAddress"
                width: parent.width
                controller: root.view ? root.view.hostAddressController : null
                labelText: root.texts.session.hostAddress
                hintText: root.texts.pairing.hostAddressHint
                leadingIcon: 0xE894
                enabled: root.view !== null && !root.view.isConnecting
                textInputAction: FocusableTextFieldBase.InputAction.done
                submitEnabled: true
                onSubmitted: root.view.submitManualAddress()
            }
            Text {
                objectName: "CompanionHostAddressError"
                visible: text.length > 0
                width: parent.width
                text: root.view ? root.view.hostAddressError : ""
                color: FocusTheme.destructive
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            FocusableButton {
                id: connectButton

                objectName: "CompanionConnect"
                FocusNode.debugLabel: "CompanionConnect"
                width: parent.width
                enabled: root.view !== null && !root.view.isConnecting
                icon: root.view && root.view.isConnecting ? 0 : 0xE157
                text: root.view && root.view.isConnecting ? root.texts.pairing.connecting
                                                          : Texts.current.common.connect
                onPressed: root.view.submitManualAddress()

                LoadingIndicatorBox {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 16
                    visible: root.view !== null && root.view.isConnecting
                    size: 18
                }
            }
        }
    }
}
