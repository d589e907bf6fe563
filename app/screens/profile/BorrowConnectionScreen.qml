import QtQuick
import Zorvan

// Another profile's connection for this one: one card per candidate (server
// or account, the profile it comes from, a lock when that profile has a PIN).
// The rules live in BorrowConnectionScreenState.
FocusedScrollScaffold {
    id: root

    required property BorrowConnectionScreenState screen

    objectName: "BorrowConnectionScreen"
    title: Texts.current.profiles.borrowAddTo({displayName: screen.targetName})

    Text {
        width: parent.width
        text: Texts.current.profiles.borrowExplain
        color: FocusTheme.textMuted
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }

    Item {
        width: parent.width
        height: 160
        visible: root.screen.status === BorrowConnectionScreenState.View.loading

        LoadingIndicatorBox {
            anchors.centerIn: parent
        }
    }

    Column {
        objectName: "borrowFailed"
        width: parent.width
        visible: root.screen.status === BorrowConnectionScreenState.View.failed
        spacing: 12

        Text {
            width: parent.width
            text: Texts.current.profiles.borrowLoadFailed
            color: FocusTheme.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        FocusableButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: parent.visible
            canRequestFocus: visible
            text: Texts.current.common.retry
            onPressed: root.screen.retry()
        }
    }

    Column {
        objectName: "borrowEmpty"
        width: parent.width
        visible: root.screen.status === BorrowConnectionScreenState.View.empty
        spacing: 8
        topPadding: 32

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: 0xe157
            size: 48
            color: FocusTheme.textMuted
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Texts.current.profiles.borrowEmpty
            color: FocusTheme.text
            font.pixelSize: 18
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Texts.current.profiles.borrowEmptySubtitle
            color: FocusTheme.textMuted
            wrapMode: Text.Wrap
        }
    }

    Column {
        width: parent.width
        spacing: FocusTheme.groupGap
        visible: root.screen.status === BorrowConnectionScreenState.View.listed

        Repeater {
            model: root.screen.candidates

            FocusableWrapper {
                id: card

                required property var entry
                required property int index

                objectName: "BorrowTile:" + index
                width: parent.width
                height: 72
                autofocus: index === 0
                semanticLabel: entry.label
                onSelect: if (!root.screen.borrowing) root.screen.requestBorrow(index)

                Rectangle {
                    anchors.fill: parent
                    color: FocusTheme.surface
                    radius: card.index === 0 || card.index === root.screen.candidates.count - 1
                            ? FocusTheme.radiusLarge : FocusTheme.radiusSmall

                    Column {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - x - 56
                        spacing: 2

                        Text {
                            width: parent.width
                            text: card.entry.label
                            color: FocusTheme.text
                            font.pixelSize: 16
                            elide: Text.ElideRight
                        }
                        Row {
                            spacing: 4

                            Text {
                                text: card.entry.from
                                color: FocusTheme.textMuted
                                font.pixelSize: 12
                            }
                            AppIcon {
                                visible: card.entry.locked
                                anchors.verticalCenter: parent.verticalCenter
                                icon: 0xe899
                                size: 12
                                color: FocusTheme.textMuted
                            }
                        }
                        Text {
                            visible: card.entry.as.length > 0
                            text: card.entry.as
                            color: FocusTheme.textMuted
                            font.pixelSize: 12
                        }
                    }
                    AppIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        icon: 0xe145
                    }
                }

                TapHandler {
                    onTapped: if (!root.screen.borrowing) root.screen.requestBorrow(card.index)
                }
            }
        }
    }
}
