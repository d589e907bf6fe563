import QtQuick
import Zorvan

// A connected tracker's account: the account row, its switches and the
// library filter under "Behavior", and Disconnect. Empty, titled with the
// service, while the account is gone (the screen then leaves by itself).
// `screen` is a TrackerSettingsScreen or a TraktSettingsScreen.
FocusedScrollScaffold {
    id: root

    required property TrackerAccountScreenState screen
    readonly property TrackerAccountSettingsBody body: screen.body

    objectName: "TrackerAccountScreen"
    title: root.screen.connected ? root.body.title : root.screen.pageTitle

    Column {
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16
        visible: root.screen.connected

        SettingsGroup {
            width: parent.width

            FocusableListTile {
                objectName: "TrackerAccount:Account"
                width: parent ? parent.width : 0
                title: root.body.accountTitle
                subtitle: root.body.accountSubtitle
                activatable: false
                leading: Component {
                    AppIcon {
                        icon: 0xe853 // account_circle
                    }
                }
            }
        }
        SettingsGroup {
            width: parent.width
            title: Texts.current.settings.behavior

            Repeater {
                model: root.body.toggles

                FocusableSwitchListTile {
                    id: toggleRow

                    // The switch's roles: title, description, icon, checked.
                    required property var model
                    required property int index

                    objectName: "TrackerAccount:Toggle:" + index
                    width: parent ? parent.width : 0
                    title: model.title
                    subtitle: model.description
                    subtitleMaxLines: 2
                    checked: model.checked
                    autofocus: index === 0
                    leading: Component {
                        AppIcon {
                            icon: toggleRow.model.icon
                        }
                    }
                    onToggled: value => root.body.toggles.setChecked(index, value)
                }
            }
            FocusableListTile {
                objectName: "TrackerAccount:LibraryFilter"
                width: parent ? parent.width : 0
                dense: true
                title: Texts.current.services.libraryFilter.title
                subtitle: root.body.libraryFilterSubtitle
                leading: Component {
                    AppIcon {
                        icon: 0xe152 // filter_list
                    }
                }
                trailing: Component {
                    AppIcon {
                        icon: 0xe5cc // chevron_right
                    }
                }
                onTapped: root.body.openLibraryFilter()
            }
        }
        Item {
            width: 1
            height: 8
        }
        SettingsGroup {
            width: parent.width

            FocusableListTile {
                objectName: "TrackerAccount:Disconnect"
                width: parent ? parent.width : 0
                dense: true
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
                onTapped: root.body.disconnect()
            }
        }
        Item {
            width: 1
            height: 24
        }
    }
    Component.onCompleted: root.screen.attachView(root)
}
