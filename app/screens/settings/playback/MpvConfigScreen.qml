import QtQuick
import Zorvan

// The player configuration page ("mpv.conf"): the configuration text, one
// "key=value" per line, saved while it is typed (MpvConfigScreenState), then
// the presets: "Save as Preset..." and one row per saved preset, which loads
// it, with its menu of Load and Delete. Back leaves the editor for the
// presets first, then stores the text and leaves.
SettingsPage {
    id: root

    required property MpvConfigScreenState screen

    objectName: "MpvConfigScreen"
    title: Texts.current.screens.mpvConfig
    onBack: root.screen.requestBack()
    Component.onCompleted: root.screen.attachEditor(editorField, saveAsPresetRow)

    Item {
        width: parent.width
        height: editorField.height

        FocusableTextField {
            id: editorField

            objectName: "MpvConfig:editor"
            x: 16
            width: parent.width - 32
            // At least twelve lines of the monospace text.
            height: Math.max(implicitHeight, 12 * 17 + textTop + 12)
            controller: root.screen.editor
            multiline: true
            submitEnabled: false
            hintText: Texts.current.mpvConfig.configPlaceholder
            tvPresentation: FocusableTextFieldBase.Presentation.inAppOverlay
            Component.onCompleted: {
                editor.font.family = "monospace";
                editor.font.pixelSize = 13;
            }
        }
    }

    Text {
        objectName: "MpvConfig:refusedLines"
        visible: text !== ""
        width: parent.width
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        text: root.screen.refusedLines
        color: FocusTheme.destructive
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }

    SettingsGroup {
        objectName: "MpvConfig:presets"
        width: parent.width
        title: Texts.current.mpvConfig.presets

        SettingRow {
            id: saveAsPresetRow

            objectName: "MpvConfig:saveAsPreset"
            icon: 0xe161 // save
            title: Texts.current.mpvConfig.saveAsPreset
            enabled: root.screen.canSavePreset
            trailing: null
            onTapped: root.screen.savePreset(saveAsPresetRow)
        }
        Repeater {
            model: root.screen.presets

            SettingRow {
                id: presetRow

                required property string name
                required property int index

                objectName: "MpvConfig:preset:" + index
                title: name
                trailing: menuComponent
                onTapped: root.screen.loadPreset(index)

                Component {
                    id: menuComponent

                    FocusablePopupMenuButton {
                        objectName: "MpvConfig:presetMenu:" + presetRow.index
                        width: 40
                        height: 40
                        icon: 0xe5d4 // more_vert
                        tooltip: presetRow.name
                        itemBuilder: () => [{
                                value: MpvConfigScreenState.PresetAction.load,
                                label: Texts.current.mpvConfig.loadPreset
                            }, {
                                value: MpvConfigScreenState.PresetAction.remove,
                                label: Texts.current.mpvConfig.deletePreset,
                                isDestructive: true
                            }]
                        onSelected: value => {
                            if (value === MpvConfigScreenState.PresetAction.load)
                                root.screen.loadPreset(presetRow.index);
                            else
                                root.screen.deletePreset(presetRow, presetRow.index);
                        }
                    }
                }
            }
        }
        Text {
            objectName: "MpvConfig:noPresets"
            visible: root.screen.presets.count === 0
            width: parent ? parent.width : 0
            leftPadding: 16
            topPadding: 12
            bottomPadding: 12
            text: Texts.current.mpvConfig.noPresets
            color: FocusTheme.textMuted
            font.pixelSize: 14
        }
    }

    // The closing gap.
    Item {
        width: 1
        height: 24
    }
}
