import QtQuick
import Zorvan

// The about page: the product's image, name, version and description, and
// the row that opens the open-source licences (AboutScreen, `screen`).
FocusedScrollScaffold {
    id: root

    required property AboutScreenState screen

    objectName: "AboutScreen"
    title: Texts.current.about.title

    Column {
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter

        Column {
            width: parent.width
            leftPadding: 16
            rightPadding: 16

            Item {
                width: 1
                height: 24
            }
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 80
                height: 80
                sourceSize: Qt.size(160, 160)
                source: "qrc:/Zorvan/assets/tarnwell.svg"
            }
            Item {
                width: 1
                height: 16
            }
            Text {
                objectName: "About:Title"
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                text: Texts.current.app.title
                color: FocusTheme.text
                font.pixelSize: 28
                font.weight: Font.Bold
            }
            Item {
                width: 1
                height: 8
            }
            Text {
                objectName: "About:Version"
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: root.screen.versionLabel
                color: FocusTheme.textMuted
                font.pixelSize: 14
            }
            Item {
                width: 1
                height: 24
            }
            Text {
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                text: Texts.current.about.appDescription
                color: FocusTheme.text
                font.pixelSize: 16
                wrapMode: Text.Wrap
            }
        }
        Item {
            width: 1
            height: 40
        }
        SettingsGroup {
            width: parent.width

            FocusableListTile {
                objectName: "About:Licenses"
                width: parent ? parent.width : 0
                dense: true
                title: Texts.current.about.openSourceLicenses
                subtitle: Texts.current.about.viewLicensesDescription
                leading: Component {
                    AppIcon {
                        icon: 0xeb04 // license
                    }
                }
                trailing: Component {
                    AppIcon {
                        icon: 0xe5cc // chevron_right
                    }
                }
                onTapped: root.screen.openLicenses()
            }
        }
        Item {
            width: 1
            height: 24
        }
    }
}
