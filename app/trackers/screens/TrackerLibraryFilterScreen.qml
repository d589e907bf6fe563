import QtQuick
import Zorvan

// Which libraries a tracker reports: the mode's hint, the mode, and a switch
// per library grouped by server (on: the library is in the list).
// TrackerLibraryFilterScreen holds the rows and writes the preferences.
FocusedScrollScaffold {
    id: root

    required property TrackerLibraryFilterScreenState screen

    objectName: "TrackerLibraryFilterScreen"
    title: Texts.current.services.libraryFilter.title

    Column {
        width: Math.min(parent.width, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16

        Text {
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            text: root.screen.hint
            color: FocusTheme.textMuted
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        SettingsGroup {
            width: parent.width

            Item {
                width: parent ? parent.width : 0
                height: 56

                AppIcon {
                    id: modeIcon

                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xe152 // filter_list
                }
                Text {
                    x: modeIcon.x + modeIcon.width + 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.current.services.libraryFilter.mode
                    color: FocusTheme.text
                    font.pixelSize: 14
                }
                ExpressiveButtonGroup {
                    objectName: "TrackerLibraryFilter:Mode"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 260
                    segments: [{
                            "value": 0,
                            "label": Texts.current.services.libraryFilter.modeBlacklist
                        }, {
                            "value": 1,
                            "label": Texts.current.services.libraryFilter.modeWhitelist
                        }]
                    selected: root.screen.modeIndex
                    onSelectionChanged: value => root.screen.setModeIndex(value)
                }
            }
        }
        Column {
            width: parent.width
            spacing: 2

            Repeater {
                model: root.screen

                Column {
                    id: row

                    // The row's roles: kind, title, libraryKey, checked.
                    required property var model
                    required property int index

                    x: 16
                    width: parent.width - 32

                    Text {
                        visible: row.model.kind === TrackerLibraryFilterScreenState.Kind.group
                        topPadding: row.index === 0 ? 0 : 14
                        bottomPadding: 6
                        text: row.model.title
                        color: FocusTheme.textMuted
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    FocusableListTile {
                        visible: row.model.kind === TrackerLibraryFilterScreenState.Kind.empty
                        enabled: visible
                        width: parent.width
                        dense: true
                        activatable: false
                        title: row.model.title
                    }
                    FocusableSwitchListTile {
                        objectName: "tracker-library-filter-" + row.model.libraryKey
                        visible: row.model.kind === TrackerLibraryFilterScreenState.Kind.library
                        enabled: visible
                        width: parent.width
                        title: row.model.title
                        checked: row.model.checked
                        leading: Component {
                            AppIcon {
                                icon: 0xe02f // video_library
                            }
                        }
                        onToggled: value => root.screen.setChecked(row.index, value)
                    }
                }
            }
        }
        Item {
            width: 1
            height: 24
        }
    }
}
