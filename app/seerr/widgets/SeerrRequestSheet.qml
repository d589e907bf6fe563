import QtQuick
import Zorvan

// The Seerr request sheet's page: the heading and the title, then by the
// sheet's state a progress ring, the load error with Retry, the
// nothing-to-request row, or the request controls (seasons, the 4K switch,
// the advanced pickers, the error line and the Request button) in one
// scrolling column. SeerrRequestSheet decides and sends; this file only
// draws and forwards the user's choices.
Item {
    id: root

    // Set by showSeerrRequestSheet once the page is made.
    property SeerrRequestSheetState sheet: null
    // The host lets a pull past the column's top drag the sheet down.
    readonly property Flickable sheetScroller: flick
    readonly property int viewState: sheet ? sheet.viewState : SeerrRequestSheetState.ViewState.loading

    objectName: "seerrRequestSheet"
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 32

    Flickable {
        id: flick

        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // Brings `item` into sight as the D-pad rule asks: its top at nine
        // tenths of the free height.
        function reveal(item) {
            if (!item)
                return
            const top = item.mapToItem(flick.contentItem, 0, 0).y
            const wanted = top - 0.9 * (flick.height - item.height)
            const target = Math.max(0, Math.min(wanted, flick.contentHeight - flick.height))
            if (Math.abs(target - flick.contentY) < 1)
                return
            revealAnimation.to = target
            revealAnimation.restart()
        }

        NumberAnimation {
            id: revealAnimation

            target: flick
            property: "contentY"
            duration: 200
            easing.type: Easing.OutQuad
        }

        Column {
            id: column

            x: 24
            y: 8
            width: flick.width - 48
            spacing: 12

            Column {
                width: parent.width
                spacing: 4

                Text {
                    objectName: "seerrRequestHeading"
                    width: parent.width
                    text: Texts.current.seerr.request
                    color: FocusTheme.text
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "seerrRequestTitle"
                    width: parent.width
                    text: root.sheet ? root.sheet.title : ""
                    color: FocusTheme.text
                    opacity: 0.7
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }

            Loader {
                id: body

                width: parent.width
                sourceComponent: {
                    switch (root.viewState) {
                    case SeerrRequestSheetState.ViewState.loadFailed:
                        return failedBody
                    case SeerrRequestSheetState.ViewState.nothingToRequest:
                        return nothingBody
                    case SeerrRequestSheetState.ViewState.ready:
                        return readyBody
                    default:
                        return loadingBody
                    }
                }
            }
        }
    }

    Component {
        id: loadingBody

        Item {
            implicitHeight: 48

            LoadingIndicatorBox {
                objectName: "seerrRequestLoading"
                anchors.centerIn: parent
                size: 18
            }
        }
    }

    Component {
        id: failedBody

        Column {
            spacing: 12

            Text {
                objectName: "seerrRequestLoadFailed"
                width: parent.width
                text: Texts.current.seerr.requestsLoadFailed
                color: FocusTheme.text
                font.pixelSize: 14
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            FocusableButton {
                objectName: "seerrRequestRetry"
                filled: false
                autofocus: true
                text: Texts.current.common.retry
                onPressed: root.sheet.retry()

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: FocusTheme.outline
                }
            }
        }
    }

    Component {
        id: nothingBody

        Row {
            spacing: 12

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: 0xF0BE
                size: 22
                color: FocusTheme.primary
            }
            Text {
                objectName: "seerrNothingToRequest"
                anchors.verticalCenter: parent.verticalCenter
                width: body.width - 34
                text: root.sheet ? root.sheet.nothingToRequestText : ""
                color: FocusTheme.text
                font.pixelSize: 14
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }

    Component {
        id: readyBody

        Column {
            id: controls

            readonly property bool busy: root.sheet.submitting

            spacing: 8

            Connections {
                target: root.sheet

                function onRequestButtonRevealed() {
                    flick.reveal(requestButton)
                }
            }

            // The season section.
            Column {
                width: parent.width
                visible: root.sheet.showsSeasons
                spacing: 0

                Text {
                    width: parent.width
                    bottomPadding: 4
                    text: Texts.current.seerr.seasons
                    color: FocusTheme.text
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
                FocusableCheckboxListTile {
                    objectName: "seerr_all_seasons"
                    width: parent.width
                    title: Texts.current.seerr.allSeasons
                    checked: root.sheet.allSeasonsChecked
                    enabled: !controls.busy
                    autofocus: root.sheet.showsSeasons
                    onToggled: checked => root.sheet.setAllSeasons(checked)
                }
                Repeater {
                    model: root.sheet.seasonRows

                    FocusableCheckboxListTile {
                        id: seasonRow

                        required property var model

                        objectName: model.focusName
                        width: parent.width
                        title: model.title
                        subtitle: model.subtitle
                        checked: model.checked
                        enabled: model.enabled
                        opacity: model.blocked ? 0.6 : 1
                        trailing: model.blocked ? blockedChip : null
                        onToggled: root.sheet.toggleSeason(model.seasonNumber)
                        Component.onCompleted: root.sheet.attachSeasonRow(seasonRow, model.seasonNumber)

                        Component {
                            id: blockedChip

                            StatChip {
                                label: seasonRow.model.blockedLabel
                                backgroundColor: Qt.rgba(FocusTheme.text.r, FocusTheme.text.g, FocusTheme.text.b, 0.12)
                            }
                        }
                    }
                }
            }

            FocusableSwitchListTile {
                objectName: "seerr_request_4k"
                width: parent.width
                visible: root.sheet.shows4kSwitch
                title: Texts.current.seerr.request4k
                checked: root.sheet.is4k
                enabled: !controls.busy && visible
                autofocus: visible && !root.sheet.showsSeasons
                leading: Component {
                    AppIcon {
                        icon: 0xE072
                        size: 24
                        color: FocusTheme.text
                    }
                }
                onToggled: checked => root.sheet.set4k(checked)
            }

            // The advanced section.
            Column {
                width: parent.width
                visible: root.sheet.showsAdvanced
                spacing: 0

                Row {
                    spacing: 8
                    bottomPadding: 4

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.current.seerr.advancedOptions
                        color: FocusTheme.text
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                    LoadingIndicatorBox {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.sheet.loadingServerDetail
                        size: 14
                    }
                }
                PickerTile {
                    objectName: "seerr_destination_server"
                    visible: root.sheet.showsServerPicker
                    icon: 0xE875
                    title: Texts.current.seerr.destinationServer
                    subtitle: root.sheet.serverValue
                    picker: SeerrRequestSheetState.Picker.server
                }
                PickerTile {
                    objectName: "seerr_quality_profile"
                    visible: root.sheet.showsQualityProfilePicker
                    icon: 0xE024
                    title: Texts.current.seerr.qualityProfile
                    subtitle: root.sheet.qualityProfileValue
                    picker: SeerrRequestSheetState.Picker.qualityProfile
                }
                PickerTile {
                    objectName: "seerr_root_folder"
                    visible: root.sheet.showsRootFolderPicker
                    icon: 0xE2C7
                    title: Texts.current.seerr.rootFolder
                    subtitle: root.sheet.rootFolderValue
                    picker: SeerrRequestSheetState.Picker.rootFolder
                }
                PickerTile {
                    objectName: "seerr_language_profile"
                    visible: root.sheet.showsLanguageProfilePicker
                    icon: 0xEA07
                    title: Texts.current.seerr.languageProfile
                    subtitle: root.sheet.languageProfileValue
                    picker: SeerrRequestSheetState.Picker.languageProfile
                }
            }

            Text {
                objectName: "seerrRequestError"
                width: parent.width
                visible: text.length > 0
                text: root.sheet.errorText
                color: FocusTheme.destructive
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }

            Item {
                width: parent.width
                height: 4
            }

            // The Request button: the icon gives way to a ring while the
            // request is on its way.
            FocusableButton {
                id: requestButton

                objectName: "seerr_request_submit"
                enabled: root.sheet.canSubmit
                autofocus: !root.sheet.showsSeasons && !root.sheet.shows4kSwitch
                semanticLabel: Texts.current.seerr.request
                implicitWidth: Math.max(120, face.implicitWidth)
                implicitHeight: 44
                onPressed: root.sheet.submit()
                Component.onCompleted: root.sheet.attachRequestButton(requestButton)

                Rectangle {
                    id: face

                    implicitWidth: faceRow.implicitWidth + 36
                    width: requestButton.width
                    height: requestButton.height
                    radius: height / 2
                    color: FocusTheme.text
                    opacity: !requestButton.enabled && !controls.busy ? 0.38 : requestButton.contentOpacity

                    Row {
                        id: faceRow

                        anchors.centerIn: parent
                        spacing: 8

                        Item {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18

                            AppIcon {
                                anchors.centerIn: parent
                                visible: !controls.busy
                                icon: 0xF090
                                size: 18
                                color: FocusTheme.background
                            }
                            LoadingIndicatorBox {
                                anchors.fill: parent
                                visible: controls.busy
                                size: 18
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.current.seerr.request
                            color: FocusTheme.background
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            textFormat: Text.PlainText
                        }
                    }

                    TapHandler {
                        enabled: requestButton.enabled
                        onTapped: requestButton.pressed()
                    }
                }
            }
        }
    }

    // A picker row: its icon, label and current choice, and the menu of the
    // choices on Select or a tap.
    component PickerTile: FocusableListTile {
        id: tile

        property int icon: 0
        property int picker: 0

        width: parent ? parent.width : 0
        dense: true
        enabled: !root.sheet.submitting && visible
        leading: Component {
            AppIcon {
                icon: tile.icon
                size: 24
                color: FocusTheme.text
            }
        }
        trailing: Component {
            AppIcon {
                icon: 0xE5D7
                size: 22
                color: FocusTheme.textMuted
            }
        }
        onTapped: root.sheet.openPicker(tile.picker, tile)
    }
}
