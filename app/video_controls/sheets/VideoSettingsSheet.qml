import QtQuick
import Zorvan

// The playback settings: the menu and its sub-views in one sheet.
VideoSettingsSheetState {
    id: root

    texts: Texts.current
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    component CheckRow: FocusableListTile {
        required property var entry
        required property int index

        width: ListView.view ? ListView.view.width : parent.width
        dense: true
        selected: entry.selected
        title: entry.label
        trailing: entry.selected ? check : null

        Component {
            id: check

            AppIcon {
                icon: 0xE5CA
                size: 20
                color: FocusTheme.primary
            }
        }
    }

    BaseVideoControlSheet {
        id: frame

        anchors.fill: parent
        title: root.title
        icon: root.icon
        iconColor: root.iconHighlighted ? "#FFC107" : FocusTheme.text
        backEnabled: root.view !== VideoSettingsSheetState.View.menu
        onBackRequested: root.navigateBack()

        ListView {
            objectName: "settingsMenu"
            visible: root.view === VideoSettingsSheetState.View.menu
            width: parent.width
            height: visible ? Math.min(contentHeight, 480) : 0
            clip: true
            model: visible ? root.menuRows : []
            delegate: FocusableListTile {
                required property var entry
                required property int index
                readonly property color accent: entry.highlighted ? "#FFC107" : FocusTheme.textMuted

                objectName: "settingsRow_" + entry.id
                width: ListView.view.width
                dense: true
                enabled: entry.enabled
                title: entry.title
                leading: Component {
                    AppIcon {
                        icon: entry.icon
                        size: 20
                        color: accent
                    }
                }
                trailing: entry.kind === VideoSettingsSheetState.RowKind.item ? valueComponent : switchComponent
                onTapped: root.activateMenuRow(entry.id)

                Component {
                    id: valueComponent

                    Row {
                        spacing: 4

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: entry.elide ? Math.min(implicitWidth, 200) : implicitWidth
                            elide: Text.ElideRight
                            text: entry.value
                            color: accent
                            font.pixelSize: 14
                        }
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: 0xE5CC
                            size: 20
                            color: FocusTheme.textMuted
                        }
                    }
                }
                Component {
                    id: switchComponent

                    FocusableSwitchIndicator {
                        checked: entry.checked
                    }
                }
            }
        }
        ListView {
            objectName: "speedList"
            visible: root.view === VideoSettingsSheetState.View.speed
            width: parent.width
            height: visible ? Math.min(contentHeight, 480) : 0
            clip: true
            model: visible ? root.speedRows : []
            delegate: CheckRow {
                objectName: "speedRow" + index
                onTapped: root.selectSpeed(index)
            }
        }
        ListView {
            objectName: "zoomList"
            visible: root.view === VideoSettingsSheetState.View.zoom
            width: parent.width
            height: visible ? Math.min(contentHeight, 480) : 0
            clip: true
            model: visible ? root.zoomRows : []
            delegate: CheckRow {
                objectName: "zoomRow" + index
                onTapped: root.selectZoomRow(index)
            }
        }
        Loader {
            width: parent.width
            active: root.view === VideoSettingsSheetState.View.versionQuality
            sourceComponent: VersionQualityPicker {
                width: parent ? parent.width : 0
                Component.onCompleted: root.attachVersionPicker(this)
            }
        }
        Loader {
            width: parent.width
            active: root.view === VideoSettingsSheetState.View.sleep
            sourceComponent: SleepTimerContent {
                width: parent ? parent.width : 0
                Component.onCompleted: root.attachSleepContent(this)
            }
        }
        ListView {
            objectName: "audioDeviceList"
            visible: root.view === VideoSettingsSheetState.View.audioDevice
            width: parent.width
            height: visible ? Math.max(80, Math.min(contentHeight, 480)) : 0
            clip: true
            model: visible ? root.audioDeviceRows : []
            delegate: Loader {
                required property var entry
                required property int index

                width: ListView.view.width
                sourceComponent: entry.header !== undefined ? headerRow : deviceRow

                Component {
                    id: headerRow

                    Text {
                        leftPadding: 16
                        topPadding: 8
                        text: entry.header
                        color: FocusTheme.textMuted
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                }
                Component {
                    id: deviceRow

                    FocusableListTile {
                        objectName: "audioDeviceRow" + index
                        dense: true
                        selected: entry.selected
                        title: entry.label
                        onTapped: root.selectAudioDevice(index)
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                visible: parent.count === 0
                text: Texts.current.videoControls.noAudioDevicesAvailable
                color: FocusTheme.textMuted
            }
        }
        ListView {
            objectName: "shaderList"
            visible: root.view === VideoSettingsSheetState.View.shader
            width: parent.width
            height: visible ? Math.min(contentHeight, 480) : 0
            clip: true
            model: visible ? root.shaderRows : []
            delegate: FocusableListTile {
                required property var entry
                required property int index

                objectName: "shaderRow" + index
                width: ListView.view.width
                dense: true
                selected: entry.current
                title: entry.title
                subtitle: entry.subtitle
                onTapped: root.selectShader(index)
                trailing: Component {
                    Row {
                        spacing: 8

                        AppIcon {
                            visible: entry.current
                            icon: 0xE5CA
                            size: 20
                            color: "#FFC107"
                        }
                        AppIcon {
                            visible: entry.deletable
                            icon: 0xE872
                            size: 20
                            color: FocusTheme.textMuted

                            TapHandler {
                                onTapped: root.deleteShader(index)
                            }
                        }
                    }
                }
            }
            footer: FocusableListTile {
                objectName: "importShaderRow"
                width: ListView.view.width
                dense: true
                title: Texts.current.shaders.importShader
                leading: Component {
                    AppIcon {
                        icon: 0xE145
                        size: 20
                        color: FocusTheme.text
                    }
                }
                onTapped: root.importShader()
            }
        }
    }
}
