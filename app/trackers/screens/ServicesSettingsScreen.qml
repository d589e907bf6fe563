import QtQuick
import Zorvan

// The tracker accounts and the Seerr account of the profile: a row per
// service with its logo, its state and a chevron. ServicesSettingsScreen
// holds the rows and acts on them.
FocusedScrollScaffold {
    id: root

    required property ServicesSettingsScreenState screen

    objectName: "ServicesSettingsScreen"
    title: Texts.current.services.title

    Column {
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16

        Text {
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            text: Texts.current.services.hubSubtitle
            color: FocusTheme.textMuted
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        SettingsGroup {
            width: parent.width

            Repeater {
                model: root.screen

                FocusableListTile {
                    id: row

                    required property string key
                    required property string label
                    // The row's subtitle role (the tile has a subtitle of its own).
                    required property var model
                    required property int index

                    objectName: "ServicesSettings:" + key
                    width: parent ? parent.width : 0
                    dense: true
                    title: label
                    subtitle: model.subtitle
                    autofocus: index === 0
                    leading: Component {
                        CatalogSourceLogo {
                            sourceId: row.key
                            size: 24
                        }
                    }
                    trailing: Component {
                        AppIcon {
                            icon: 0xe5cc // chevron_right
                        }
                    }
                    onTapped: root.screen.activate(index)
                }
            }
        }
        Item {
            width: 1
            height: 24
        }
    }
}
