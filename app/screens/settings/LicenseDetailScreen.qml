import QtQuick
import Zorvan

// One package's licences: the packages that share them, then a card per
// licence with its heading and its paragraphs, selectable, the indented ones
// in a monospace font (LicenseDetailScreen, `screen`). Up and Down scroll the
// page (PageScrollKeys), Back leaves it.
Item {
    id: root

    required property LicenseDetailScreenState screen
    readonly property Flickable flickable: scaffold.flickable

    objectName: "LicenseDetailScreen"

    FocusedScrollScaffold {
        id: scaffold

        anchors.fill: parent
        title: root.screen.title

        Column {
            x: 16
            width: parent.width - 32
            topPadding: 8
            bottomPadding: 24
            spacing: 16

            RoundedBox {
                objectName: "LicenseDetail:Related"
                width: parent.width
                height: relatedColumn.implicitHeight + 32
                visible: root.screen.relatedPackages.length > 0
                color: FocusTheme.surface
                topLeftRadius: 12
                topRightRadius: 12
                bottomLeftRadius: 12
                bottomRightRadius: 12

                Column {
                    id: relatedColumn

                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8

                    Text {
                        text: Texts.current.licenses.relatedPackages
                        color: FocusTheme.text
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "LicenseDetail:RelatedNames"
                        width: parent.width
                        textFormat: Text.PlainText
                        text: root.screen.relatedPackages
                        color: FocusTheme.text
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                    }
                }
            }

            Repeater {
                model: root.screen

                RoundedBox {
                    id: card

                    required property int index
                    required property string heading
                    required property LicenseParagraphsModel paragraphs

                    width: parent ? parent.width : 0
                    height: cardColumn.implicitHeight + 32
                    color: FocusTheme.surface
                    topLeftRadius: 12
                    topRightRadius: 12
                    bottomLeftRadius: 12
                    bottomRightRadius: 12

                    Column {
                        id: cardColumn

                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 16

                        Text {
                            objectName: "LicenseDetail:Heading" + card.index
                            textFormat: Text.PlainText
                            text: card.heading
                            color: FocusTheme.text
                            font.pixelSize: 16
                            font.weight: Font.Bold
                        }
                        Repeater {
                            model: card.paragraphs

                            TextEdit {
                                required property string paragraphText
                                required property bool monospace

                                width: parent ? parent.width : 0
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.PlainText
                                text: paragraphText
                                color: FocusTheme.text
                                font.family: monospace ? "monospace" : FocusTheme.fontFamily
                                font.pixelSize: 14
                                wrapMode: TextEdit.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
}
