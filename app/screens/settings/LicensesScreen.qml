import QtQuick
import Zorvan

// The licences page: a progress indicator until the merged list is there,
// then one card per package with its licence count when it has several
// (LicensesScreen, `screen`, is the list).
FocusedScrollScaffold {
    id: root

    required property LicensesScreenState screen

    objectName: "LicensesScreen"
    title: Texts.current.screens.licenses

    Item {
        width: parent.width
        height: Math.max(240, root.height - 56)
        visible: root.screen.loading

        LoadingIndicatorBox {
            objectName: "Licenses:Loading"
            anchors.centerIn: parent
            size: 36
        }
    }

    Column {
        objectName: "Licenses:List"
        x: 16
        width: parent.width - 32
        topPadding: 16
        bottomPadding: 16
        spacing: 8
        visible: !root.screen.loading

        Repeater {
            model: root.screen.loading ? null : root.screen

            RoundedBox {
                id: card

                required property int index
                required property string packageName
                required property string subtitle

                width: parent ? parent.width : 0
                height: tile.height
                color: FocusTheme.surface
                topLeftRadius: 12
                topRightRadius: 12
                bottomLeftRadius: 12
                bottomRightRadius: 12

                FocusableListTile {
                    id: tile

                    objectName: "Licenses:" + card.packageName
                    width: parent.width
                    title: card.packageName
                    titleWeight: Font.Bold
                    subtitle: card.subtitle
                    trailing: Component {
                        AppIcon {
                            icon: 0xe5cc // chevron_right
                        }
                    }
                    onTapped: root.screen.activate(card.index)
                }
            }
        }
    }
}
