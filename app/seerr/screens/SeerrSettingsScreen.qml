import QtQuick
import Zorvan

// The connected Seerr account: who is signed in and how, the instance, and
// Disconnect. Empty while the profile has no session (the page then closes
// itself). The rules live in SeerrSettingsScreenState.
FocusedScrollScaffold {
    id: root

    required property SeerrSettingsScreenState screen

    objectName: "SeerrSettingsScreen"
    title: root.screen.title

    Column {
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16
        visible: root.screen.connected

        SettingsGroup {
            width: parent.width

            FocusableListTile {
                objectName: "SeerrSettings:Account"
                width: parent ? parent.width : 0
                title: root.screen.accountTitle
                subtitle: root.screen.methodText
                activatable: false
                leading: Component {
                    AppIcon {
                        icon: 0xe853 // account_circle
                    }
                }
            }
            FocusableListTile {
                objectName: "SeerrSettings:Instance"
                width: parent ? parent.width : 0
                title: root.screen.instanceTitle
                subtitle: root.screen.baseUrl
                activatable: false
                leading: Component {
                    AppIcon {
                        icon: 0xe875 // dns
                    }
                }
            }
        }
        SettingsGroup {
            width: parent.width

            FocusableListTile {
                objectName: "SeerrSettings:Disconnect"
                width: parent ? parent.width : 0
                dense: true
                autofocus: true
                semanticLabel: Texts.current.common.disconnect
                // The icon and the text in the destructive colour.
                leading: Component {
                    Row {
                        spacing: 16

                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xe9ba // logout
                            color: FocusTheme.destructive
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.current.common.disconnect
                            color: FocusTheme.destructive
                            font.pixelSize: 14
                        }
                    }
                }
                onTapped: root.screen.disconnect()
            }
        }
        Item {
            width: 1
            height: 24
        }
    }
}
