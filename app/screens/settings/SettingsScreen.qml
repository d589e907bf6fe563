import QtQuick
import Zorvan

// The settings root: its title and the Services tile. `screen` is its
// SettingsScreenState; `focusTarget` is what the settings tab focuses.
Item {
    id: root

    required property SettingsScreenState screen
    readonly property Item focusTarget: servicesTile

    objectName: "SettingsScreen"

    Text {
        id: heading

        x: 24
        y: 16
        text: Texts.current.settings.title
        color: FocusTheme.text
        font.pixelSize: 28
        font.weight: Font.DemiBold
    }
    SettingsGroup {
        anchors.top: heading.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 16, 720)

        FocusableListTile {
            id: servicesTile

            objectName: "SettingsScreen:Services"
            width: parent ? parent.width : 0
            title: Texts.current.settings.services
            subtitle: root.screen.servicesSubtitle
            leading: Component {
                AppIcon {
                    icon: 0xe8d5 // sync_alt
                }
            }
            trailing: Component {
                AppIcon {
                    icon: 0xe5cc // chevron_right
                }
            }
            onTapped: root.screen.openServices()
        }
    }
    Component.onCompleted: root.screen.attachView(root)
}
