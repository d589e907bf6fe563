import QtQuick
import Zorvan

// Ties a Plex item to an agent's entry: the title and year to search for,
// then one row per candidate; selecting a row applies that match. The rules
// live in PlexMatchScreenState; the page closes itself after a match.
FocusedScrollScaffold {
    id: root

    required property PlexMatchScreenState screen

    objectName: "PlexMatchScreen"
    title: screen.title

    Connections {
        target: root.screen

        function onFocusTitleRequested() { titleField.requestFocus() }
    }

    Column {
        width: parent.width
        spacing: 12

        Row {
            width: parent.width
            spacing: 12

            FocusableTextField {
                id: titleField

                objectName: "PlexMatch:Title"
                width: parent.width - yearField.width - 12
                controller: root.screen.nameController
                hintText: root.screen.titleHint
                textInputAction: FocusableTextFieldBase.InputAction.next
                tvAutoOpen: FocusableTextFieldBase.AutoOpen.automatic
                onSubmitted: yearField.requestFocus()
                onNavigateRight: yearField.requestFocus()
            }
            FocusableTextField {
                id: yearField

                objectName: "PlexMatch:Year"
                width: 140
                controller: root.screen.yearController
                hintText: root.screen.yearHint
                maxLength: 4
                textInputAction: FocusableTextFieldBase.InputAction.search
                tvAutoOpen: FocusableTextFieldBase.AutoOpen.automatic
                onSubmitted: root.screen.search()
                onNavigateLeft: titleField.requestFocus()
            }
        }

        FocusableButton {
            id: searchButton

            objectName: "PlexMatch:Search"
            width: parent.width
            text: root.screen.searchText
            icon: 0xe8b6
            enabled: !root.screen.searching
            onPressed: root.screen.search()
        }

        Item {
            width: parent.width
            height: 120
            visible: root.screen.showsSpinner || root.screen.showsNoMatches

            LoadingIndicatorBox {
                anchors.centerIn: parent
                visible: root.screen.showsSpinner
                size: 32
            }
            Text {
                objectName: "PlexMatch:NoMatches"
                anchors.centerIn: parent
                visible: root.screen.showsNoMatches
                text: root.screen.noMatchesText
                color: FocusTheme.textMuted
                font.pixelSize: 15
            }
        }

        Column {
            width: parent.width
            spacing: 4
            visible: !root.screen.showsSpinner

            Repeater {
                model: root.screen.showsSpinner ? [] : root.screen.rows

                FocusableListTile {
                    id: row

                    required property var entry
                    required property int index

                    objectName: "PlexMatch:Result" + index
                    width: parent.width
                    height: Math.max(implicitHeight, 72 + 2 * verticalPadding)
                    dense: true
                    enabled: !root.screen.applying
                    title: entry.titleLine
                    subtitle: entry.summary
                    titleWeight: Font.DemiBold
                    subtitleMaxLines: 2
                    onTapped: root.screen.applyMatchAt(index)
                    leading: Component {
                        OptimizedMediaImage {
                            implicitWidth: 48
                            implicitHeight: 72
                            width: 48
                            height: 72
                            serverId: root.screen.imageServerId
                            imagePath: row.entry.thumb
                            imageType: "poster"
                            cornerRadius: 4
                            fallbackIcon: 0xe3f4
                        }
                    }
                    trailing: Component {
                        Item {
                            implicitWidth: row.entry.applying ? 24 : (row.entry.hasScore ? chip.width : 0)
                            implicitHeight: 24

                            LoadingIndicatorBox {
                                visible: row.entry.applying
                                size: 24
                            }
                            Rectangle {
                                id: chip

                                objectName: "PlexMatch:Score"
                                visible: !row.entry.applying && row.entry.hasScore
                                anchors.verticalCenter: parent.verticalCenter
                                width: scoreText.implicitWidth + 20
                                height: scoreText.implicitHeight + 8
                                radius: height / 2
                                color: Qt.rgba(FocusTheme.primary.r, FocusTheme.primary.g, FocusTheme.primary.b, 0.24)

                                Text {
                                    id: scoreText

                                    anchors.centerIn: parent
                                    text: row.entry.score
                                    color: FocusTheme.text
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
